#pragma once
// The varispeed strip at the left of the middle bar: a gauge symbol that resets the rate to 1.0, the rate as text
// (a double click on it resets too), a ruler from 0 to 3.0 on which the rate can be set between 0.25 and 3.0, and a
// menu of three vinyl speed-conversion presets.
//
// The strip shows the view model's rate, which is what the player reported back; every change goes to the player's
// `setPlaybackRate`, never into the view model. A preset counts as chosen only while the rate has exactly the
// preset's single-precision bit pattern, whichever control set it. Without a loaded disc the strip is dimmed and the
// button, ruler and menu do nothing (the double click on the text still resets).
//
// Layout: the four parts side by side on one centre line; the widget is as tall as the ruler drawn 12 points lower
// than its frame (so the ticks sit on the centre line), and keeps room for the symbols' shadow at both ends.

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "Plivon/Controls/RulerSlider.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

class QMenu;

namespace Plivon {

class PlayerViewModel;
class SymbolButton;

class PlaybackRateControlView : public QWidget {
    Q_OBJECT

public:
    using Preset = PlivonKit::AudioDiscPlayer::PlaybackRatePreset;

    /// The presets the menu offers, in its order; the other four are not offered here.
    static constexpr std::array<Preset::Value, 3> offeredPresets{Preset::newBeat, Preset::v45as33, Preset::v33as45};
    static constexpr float minimumRate = 0.25f;
    static constexpr float maximumRate = 3.0f;

    /// Whether two rates have the same single-precision bit pattern.
    static bool sameRate(float a, float b);
    /// The offered preset whose rate `rate` is, bit for bit; absent for any other rate.
    static std::optional<Preset> chosenPreset(float rate);
    /// "gauge.with.dots.needle.0percent" … "100percent" by the rate; the 50-percent needle for rates outside
    /// 0.25 … 3.0 and for NaN.
    static const char* rateGaugeSymbolName(float rate);
    /// " × 1.00": the rate with two decimals.
    static QString rateText(float rate);
    /// The menu entry of a preset.
    static QString presetTitle(Preset preset);
    /// The rate in hundredths as the ruler shows it: round(rate × 100) in single precision, halves away from zero;
    /// 0 for a negative rate or NaN.
    static int64_t scaledRate(float rate);
    /// The ruler's tick classes from 0 to `value`, and the width they take (457.5 for 3.0).
    static std::map<RulerSlider::TickLevel, int64_t> rulerTickCounts(double value);
    static double rulerWidth(double value);
    /// What the ruler is given for a rate, with or without a loaded disc.
    static RulerSlider::Configuration rulerConfiguration(float rate, bool discLoaded);

    /// The ruler's frame height and the room the ruler keeps around it.
    static constexpr double rulerFrameHeight = RulerSlider::rulerHeight;

    /// `playerVM` must outlive the view.
    PlaybackRateControlView(Theme theme, PlayerViewModel& playerVM, QWidget* parent = nullptr);
    ~PlaybackRateControlView() override;

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);

    /// The rate shown: the view model's.
    float rate() const;
    bool isDiscLoaded() const;

    /// The reset action: the player's rate back to 1.0 unless it is 1.0 already.
    void resetRate();
    /// A preset's menu entry toggled: on sets the preset's rate, off returns to 1.0.
    void togglePreset(Preset preset, bool on);

    // The parts, for the owner's layout and for tests.
    SymbolButton* resetButton() const { return resetButton_; }
    QWidget* rateTextView() const { return rateText_; }
    RulerSlider* ruler() const { return ruler_; }
    SymbolButton* presetsButton() const { return presetsButton_; }
    /// The presets menu, its checks brought up to date with the rate (as before it opens).
    QMenu* presetsMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutParts();
    void showPresetsMenu();

    Theme theme_;
    PlayerViewModel& playerVM_;
    SymbolButton* resetButton_ = nullptr;
    QWidget* rateText_ = nullptr;
    RulerSlider* ruler_ = nullptr;
    SymbolButton* presetsButton_ = nullptr;
    QMenu* menu_ = nullptr;
};

} // namespace Plivon
