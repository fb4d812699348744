// Which output the player plays through when the sound server comes late: the output is chosen again each time it
// starts from stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/PlayerOnALoop.h"
#include "tests/support/PulseAudioTestServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using namespace PlivonTest;
using State = AudioDiscPlayer::State;

namespace {

/// The first frame `device` plays (within a second of it), once the player's queues have run.
std::optional<int64_t> firstFrameFrom(PlayerHarness& harness, VirtualAudioDevice& device)
{
    harness.pump();
    for (int64_t played = 0; played < 44100; played += 441) {
        auto heard = indexedFrames(device.render(441));
        harness.player->audioEngine()->waitForCompletions();
        harness.pump();
        if (!heard.empty()) {
            return heard.front();
        }
    }
    return std::nullopt;
}

} // namespace

TEST(OutputChoice, ThePlayerChoosesItsOutputAgainEachTimeItStartsFromStopped)
{
    // Two outputs stand for PortAudio and the sound server, `answering` for the one the environment offers now.
    auto portAudio = std::make_shared<VirtualAudioDevice>();
    auto server = std::make_shared<VirtualAudioDevice>();
    std::shared_ptr<AudioDevice> answering = portAudio;
    PlayerHarness harness([&](const std::shared_ptr<AudioDevice>&, bool) { return answering; });
    AudioDiscPlayer& player = *harness.player;
    TempDir folder;
    constexpr int64_t frames = 10 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}, {5 * 44100, 1, 1}});

    player.insertDisc(disc, true);
    EXPECT_EQ(firstFrameFrom(harness, *portAudio), 0);
    answering = server;
    player.togglePause();
    player.togglePause();
    player.playTrack(1, 1, false);
    EXPECT_EQ(firstFrameFrom(harness, *portAudio), 5 * 44100) << "a resume or a seek while playing changed the output";
    EXPECT_FALSE(server->isStarted());

    player.stop();
    player.play();
    EXPECT_FALSE(portAudio->isStarted());
    EXPECT_EQ(firstFrameFrom(harness, *server), 0) << "Play after Stop did not take the output offered now";

    // Play after a failure: the output is started again, as it is offered then.
    answering = portAudio;
    server->disconnect("Connection terminated");
    ASSERT_TRUE(waitFor([&] {
        harness.pump();
        return player.state() == State::stopped;
    }));
    int64_t stoppedAt = player.absolutePosition();
    player.play();
    EXPECT_EQ(firstFrameFrom(harness, *portAudio), stoppedAt);
    EXPECT_FALSE(server->isStarted());

    // A disc inserted after an eject.
    answering = server;
    player.eject();
    player.insertDisc(disc, true);
    EXPECT_EQ(firstFrameFrom(harness, *server), 0);
    EXPECT_FALSE(portAudio->isStarted());
}

TEST(OutputChoice, ASoundCardThatCannotStartSaysSoNotThatTheServerStoppedAnswering)
{
    // PortAudio offered where the sound server played, with a sound card another program holds: Play said "The sound
    // server stopped answering." It says that the audio output couldn't be started, in PortAudio's words, both at a
    // Play from stopped and at a Play after the server went away; the position stays, and Play plays on from there
    // once an output starts.
    const std::string busy = "PortAudio: Device unavailable";
    auto server = std::make_shared<VirtualAudioDevice>();
    auto portAudio = std::make_shared<RefusingAudioDevice>(AudioEngineError::deviceUnavailable(busy));
    std::shared_ptr<AudioDevice> answering = server;
    PlayerHarness harness([&](const std::shared_ptr<AudioDevice>&, bool) { return answering; });
    AudioDiscPlayer& player = *harness.player;
    TempDir folder;
    constexpr int64_t frames = 10 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}, {5 * 44100, 1, 1}});
    auto stoppedWith = [&](const AudioDiscPlayerError& error) {
        EXPECT_EQ(player.state(), State::stopped);
        EXPECT_EQ(player.error(), error) << player.error().localizedDescription();
        player.setError(AudioDiscPlayerError::noError); // as the application clears it once shown
    };

    player.insertDisc(disc, false);
    player.playTrack(1, 1, false);
    EXPECT_EQ(firstFrameFrom(harness, *server), 5 * 44100);
    player.stop();
    answering = portAudio;
    player.play();
    stoppedWith(AudioDiscPlayerError::makeOutputNotStarted(busy));
    EXPECT_EQ(AudioDiscPlayerError::makeOutputNotStarted(busy).localizedDescription(),
              "The audio output couldn't be started.");
    answering = server;
    player.play();
    EXPECT_EQ(firstFrameFrom(harness, *server), 0);
    EXPECT_EQ(player.state(), State::playing);

    // The server goes away while playing, and PortAudio is offered next.
    for (int64_t played = 0; played < frames && player.absolutePosition() <= 22050; played += 441) {
        server->render(441);
        player.audioEngine()->waitForCompletions();
        harness.pump();
    }
    ASSERT_GT(player.absolutePosition(), 22050);
    server->disconnect("Connection terminated");
    ASSERT_TRUE(waitFor([&] {
        harness.pump();
        return player.state() == State::stopped;
    }));
    const int64_t stoppedAt = player.absolutePosition();
    stoppedWith(AudioDiscPlayerError::makeSoundServerLost("Connection terminated"));
    answering = portAudio;
    player.play();
    stoppedWith(AudioDiscPlayerError::makeOutputNotStarted(busy));
    EXPECT_EQ(player.absolutePosition(), stoppedAt) << "a Play that could not start moved the position";
    answering = server;
    player.play();
    EXPECT_EQ(firstFrameFrom(harness, *server), stoppedAt);
    EXPECT_EQ(player.state(), State::playing);
}

TEST(OutputChoice, ASoundServerThatAnswersAfterThePlayerStartedIsUsed)
{
    // A player started in a login race, before the desktop's sound server answers: it fell back to PortAudio when it
    // was made and kept it for the whole session, so every Play failed (or played past the server) until a restart.
    if (!PulseAudioTestServer::program()) {
        GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps installs it)";
    }
    ScopedEnvironment device("PLIVON_AUDIO_DEVICE", std::nullopt);
    ScopedEnvironment noServer("PULSE_SERVER", "unix:/nonexistent/plivon-test/native");
    ScopedLogCapture log;
    TempDir folder;
    constexpr int64_t frames = 10 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    std::optional<PulseAudioTestServer> server; // outlives the player
    PlayerOnALoop rig(nullptr);                 // the environment's choice
    // PortAudio, where no server answers: it plays through ALSA, or (with no sound card) cannot start.
    bool couldNotStart = rig.call([&] {
        try {
            rig.player().insertDisc(disc, true);
            return false;
        } catch (const AudioEngineError&) {
            return true;
        }
    });

    server.emplace();
    rig.call([&] {
        if (couldNotStart) {
            rig.player().insertDisc(disc, true); // as the user opens the disc again
        } else {
            rig.player().stop();
            rig.player().play();
        }
    });
    EXPECT_TRUE(server->waitForIndexedFrame(44100, 30)) << "the player did not play through the server";
    rig.call([&] {
        EXPECT_EQ(rig.player().state(), State::playing);
        EXPECT_EQ(rig.player().error(), AudioDiscPlayerError::noError);
    });
    auto lines = log.lines("AudioEngine");
    auto said = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(said("No sound server answers; playing through PortAudio (ALSA)."));
    EXPECT_TRUE(said("The sound server answers; playing through it."));
}
