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
    // The first frame `device` plays, once the player's queues have run.
    auto firstFrameFrom = [&](VirtualAudioDevice& device) -> std::optional<int64_t> {
        harness.pump();
        for (int64_t played = 0; played < 44100; played += 441) {
            auto heard = indexedFrames(device.render(441));
            player.audioEngine()->waitForCompletions();
            harness.pump();
            if (!heard.empty()) {
                return heard.front();
            }
        }
        return std::nullopt;
    };

    player.insertDisc(disc, true);
    EXPECT_EQ(firstFrameFrom(*portAudio), 0);
    answering = server;
    player.togglePause();
    player.togglePause();
    player.playTrack(1, 1, false);
    EXPECT_EQ(firstFrameFrom(*portAudio), 5 * 44100) << "a resume or a seek while playing changed the output";
    EXPECT_FALSE(server->isStarted());

    player.stop();
    player.play();
    EXPECT_FALSE(portAudio->isStarted());
    EXPECT_EQ(firstFrameFrom(*server), 0) << "Play after Stop did not take the output offered now";

    // Play after a failure: the output is started again, as it is offered then.
    answering = portAudio;
    server->disconnect("Connection terminated");
    ASSERT_TRUE(waitFor([&] {
        harness.pump();
        return player.state() == State::stopped;
    }));
    int64_t stoppedAt = player.absolutePosition();
    player.play();
    EXPECT_EQ(firstFrameFrom(*portAudio), stoppedAt);
    EXPECT_FALSE(server->isStarted());

    // A disc inserted after an eject.
    answering = server;
    player.eject();
    player.insertDisc(disc, true);
    EXPECT_EQ(firstFrameFrom(*server), 0);
    EXPECT_FALSE(portAudio->isStarted());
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
