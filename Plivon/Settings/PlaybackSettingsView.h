#pragma once
// The Playback pane of the settings window: the default repeat mode and whether bonus tracks are disabled
// automatically. A choice is written to the settings store at once, and only there: the view model follows the store
// and gives it to the player at once, so it acts on the loaded disc as well as at the next launch. The pane also
// explains the cue-sheet command that marks a disc's bonus tracks, with a button that copies the command to the
// clipboard.
//
// Lifecycle: the settings window builds a new pane each time the pane is chosen; it reads the stored values then,
// never the player's current modes (a repeat mode changed from a menu is not shown here). Nothing is stored or
// applied when the pane is built: only a change of a choice acts.

#include <QWidget>

#include "PlivonKit/Playback/AudioDiscPlayer.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QToolButton;

namespace Plivon {

class DesktopServices;
class SettingsStore;

class PlaybackSettingsView final : public QWidget {
    Q_OBJECT

public:
    using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;

    /// The pane's fixed frame.
    static constexpr QSize paneSize{680, 392};
    /// The command line the copy button puts on the clipboard, exactly.
    static const QString bonusTracksCommand;

    /// `settings` and `desktop` must outlive the pane.
    PlaybackSettingsView(SettingsStore& settings, DesktopServices& desktop, QWidget* parent = nullptr);

    /// The choices shown.
    RepeatMode userSettingsRepeatMode() const { return repeatMode_; }
    bool userSettingsDisableBonusTracks() const { return disableBonusTracks_; }

    /// The radio button of a repeat mode, and the "Yes" and "No" buttons.
    QAbstractButton* repeatModeButton(RepeatMode mode) const;
    QAbstractButton* bonusTracksButton(bool disable) const;
    QToolButton* copyButton() const { return copyButton_; }

    /// Puts the bonus-tracks command on the clipboard, replacing what it held.
    void copyBonusTracksCommand();

    QSize sizeHint() const override { return paneSize; }

private:
    void repeatModeChosen(RepeatMode mode);
    void disableBonusTracksChosen(bool disable);

    SettingsStore& settings_;
    DesktopServices& desktop_;
    RepeatMode repeatMode_ = RepeatMode::none;
    bool disableBonusTracks_ = false;
    QButtonGroup* repeatGroup_ = nullptr;
    QButtonGroup* bonusGroup_ = nullptr;
    QToolButton* copyButton_ = nullptr;
};

} // namespace Plivon
