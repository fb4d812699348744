#pragma once
// The "Playback" menu: every transport, speed and volume command with its key equivalent, acting on the view model's
// player.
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
// The speed items switch the playback-rate controls on first, and the volume items the amplifier, when they are off.
// The titles of the first two items follow the transport state and the mute title the player's volume; they are set
// again when the menu is about to open and whenever the state or the volume changes. Every item stays enabled: the
// player ignores what it cannot do.
//
// The items go into the menu bar's menu titled exactly "Playback"; without one, a "Playback" menu is made and put
// before the "Window" menu (or last).
//
// Lifecycle: made once by the application delegate after the View menu's items; the view model must outlive it.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QMenu>
#include <QString>

#include "PlivonKit/Playback/AudioDiscPlayer.h"

class QAction;
class QKeySequence;
class QMenuBar;

namespace Plivon {

class PlayerViewModel;

class PlaybackMenu final : public QObject {
    Q_OBJECT

public:
    /// Speed steps in hundredths.
    static constexpr int smallSpeedStep = 1;
    static constexpr int largeSpeedStep = 5;

    /// Fills (or makes) the "Playback" menu of `menuBar` (null: the items are made but shown in no menu).
    PlaybackMenu(QMenuBar* menuBar, PlayerViewModel& playerVM, QObject* parent = nullptr);
    ~PlaybackMenu() override;

    /// The menu the items are in; null without a menu bar.
    QMenu* menu() const { return menu_; }

    QAction* playPauseAction() const { return playPause_; }
    QAction* stopEjectAction() const { return stopEject_; }
    QAction* muteAction() const { return mute_; }

    static QString playPauseTitle(PlivonKit::AudioDiscPlayer::State state);
    static QString stopEjectTitle(PlivonKit::AudioDiscPlayer::State state);
    static QString muteTitle(float volume);

    // The commands.
    /// Pauses while playing; otherwise plays (which resumes when paused).
    void playPause();
    /// Stops while playing or paused; ejects when stopped.
    void stopEject();
    void previousTrack();
    void nextTrack();
    void previousSubdivision();
    void nextSubdivision();
    void increaseSpeed(int hundredths);
    void decreaseSpeed(int hundredths);
    /// Rate 1.0 (rate controls switched on first).
    void resetSpeed();
    void increaseVolume();
    void decreaseVolume();
    void toggleMute();

    /// Sets the state-dependent titles for the current state and volume.
    void updateTitles();

private:
    QAction* addItem(const QString& title, const QKeySequence& keys, void (PlaybackMenu::*command)());
    QAction* addSpeedItem(const QString& title, const QKeySequence& keys, void (PlaybackMenu::*command)(int),
                          int hundredths);
    void addSeparator();
    void switchRateControlsOn();
    void switchAmplifierOn();

    PlayerViewModel& playerVM_;
    QPointer<QMenu> menu_;
    QAction* playPause_ = nullptr;
    QAction* stopEject_ = nullptr;
    QAction* mute_ = nullptr;
};

} // namespace Plivon
