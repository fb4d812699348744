#pragma once
// The instrument strip at the foot of the player window: while the amplifier is on, a 20-LED level meter per channel
// between two speaker symbols (the right meter the mirror image of the left, both filling from the outer end); over
// them, centred, the buffering readout: the buffered time, a segmented buffer bar and the buffer's capacity.
//
// While the player waits for a file that does not answer (a sleeping disk, a network share), the readout says so:
// the hourglass in the memory chip's place, the bar empty and the buffered time "0:00" (nothing is left to play),
// and the tooltip names the file and since when it is waited for.
//
// The bar follows the view model by its signals and writes nothing; the reserve shown while no capacity is known is
// the view model's buffer reserve. Levels are clamped to 0…1 before they are drawn
// (the buffer level too: a report outside that range must not draw a bar longer than its track). Texts are redrawn
// only when they change, so the frequent buffering reports cost a comparison.

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "Plivon/Controls/LevelIndicatorView.h"
#include "Plivon/Controls/ProgressBarView.h"
#include "Plivon/Controls/RecordWidget.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"
#include "PlivonKit/Playback/BufferReserve.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace Plivon {

class PlayerViewModel;

class PlayerBottomBarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 48;
    static constexpr double horizontalPadding = 32;
    static constexpr double verticalPadding = 8;
    /// The width of each text box of the readout, and the buffer bar's size.
    static constexpr double textBoxWidth = 84;
    static constexpr double bufferBarWidth = 152;
    static constexpr double bufferBarHeight = 8;

    /// A level as drawn: clamped to 0…1, 0 for NaN.
    static double clampedLevel(double level);
    /// The buffered time: "0:00" while the view model holds none.
    static QString bufferedText(const std::optional<PlivonKit::Timecode>& buffered);
    /// The capacity; while the player has reported none, the configured reserve at 44100 frames per second.
    static QString capacityText(const std::optional<PlivonKit::Timecode>& capacity, PlivonKit::BufferReserve reserve);
    /// A channel meter at a level; the right channel's is inverted.
    static LevelIndicatorView channelMeter(double level, bool right);
    /// The buffer bar at a buffering level.
    static ProgressBarView bufferBar(double level);
    /// The readout's tooltip: "Buffer", or while the player waits for a file, which one and since when (its local
    /// time of day).
    static QString readoutToolTip(const std::optional<PlivonKit::AudioBufferEngine::ReadStall>& stall);

    /// The view model must outlive the bar.
    explicit PlayerBottomBarView(PlayerViewModel& playerVM, QWidget* parent = nullptr);
    ~PlayerBottomBarView() override;

    // The parts, for tests; the meters are hidden while the amplifier is off.
    RecordWidget<LevelIndicatorView>* leftMeter() const { return leftMeter_; }
    RecordWidget<LevelIndicatorView>* rightMeter() const { return rightMeter_; }
    RecordWidget<ProgressBarView>* bufferBarView() const { return bufferBar_; }
    /// The readout (symbol, texts and bar), with the tooltip "Buffer".
    QWidget* readout() const { return readout_; }
    QString shownBufferedText() const;
    QString shownCapacityText() const;
    /// The symbol left of the buffered time: "memorychip", or "hourglass" while the player waits for a file.
    const std::string& shownSymbol() const;

    /// Where the speaker symbols are drawn (empty while the amplifier is off).
    QRectF leftSpeakerRect() const;
    QRectF rightSpeakerRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateAmplifier();
    void updateLevels();
    void updateBuffering();
    void layoutParts();

    PlayerViewModel& playerVM_;
    RecordWidget<LevelIndicatorView>* leftMeter_ = nullptr;
    RecordWidget<LevelIndicatorView>* rightMeter_ = nullptr;
    QWidget* readout_ = nullptr;
    RecordWidget<ProgressBarView>* bufferBar_ = nullptr;
};

} // namespace Plivon
