// Playback that stops because the disc's audio cannot be read any more ends in the openers' critical alert, with the
// player's error, once per such stop; a stop the user asks for, the end of the disc and an eject show none, and the
// disc stays loaded after the failure. A sound server that stops answering ends the same way; Play connects again.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Shell/AppDelegate.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/RecordingDesktopServices.h"

using namespace PlivonTest;
using State = PlivonKit::AudioDiscPlayer::State;

namespace {

constexpr int64_t failureDiscFrames = 2 * 44100;

/// A delegate over a player that plays: manual queues and a virtual device that the test renders.
struct PlayingShell {
    PlayingShell() : delegate(*harness.player, harness.main, desktop) {}

    PlivonKit::AudioDiscPlayer& player() { return *harness.player; }

    /// Plays from the player's position until it stops, at most twice the disc; answers whether it stopped.
    bool playUntilStopped()
    {
        player().play();
        harness.pump();
        EXPECT_EQ(player().state(), State::playing);
        const bool stopped = harness.renderUntil([&] { return player().state() == State::stopped; }, 2 * failureDiscFrames);
        deliverAlerts();
        return stopped;
    }

    static void deliverAlerts()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    PlayerHarness harness;
    RecordingDesktopServices desktop;
    Plivon::AppDelegate delegate;
};

/// Two seconds of FLAC in blocks of 4096 frames whose file ends inside block 10 (frame 40960): the header promises
/// more than the file holds, and nothing from there on can be read.
std::filesystem::path writeCutFlac(const TempDir& dir)
{
    FlacSpec spec;
    spec.blockSize = 4096;
    auto stream = encodeFlac(positionPatternChannels(failureDiscFrames), 16, spec);
    return dir.write("cut.flac", FlacDamage::truncatedAudio(stream, 10));
}

const QString cutMessage =
    QString::fromUtf8("The audio file \u201Ccut.flac\u201D ends at 0:00.92, before the length its header states.");
const QString suggestion = QStringLiteral("\n\nPlayback stopped there, at the end of the disc's audio. Press Play to "
                                          "play the disc from the start.");

} // namespace

TEST(PlaybackFailure, AudioThatCannotBeReadAnyMoreShowsTheAlertOncePerStopAndKeepsTheDisc)
{
    TempDir dir;
    PlayingShell shell;
    auto disc = makeDisc({{writeCutFlac(dir), failureDiscFrames}}, {{0, 0, 1}, {44100, 1, 1}});
    shell.player().insertDisc(disc, false);
    shell.harness.pump();

    ASSERT_TRUE(shell.playUntilStopped()) << "the player stayed playing at the cut";
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    const Plivon::AlertText alert = shell.desktop.alerts[0];
    EXPECT_EQ(alert.messageText, cutMessage);
    // The reader's reason, then the suggestion.
    EXPECT_TRUE(alert.informativeText.endsWith(suggestion)) << alert.informativeText.toStdString();
    EXPECT_GT(alert.informativeText.size(), suggestion.size()) << "no failure reason";
    EXPECT_EQ(shell.player().disc(), disc);
    EXPECT_EQ(shell.delegate.playerViewModel().state(), State::stopped);
    EXPECT_EQ(shell.delegate.playerViewModel().loadedDiscID(), disc->id());

    // Played again and stopped by the user before the cut: no alert, although no new disc came in between.
    shell.player().play();
    shell.harness.pump();
    for (int step = 0; step < 50; ++step) {
        shell.harness.render(441);
    }
    ASSERT_EQ(shell.player().state(), State::playing);
    shell.player().stop();
    shell.harness.pump();
    PlayingShell::deliverAlerts();
    EXPECT_EQ(shell.desktop.alerts.size(), 1u) << "a normal stop after a failure showed the alert";

    // The same cut once more: one more alert with the same texts.
    ASSERT_TRUE(shell.playUntilStopped());
    ASSERT_EQ(shell.desktop.alerts.size(), 2u);
    EXPECT_EQ(shell.desktop.alerts[1], alert);

    shell.delegate.playerViewModel().eject();
    PlayingShell::deliverAlerts();
    EXPECT_EQ(shell.desktop.alerts.size(), 2u);
}

TEST(PlaybackFailure, ADiscThatPlaysToItsEndOrIsStoppedOrEjectedShowsNoAlert)
{
    TempDir dir;
    PlayingShell shell;
    auto disc = makeDisc({{writeWave(dir, "good.wav", failureDiscFrames / 4), failureDiscFrames / 4}}, {{0, 0, 1}});
    shell.player().insertDisc(disc, false);
    shell.harness.pump();

    ASSERT_TRUE(shell.playUntilStopped());
    shell.player().play();
    shell.harness.render(441);
    shell.player().stop();
    shell.player().play();
    shell.harness.render(441);
    shell.delegate.playerViewModel().eject();
    shell.harness.pump();
    PlayingShell::deliverAlerts();

    EXPECT_TRUE(shell.desktop.alerts.empty());
}

TEST(PlaybackFailure, ALostSoundServerShowsTheAlertOnceAndPlayGoesOnWhereItStopped)
{
    TempDir dir;
    PlayingShell shell;
    auto disc = makeDisc({{writeWave(dir, "long.wav", 4 * failureDiscFrames), 4 * failureDiscFrames}}, {{0, 0, 1}});
    shell.player().insertDisc(disc, false);
    shell.harness.pump();
    shell.player().play();
    shell.harness.pump();
    ASSERT_TRUE(shell.harness.renderUntil([&] { return shell.player().absolutePosition() > 22050; }, failureDiscFrames));

    // The engine hears of it on its notifier thread and tells the player through the main thread.
    const auto stoppedInTime = [&] {
        for (int i = 0; i < 2000 && shell.player().state() != State::stopped; ++i) {
            shell.harness.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PlayingShell::deliverAlerts();
        return shell.player().state() == State::stopped;
    };
    shell.harness.device->disconnect("Connection terminated");
    ASSERT_TRUE(stoppedInTime());
    const int64_t position = shell.player().absolutePosition();
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.desktop.alerts[0].messageText, QStringLiteral("The sound server stopped answering."));
    EXPECT_TRUE(shell.desktop.alerts[0].informativeText.contains(QStringLiteral("Connection terminated")));
    EXPECT_TRUE(shell.desktop.alerts[0].informativeText.contains(QStringLiteral("press Play")));

    // Play while no server answers: the same alert once more, and the position stays.
    shell.harness.device->setFailure("Connection refused");
    shell.player().play();
    ASSERT_TRUE(stoppedInTime());
    EXPECT_EQ(shell.desktop.alerts.size(), 2u);
    EXPECT_EQ(shell.player().absolutePosition(), position);

    // Once one answers, Play goes on from there, and nothing more is shown.
    shell.harness.device->setFailure(std::nullopt);
    shell.player().play();
    shell.harness.pump();
    EXPECT_EQ(shell.player().state(), State::playing);
    EXPECT_TRUE(shell.harness.renderUntil([&] { return shell.player().absolutePosition() > position; }, failureDiscFrames));
    PlayingShell::deliverAlerts();
    EXPECT_EQ(shell.desktop.alerts.size(), 2u);
}
