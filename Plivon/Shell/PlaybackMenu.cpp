#include "Plivon/Shell/PlaybackMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "Plivon/Shell/MainMenu.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

using State = PlivonKit::AudioDiscPlayer::State;

namespace {

const QString playbackTitle = QStringLiteral("Playback");

/// The "Playback" menu of the bar, made before "Window" (or last) when there is none.
QMenu* playbackMenu(QMenuBar& menuBar)
{
    if (QMenu* existing = MainMenu::menuTitled(menuBar, playbackTitle)) {
        return existing;
    }
    auto* menu = new QMenu(playbackTitle, &menuBar);
    QMenu* window = MainMenu::menuTitled(menuBar, QStringLiteral("Window"));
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

    playPause_ = addItem(playPauseTitle(playerVM_.state()), QKeySequence(Qt::Key_Space), &PlaybackMenu::playPause);
    stopEject_ = addItem(stopEjectTitle(playerVM_.state()), QKeySequence(Qt::Key_Delete), &PlaybackMenu::stopEject);
    addSeparator();
    addItem(QStringLiteral("Previous Track"), QKeySequence(Qt::Key_Left), &PlaybackMenu::previousTrack);
    addItem(QStringLiteral("Next Track"), QKeySequence(Qt::Key_Right), &PlaybackMenu::nextTrack);
    addItem(QStringLiteral("Previous Track Subdivision"), QKeySequence(Qt::ALT | Qt::Key_Left),
            &PlaybackMenu::previousSubdivision);
    addItem(QStringLiteral("Next Track Subdivision"), QKeySequence(Qt::ALT | Qt::Key_Right),
            &PlaybackMenu::nextSubdivision);
    addSeparator();
    // The larger steps, shown only while Option is held on the other platform, are items of their own here.
    addSpeedItem(QStringLiteral("Increase Speed (+0.01)"), QKeySequence(Qt::Key_PageUp), &PlaybackMenu::increaseSpeed,
                 smallSpeedStep);
    addSpeedItem(QStringLiteral("Increase Speed (+0.05)"), QKeySequence(Qt::ALT | Qt::Key_PageUp),
                 &PlaybackMenu::increaseSpeed, largeSpeedStep);
    addSpeedItem(QStringLiteral("Decrease Speed (-0.01)"), QKeySequence(Qt::Key_PageDown),
                 &PlaybackMenu::decreaseSpeed, smallSpeedStep);
    addSpeedItem(QStringLiteral("Decrease Speed (-0.05)"), QKeySequence(Qt::ALT | Qt::Key_PageDown),
                 &PlaybackMenu::decreaseSpeed, largeSpeedStep);
    addItem(QStringLiteral("Reset Speed"), QKeySequence(Qt::Key_Home), &PlaybackMenu::resetSpeed);
    addSeparator();
    addItem(QStringLiteral("Increase Volume"), QKeySequence(Qt::Key_Period), &PlaybackMenu::increaseVolume);
    addItem(QStringLiteral("Decrease Volume"), QKeySequence(Qt::Key_Comma), &PlaybackMenu::decreaseVolume);
    mute_ = addItem(muteTitle(playerVM_.player().volume()), QKeySequence(Qt::Key_M), &PlaybackMenu::toggleMute);

    if (menu_ != nullptr) {
        connect(menu_, &QMenu::aboutToShow, this, &PlaybackMenu::updateTitles);
    }
    connect(&playerVM_, &PlayerViewModel::stateChanged, this, &PlaybackMenu::updateTitles);
    connect(&playerVM_, &PlayerViewModel::volumeChanged, this, &PlaybackMenu::updateTitles);
}

// The items are this object's: they act on the view model, which may not outlive the menu bar, and leave the menu
// with this object.
PlaybackMenu::~PlaybackMenu() = default;

void PlaybackMenu::addSeparator()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    if (menu_ != nullptr) {
        menu_->addAction(separator);
    }
}

QAction* PlaybackMenu::addItem(const QString& title, const QKeySequence& keys, void (PlaybackMenu::*command)())
{
    auto* action = new QAction(title, this);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, command);
    if (menu_ != nullptr) {
        menu_->addAction(action);
    }
    return action;
}

QAction* PlaybackMenu::addSpeedItem(const QString& title, const QKeySequence& keys, void (PlaybackMenu::*command)(int),
                                    int hundredths)
{
    auto* action = new QAction(title, this);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, command, hundredths] { (this->*command)(hundredths); });
    if (menu_ != nullptr) {
        menu_->addAction(action);
    }
    return action;
}

QString PlaybackMenu::playPauseTitle(State state)
{
    switch (state) {
    case State::stopped: return QStringLiteral("Play");
    case State::playing: return QStringLiteral("Pause");
    case State::paused: return QStringLiteral("Resume");
    }
    return QStringLiteral("Play");
}

QString PlaybackMenu::stopEjectTitle(State state)
{
    return state == State::stopped ? QStringLiteral("Eject") : QStringLiteral("Stop");
}

QString PlaybackMenu::muteTitle(float volume)
{
    return volume == 0.0f ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}

void PlaybackMenu::updateTitles()
{
    playPause_->setText(playPauseTitle(playerVM_.state()));
    stopEject_->setText(stopEjectTitle(playerVM_.state()));
    mute_->setText(muteTitle(playerVM_.player().volume()));
}

void PlaybackMenu::playPause()
{
    if (playerVM_.state() == State::playing) {
        playerVM_.player().togglePause();
    } else {
        playerVM_.player().play();
    }
}

void PlaybackMenu::stopEject()
{
    if (playerVM_.state() == State::stopped) {
        playerVM_.eject();
    } else {
        playerVM_.player().stop();
    }
}

void PlaybackMenu::previousTrack()
{
    playerVM_.player().previousTrack();
}

void PlaybackMenu::nextTrack()
{
    playerVM_.player().nextTrack();
}

void PlaybackMenu::previousSubdivision()
{
    playerVM_.player().previousSubdivision();
}

void PlaybackMenu::nextSubdivision()
{
    playerVM_.player().nextSubdivision();
}

void PlaybackMenu::switchRateControlsOn()
{
    if (!playerVM_.rateControlsEnabled()) {
        playerVM_.setRateControlsEnabled(true);
    }
}

void PlaybackMenu::switchAmplifierOn()
{
    if (!playerVM_.amplifierEnabled()) {
        playerVM_.setAmplifierEnabled(true);
    }
}

void PlaybackMenu::increaseSpeed(int hundredths)
{
    switchRateControlsOn();
    playerVM_.player().increasePlaybackRate(hundredths);
}

void PlaybackMenu::decreaseSpeed(int hundredths)
{
    switchRateControlsOn();
    playerVM_.player().decreasePlaybackRate(hundredths);
}

void PlaybackMenu::resetSpeed()
{
    switchRateControlsOn();
    if (playerVM_.player().playbackRate() != 1.0f) {
        playerVM_.player().setPlaybackRate(1.0f);
    }
}

void PlaybackMenu::increaseVolume()
{
    switchAmplifierOn();
    playerVM_.player().increaseVolume();
}

void PlaybackMenu::decreaseVolume()
{
    switchAmplifierOn();
    playerVM_.player().decreaseVolume();
}

void PlaybackMenu::toggleMute()
{
    switchAmplifierOn();
    playerVM_.player().toggleMute();
}

} // namespace Plivon
