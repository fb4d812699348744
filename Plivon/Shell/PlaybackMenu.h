#pragma once
// The "Playback" menu: every transport, speed and volume command with its key equivalent.
//
//     Play / Pause / Resume              Space
//     Stop / Eject                       Delete
//     ----
//     Previous Track                     Left
//     Next Track                         Right
//     Previous Track Subdivision         Alt+Left
//     Next Track Subdivision             Alt+Right
//     ----
//     Increase Speed (+0.01)             Page Up
//     Increase Speed (+0.05)             Alt+Page Up
//     Decrease Speed (-0.01)             Page Down
//     Decrease Speed (-0.05)             Alt+Page Down
//     Reset Speed                        Home
//     ----
//     Increase Volume                    .
//     Decrease Volume                    ,
//     Mute / Unmute                      M
//
// The items are the view model's actions (PlayerActions), which the toolbar and the display trigger too; what each
// does is the view model's command (the speed items switch the playback-rate controls on first, the volume items the
// amplifier). This menu gives them their titles and keys. The titles of the first two items follow the transport
// state and the mute title the volume; they are set again when the menu is about to open and whenever the state or
// the volume changes. Every item stays enabled: a command that cannot act does nothing.
//
// The items go into the menu bar's menu titled exactly "Playback"; without one, a "Playback" menu is made and put
// before the "Window" menu (or last).
//
// Lifecycle: made once by the application delegate after the View menu's items; the view model must outlive it.
// The items leave the menu with this object. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QMenu>
#include <QString>

#include <vector>

#include "Plivon/ViewModel/PlayerActions.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

class QAction;
class QKeySequence;
class QMenuBar;

namespace Plivon {

class PlayerViewModel;

class PlaybackMenu final : public QObject {
    Q_OBJECT

public:
    /// Fills (or makes) the "Playback" menu of `menuBar` (null: the items get their titles and keys but are shown in
    /// no menu).
    PlaybackMenu(QMenuBar* menuBar, PlayerViewModel& playerVM, QObject* parent = nullptr);
    ~PlaybackMenu() override;

    /// The menu the items are in; null without a menu bar.
    QMenu* menu() const { return menu_; }

    QAction* playPauseAction() const;
    QAction* stopEjectAction() const;
    QAction* muteAction() const;

    static QString playPauseTitle(PlivonKit::AudioDiscPlayer::State state);
    static QString stopEjectTitle(PlivonKit::AudioDiscPlayer::State state);
    static QString muteTitle(float volume);

    /// Sets the state-dependent titles for the current state and volume.
    void updateTitles();

private:
    void addItem(PlayerActions::Command command, const QString& title, const QKeySequence& keys);
    void addSeparator();

    PlayerViewModel& playerVM_;
    QPointer<QMenu> menu_;
    /// What this object put into the menu, in order.
    std::vector<QPointer<QAction>> items_;
};

} // namespace Plivon
