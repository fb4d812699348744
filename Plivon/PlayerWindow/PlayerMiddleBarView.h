#pragma once
// The bar under the display: the playback-rate control at the left while the rate controls are on; at the right the
// volume dial while the amplifier is on (a double click on it mutes), the dim button, a three-LED brightness gauge
// and the brighten button.
//
// The bar follows the interface settings (theme, brightness) and the view model's two flags by their signals; it
// writes only the brightness steps of the settings and the player's mute. Its height follows what it shows: the
// tallest part (at least the buttons' 24 points; the rate control as tall as its ruler drawn 12 points low, so that
// the ticks sit on the bar's centre line) plus 8 points above and below.

#include <QWidget>

#include "Plivon/Controls/LevelIndicatorView.h"
#include "Plivon/Controls/RecordWidget.h"

namespace Plivon {

class AudioVolumeDialView;
class PlaybackRateControlView;
class PlayerViewModel;
class SymbolButton;
class UserSettings;
struct Theme;

class PlayerMiddleBarView : public QWidget {
    Q_OBJECT

public:
    static constexpr double horizontalPadding = 32;
    static constexpr double verticalPadding = 8;
    /// The height the buttons and gauge take with their room, when nothing taller is shown.
    static constexpr double minimumContentHeight = 24;
    /// The dial's frame and the room kept to its right.
    static constexpr double dialHeight = 72;
    static constexpr double dialTrailingPadding = 64;
    /// The volume dial's markers: 210° and 330°, in radians.
    static constexpr double zeroMarkerAngle = 3.6651914291880927;
    static constexpr double oneMarkerAngle = 5.759586531581287;

    /// The gauge's level for a display brightness: 1.0 from 0.75 to 1.0, 0.67 from 0.5 below 0.75, else 0.34.
    static double brightnessGaugeLevel(double brightness);
    /// The brightness gauge for a brightness and an accent colour.
    static LevelIndicatorView brightnessGauge(double brightness, const Color& accent);

    /// The settings and view model must outlive the bar.
    PlayerMiddleBarView(UserSettings& uiSettings, PlayerViewModel& playerVM, QWidget* parent = nullptr);
    ~PlayerMiddleBarView() override;

    // The parts; the rate control and the dial are null while switched off.
    PlaybackRateControlView* rateControl() const { return rateControl_; }
    AudioVolumeDialView* volumeDial() const { return dial_; }
    SymbolButton* dimButton() const { return dimButton_; }
    SymbolButton* brightenButton() const { return brightenButton_; }
    RecordWidget<LevelIndicatorView>* brightnessGaugeView() const { return gauge_; }

    /// The height for what the bar shows.
    int barHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const Theme& theme() const;
    void applyTheme();
    void updateParts();
    void updateGauge();
    void layoutParts();

    UserSettings& uiSettings_;
    PlayerViewModel& playerVM_;
    PlaybackRateControlView* rateControl_ = nullptr;
    AudioVolumeDialView* dial_ = nullptr;
    SymbolButton* dimButton_ = nullptr;
    RecordWidget<LevelIndicatorView>* gauge_ = nullptr;
    SymbolButton* brightenButton_ = nullptr;
};

} // namespace Plivon
