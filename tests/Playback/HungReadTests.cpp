// The player while a read of its disc does not return, as on a hard-mounted network share that lost its server: a
// read that cannot be interrupted. Every command that moves playback answers while the read is still held (the test
// lets it go only afterwards), and what the read brings when it does return is dropped, never heard.
//
// The commands run on the player's own main loop; a command that waited for the read would never answer while the
// test holds it, so each is given a generous watchdog, after which the test fails and lets the read go.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/PlayerOnALoop.h"
#include "tests/support/SystemReadProbe.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using namespace PlivonTest;
using State = AudioDiscPlayer::State;
using FrameRun = std::pair<int64_t, int64_t>;

namespace {

constexpr int64_t rate = 44100;
constexpr int64_t trackFrames = 2 * rate;
/// The frames of the held file's first read-ahead piece: its second piece is the read that is held.
constexpr int64_t firstPieceFrames = static_cast<int64_t>(ReadAheadFile::chunkSize) / 4;
/// How long a command may take before the test takes it for one that waits on the held read.
constexpr auto watchdog = std::chrono::seconds(30);
/// The frames of the other disc name themselves from here on, apart from the held disc's.
constexpr int64_t otherDiscFirstFrame = 1'000'000;

/// What a command is, and where the listener hears the audio go on once the held read has returned.
struct Command {
    std::string name;
    std::function<void(AudioDiscPlayer&)> run;
    /// The frame the audio goes on at after the command (whatever of the old disc was on its way to the device aside);
    /// absent: nothing plays.
    std::function<std::optional<int64_t>(AudioDiscPlayer&)> goesOnAt;
    /// The audio goes on without a break to the end of the first track, then from its start again.
    bool repeatsTheTrack = false;
};

/// The runs of frames heard from `fromFrame` (a recording's frame) on, without a first run that only finishes what
/// was already on its way to the device before the command (frames of the held disc's first piece).
std::vector<FrameRun> runsHeardAfter(const RecordingAudioDevice& device, size_t fromFrame)
{
    const auto recording = device.recording();
    const std::vector<float> after(recording.begin() + static_cast<std::ptrdiff_t>(fromFrame * 2), recording.end());
    auto runs = runsOf(indexedFrames(after));
    if (!runs.empty() && runs.front().second < firstPieceFrames) {
        runs.erase(runs.begin());
    }
    return runs;
}

} // namespace

TEST(HungRead, EveryCommandAnswersWhileAReadIsHeldAndTheReadIsDroppedWhenItReturns)
{
    const std::vector<Command> commands{
        {"Stop", [](AudioDiscPlayer& player) { player.stop(); }, [](AudioDiscPlayer&) { return std::nullopt; }},
        {"Eject", [](AudioDiscPlayer& player) { player.eject(); }, [](AudioDiscPlayer&) { return std::nullopt; }},
        {"the next track", [](AudioDiscPlayer& player) { player.nextTrack(); },
         [](AudioDiscPlayer&) { return std::optional<int64_t>(trackFrames); }},
        {"a seek back", [](AudioDiscPlayer& player) { player.playFromFrame(rate / 2, false, false); },
         [](AudioDiscPlayer&) { return std::optional<int64_t>(rate / 2); }},
        {"repeat", [](AudioDiscPlayer& player) { player.setRepeatMode(AudioDiscPlayer::RepeatMode::track); },
         [](AudioDiscPlayer&) { return std::optional<int64_t>(0); }, true},
        {"shuffle",
         [](AudioDiscPlayer& player) {
             player.seedShuffle(3);
             player.toggleShuffle();
         },
         [](AudioDiscPlayer& player) { return player.sequenceKeyFrame(0); }},
    };
    for (bool newDisc : {false, true}) {
        for (const Command& command : newDisc ? std::vector<Command>{commands[0]} : commands) {
            const std::string name = newDisc ? "a new disc" : command.name;
            SCOPED_TRACE(name);
            TempDir folder;
            auto held = makeDisc({{writeIndexedWave(folder, "held.wav", 2 * trackFrames), 2 * trackFrames}},
                                 {{0, 0, 1}, {trackFrames, 1, 1}});
            auto other = makeDisc(
                {{writeIndexedWave(folder, "other.wav", trackFrames, otherDiscFirstFrame), trackFrames}}, {{0, 0, 1}});
            SystemReadProbe probe;
            auto device = std::make_shared<RecordingAudioDevice>(static_cast<size_t>(30 * rate));
            auto rig = std::make_unique<PlayerOnALoop>(device);
            // The held file's second read-ahead piece does not come until the test lets it.
            probe.holdNextRead("held.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
            rig->call([&] { rig->player().insertDisc(held, true); });
            probe.waitUntilHeld();

            // What is recorded from the command on: the old disc's frames on their way to the device aside, what
            // the listener hears after it.
            size_t heardBefore = 0;
            std::packaged_task<void()> task([&] {
                heardBefore = device->recordedFrames();
                if (newDisc) {
                    rig->player().insertDisc(other, true);
                } else {
                    command.run(rig->player());
                }
            });
            auto answered = task.get_future();
            rig->loop().post([&task] { task(); });
            const bool answeredInTime = answered.wait_for(watchdog) == std::future_status::ready;
            EXPECT_TRUE(answeredInTime) << name << " waited for the held read";
            EXPECT_TRUE(probe.isHolding()) << "the read was let go before the command answered";
            probe.release();
            if (!answeredInTime) {
                answered.wait();
                continue;
            }

            const auto goesOnAt = rig->call([&] {
                return newDisc ? std::optional<int64_t>(otherDiscFirstFrame) : command.goesOnAt(rig->player());
            });
            if (!goesOnAt) {
                // Nothing more is heard of the held disc; a Play after it starts from the sequence's start (or, with
                // no disc, from the start of the disc inserted then).
                const State state = rig->call([&] { return rig->player().state(); });
                EXPECT_EQ(state, State::stopped);
                const bool ejected = rig->call([&] { return rig->player().disc() == nullptr; });
                EXPECT_EQ(ejected, command.name == "Eject");
                rig->call([&] {
                    if (ejected) {
                        rig->player().insertDisc(other, true);
                    } else {
                        rig->player().play();
                    }
                });
            }
            const int64_t start = goesOnAt.value_or(command.name == "Eject" ? otherDiscFirstFrame : 0);
            // Waits until a second of the audio that goes on has been heard (after the rest of the first track, when
            // it repeats).
            const size_t goingOn = command.repeatsTheTrack && !newDisc ? 1 : 0;
            std::vector<FrameRun> runs;
            for (size_t wanted = heardBefore + rate / 4; wanted < 30 * rate; wanted += rate / 4) {
                device->waitForFrames(wanted);
                runs = runsHeardAfter(*device, heardBefore);
                if (runs.size() > goingOn && runs[goingOn].second >= start + rate) {
                    break;
                }
            }
            ASSERT_GT(runs.size(), goingOn) << "nothing was heard after " << name;
            if (goingOn > 0) {
                // What was read before the new way is played on, up to the track's end: no gap, nothing twice.
                EXPECT_LT(runs.front().first, firstPieceFrames);
                EXPECT_EQ(runs.front().second, trackFrames - 1);
            }
            EXPECT_EQ(runs[goingOn].first, start) << "something else was heard first: the held read's frames?";
            EXPECT_GE(runs[goingOn].second, start + rate);
            rig.reset();
        }
    }
}
