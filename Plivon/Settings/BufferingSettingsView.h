#pragma once
// The Buffering pane of the settings window: how much audio the player reads ahead (the buffer reserve) and how many
// buffers make one second (the temporal granularity). A pick is stored at once (in the settings store, the only
// thing the pane writes), where the next launch finds it; the running player takes the stored values only on Apply,
// because it builds its buffering when a disc is inserted: Apply sets them on the player and inserts the loaded disc
// again, then resumes playing or pausing at the frame it had reached, with its shuffle and time display kept (the
// view model's applyBuffering). A stopped disc stays stopped.
//
// The pickers show the stored values. Apply is visible exactly while they differ from what the player uses, also in
// a pane opened after a pick that was never applied; while hidden it keeps its place and takes neither clicks nor
// Return. Its title warns when applying interrupts playback, and follows the player's state while the pane is open.
// A re-insertion that fails is logged and shows the critical alert; the view model leaves no disc that cannot play.
//
// Lifecycle: the settings window builds a new pane each time the pane is chosen. Threads: the GUI thread only (a
// playing disc's re-insertion comes a moment after Apply, from the event loop, once the output has said where it
// stopped; a failure then shows the alert while the pane is open, and is logged either way).

#include <QWidget>

#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/BufferReserve.h"

class QPushButton;

namespace Plivon {

class DesktopServices;
class PlayerViewModel;
class SettingsStore;
class UserSettings;

class BufferingSettingsView final : public QWidget {
    Q_OBJECT

public:
    using BufferReserve = PlivonKit::BufferReserve;
    using AudioBlock = PlivonKit::AudioBlock;

    /// The pane's fixed frame.
    static constexpr QSize paneSize{680, 440};

    /// The view model (and its player), the interface settings (for the pickers' theme), the settings store and
    /// `desktop` must outlive the pane.
    BufferingSettingsView(PlayerViewModel& playerVM, const UserSettings& uiSettings, SettingsStore& settings,
                          DesktopServices& desktop, QWidget* parent = nullptr);
    ~BufferingSettingsView() override;

    /// The values the pickers show (the stored ones).
    BufferReserve userSettingsBufferReserve() const { return reserve_; }
    AudioBlock userSettingsTimeGranularity() const { return block_; }

    /// Picks as a click on a segment does: stores the value and shows or hides Apply.
    void chooseBufferReserve(BufferReserve reserve);
    void chooseTimeGranularity(AudioBlock block);

    /// Whether the shown values differ from the player's.
    bool needsApply() const;
    /// Whether Apply is shown and usable.
    bool needButton() const { return needButton_; }
    /// "Apply and interrupt playback" while a disc plays or pauses, else "Apply".
    QString applyButtonTitle() const;
    /// The Apply action.
    void applyBufferingSettings();

    QPushButton* applyButton() const { return applyButton_; }
    ThemedSegmentedPicker<BufferReserve>& reservePicker() const { return *reservePicker_; }
    ThemedSegmentedPicker<AudioBlock>& granularityPicker() const { return *granularityPicker_; }

    QSize sizeHint() const override { return paneSize; }

private:
    void refreshApplyButton();

    PlayerViewModel& playerVM_;
    const UserSettings& uiSettings_;
    SettingsStore& settings_;
    DesktopServices& desktop_;
    BufferReserve reserve_ = BufferReserve::fifteenSeconds;
    AudioBlock block_ = AudioBlock::twentyFivePerSecond;
    bool needButton_ = false;
    ThemedSegmentedPicker<BufferReserve>* reservePicker_ = nullptr;
    ThemedSegmentedPicker<AudioBlock>* granularityPicker_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

} // namespace Plivon
