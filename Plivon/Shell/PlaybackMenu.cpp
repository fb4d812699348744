/*
 * Puts the view model's shared player actions into a "Playback" menu, finding or making the menu,
 * and gives each action its title and shortcut. items_ records what was added, in menu order: the
 * shared actions and this object's own separators. The destructor takes the shared actions out of
 * the menu without deleting them. The titles of Play/Pause, Stop/Eject and Mute come from static
 * functions of the state or volume. updateTitles applies them whenever the menu opens and whenever
 * the view model reports a change of state or volume.
 */
#include "Plivon/Shell/PlaybackMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "Plivon/Shell/MainMenu.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

using State = PlivonKit::AudioDiscPlayer::State;

namespace {

// This one string is used both to look the menu up and to title a new one, so the two stay in
// step.
const QString playbackTitle = QStringLiteral("Playback");

/// The "Playback" menu of the bar, made before "Window" (or last) when there is none.
QMenu* playbackMenu(QMenuBar& menuBar)
{
    if (QMenu* existing = MainMenu::menuTitled(menuBar, playbackTitle)) {
        return existing;
    }
    // The bar is the parent, so the menu is deleted with the bar. menu_ is a QPointer and becomes
    // null if that happens first.
    auto* menu = new QMenu(playbackTitle, &menuBar);
    QMenu* window = MainMenu::menuTitled(menuBar, QStringLiteral("Window"));
    // A null position appends. For example, the bar Plivon, File, View, Window becomes Plivon,
    // File, View, Playback, Window.
    menuBar.insertMenu(window != nullptr ? window->menuAction() : nullptr, menu);
    return menu;
}

} // namespace

PlaybackMenu::PlaybackMenu(QMenuBar* menuBar, PlayerViewModel& playerVM, QObject* parent)
    : QObject(parent), playerVM_(playerVM)
{
    if (menuBar != nullptr) {
        menu_ = playbackMenu(*menuBar);
    }

    using Command = PlayerActions::Command;
    // The addItem calls run in the menu's top-to-bottom order. The first titles come from the
    // state and volume at construction.
    addItem(Command::playPause, playPauseTitle(playerVM_.state()), QKeySequence(Qt::Key_Space));
    addItem(Command::stopOrEject, stopEjectTitle(playerVM_.state()), QKeySequence(Qt::Key_Delete));
    addSeparator();
    addItem(Command::previousTrack, QStringLiteral("Previous Track"), QKeySequence(Qt::Key_Left));
    addItem(Command::nextTrack, QStringLiteral("Next Track"), QKeySequence(Qt::Key_Right));
    addItem(Command::previousSubdivision, QStringLiteral("Previous Track Subdivision"),
            QKeySequence(Qt::ALT | Qt::Key_Left));
    addItem(Command::nextSubdivision, QStringLiteral("Next Track Subdivision"), QKeySequence(Qt::ALT | Qt::Key_Right));
    addSeparator();
    // The larger steps, shown only while Option is held on the other platform, are items of their own here.
    addItem(Command::increaseSpeed, QStringLiteral("Increase Speed (+0.01)"), QKeySequence(Qt::Key_PageUp));
    addItem(Command::increaseSpeedMore, QStringLiteral("Increase Speed (+0.05)"), QKeySequence(Qt::ALT | Qt::Key_PageUp));
    addItem(Command::decreaseSpeed, QStringLiteral("Decrease Speed (-0.01)"), QKeySequence(Qt::Key_PageDown));
    addItem(Command::decreaseSpeedMore, QStringLiteral("Decrease Speed (-0.05)"),
            QKeySequence(Qt::ALT | Qt::Key_PageDown));
    addItem(Command::resetSpeed, QStringLiteral("Reset Speed"), QKeySequence(Qt::Key_Home));
    addSeparator();
    addItem(Command::increaseVolume, QStringLiteral("Increase Volume"), QKeySequence(Qt::Key_Period));
    addItem(Command::decreaseVolume, QStringLiteral("Decrease Volume"), QKeySequence(Qt::Key_Comma));
    addItem(Command::toggleMute, muteTitle(playerVM_.volume()), QKeySequence(Qt::Key_M));

    if (menu_ != nullptr) {
        connect(menu_, &QMenu::aboutToShow, this, &PlaybackMenu::updateTitles);
    }
    // These connections are made even without a menu, so the shared actions' texts follow the
    // player wherever else they are shown.
    connect(&playerVM_, &PlayerViewModel::stateChanged, this, &PlaybackMenu::updateTitles);
    connect(&playerVM_, &PlayerViewModel::volumeChanged, this, &PlaybackMenu::updateTitles);
}

PlaybackMenu::~PlaybackMenu()
{
    // The actions are the view model's and stay with it.
    if (menu_ != nullptr) {
        // A null QPointer means the action was already deleted, for example by the view model
        // before this object.
        for (const QPointer<QAction>& item : items_) {
            if (item != nullptr) {
                menu_->removeAction(item);
            }
        }
    }
}

void PlaybackMenu::addSeparator()
{
    // This object owns the separator, so it is deleted with this object. Qt removes a deleted
    // action from the widgets that show it.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    items_.emplace_back(separator);
    if (menu_ != nullptr) {
        menu_->addAction(separator);
    }
}

void PlaybackMenu::addItem(PlayerActions::Command command, const QString& title, const QKeySequence& keys)
{
    QAction* action = playerVM_.actions().action(command);
    // The text and shortcut are set on the shared action itself, so every widget showing it shows
    // this title.
    action->setText(title);
    action->setShortcut(keys);
    items_.emplace_back(action);
    if (menu_ != nullptr) {
        menu_->addAction(action);
    }
}

QAction* PlaybackMenu::playPauseAction() const
{
    return playerVM_.actions().action(PlayerActions::Command::playPause);
}

QAction* PlaybackMenu::stopEjectAction() const
{
    return playerVM_.actions().action(PlayerActions::Command::stopOrEject);
}

QAction* PlaybackMenu::muteAction() const
{
    return playerVM_.actions().action(PlayerActions::Command::toggleMute);
}

QString PlaybackMenu::playPauseTitle(State state)
{
    switch (state) {
    case State::stopped: return QStringLiteral("Play");
    case State::playing: return QStringLiteral("Pause");
    case State::paused: return QStringLiteral("Resume");
    }
    // This is reached only for a value outside the three enumerators.
    return QStringLiteral("Play");
}

QString PlaybackMenu::stopEjectTitle(State state)
{
    // Stopped gives "Eject"; playing or paused give "Stop".
    return state == State::stopped ? QStringLiteral("Eject") : QStringLiteral("Stop");
}

QString PlaybackMenu::muteTitle(float volume)
{
    // This is an exact compare: a volume of 0.001 still shows "Mute".
    return volume == 0.0f ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}

void PlaybackMenu::updateTitles()
{
    // This goes through the view model's actions, not the menu, so it works without a menu bar.
    playPauseAction()->setText(playPauseTitle(playerVM_.state()));
    stopEjectAction()->setText(stopEjectTitle(playerVM_.state()));
    muteAction()->setText(muteTitle(playerVM_.volume()));
}

} // namespace Plivon
