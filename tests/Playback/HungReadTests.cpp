// The player while a read of its disc does not return, as on a hard-mounted network share that lost its server: a
// read that cannot be interrupted. Every command that moves playback answers while the read is still held; audio
// that goes on in another disc is heard while it is still held (the test lets it go only after listening), and what
// the read brings when it does return is dropped, never heard. Audio that goes on in the held disc's stream cannot
// be heard before the read returns: a stream is read by one thread at a time, so its next read waits for the held
// one, and the listener is told which file is awaited.
//
// The commands run on the player's own main loop; a command that waited for the read would never answer while the
// test holds it, so each is given a generous watchdog, after which the test fails and lets the read go.

#include <gtest/gtest.h>

#include <atomic>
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
#include "tests/support/WaitFor.h"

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

using Disc = std::shared_ptr<const AudioDisc>;

/// What a command is, and where the listener hears the audio go on after it.
struct Command {
    std::string name;
    std::function<void(AudioDiscPlayer&, const Disc& other)> run;
    /// The frame the audio goes on at after the command (whatever of the old disc was on its way to the device aside);
    /// absent: nothing plays, and the test plays again (after Stop, from the sequence's start; after Eject, the other
    /// disc).
    std::function<std::optional<int64_t>(AudioDiscPlayer&)> goesOnAt;
    /// The audio goes on without a break to the end of the first track, then from its start again.
    bool repeatsTheTrack = false;
    /// What goes on is read through the held disc's stream, which one thread reads at a time: it waits for the held
    /// read, and is heard only once the test lets that go. Audio of another disc is heard while the read is held.
    bool inTheHeldStream = true;
    /// Before the command, a seek into the held stream: its reading waits behind the held read, and the listener is
    /// told so.
    bool seekFirst = false;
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

/// Runs `work` on the player's loop; answers whether it returned within the watchdog (if not, waits for it anyway
/// once the read is let go, so that nothing outlives the test).
bool answersInTime(PlayerOnALoop& rig, SystemReadProbe& probe, const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    auto answered = task.get_future();
    rig.loop().post([&task] { task(); });
    if (answered.wait_for(watchdog) == std::future_status::ready) {
        return true;
    }
    probe.release();
    answered.wait();
    return false;
}

} // namespace

TEST(HungRead, EveryCommandAnswersWhileAReadIsHeldAndTheReadIsDroppedWhenItReturns)
{
    auto playOther = [](AudioDiscPlayer& player, const Disc& other) { player.insertDisc(other, true); };
    const std::vector<Command> commands{
        {"Stop", [](AudioDiscPlayer& player, const Disc&) { player.stop(); },
         [](AudioDiscPlayer&) { return std::nullopt; }},
        {"Eject", [](AudioDiscPlayer& player, const Disc&) { player.eject(); },
         [](AudioDiscPlayer&) { return std::nullopt; }, false, false},
        {"the next track", [](AudioDiscPlayer& player, const Disc&) { player.nextTrack(); },
         [](AudioDiscPlayer&) { return std::optional<int64_t>(trackFrames); }},
        {"a seek back", [](AudioDiscPlayer& player, const Disc&) { player.playFromFrame(rate / 2, false, false); },
         [](AudioDiscPlayer&) { return std::optional<int64_t>(rate / 2); }},
        {"repeat",
         [](AudioDiscPlayer& player, const Disc&) { player.setRepeatMode(AudioDiscPlayer::RepeatMode::track); },
         [](AudioDiscPlayer&) { return std::optional<int64_t>(0); }, true},
        {"shuffle",
         [](AudioDiscPlayer& player, const Disc&) {
             player.seedShuffle(3);
             player.toggleShuffle();
         },
         [](AudioDiscPlayer& player) { return player.sequenceKeyFrame(0); }},
        {"a new disc", playOther, [](AudioDiscPlayer&) { return std::optional<int64_t>(otherDiscFirstFrame); }, false,
         false},
        // The seek's reading waits for the held read of the stream it needs; the new disc must not wait behind it.
        {"a seek into the held stream, then a new disc", playOther,
         [](AudioDiscPlayer&) { return std::optional<int64_t>(otherDiscFirstFrame); }, false, false, true},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        TempDir folder;
        auto held = makeDisc({{writeIndexedWave(folder, "held.wav", 2 * trackFrames), 2 * trackFrames}},
                             {{0, 0, 1}, {trackFrames, 1, 1}});
        auto other = makeDisc({{writeIndexedWave(folder, "other.wav", trackFrames, otherDiscFirstFrame), trackFrames}},
                              {{0, 0, 1}});
        SystemReadProbe probe;
        std::atomic<int> stallsTold{0};
        auto device = std::make_shared<RecordingAudioDevice>(static_cast<size_t>(30 * rate));
        auto rig = std::make_unique<PlayerOnALoop>(device);
        rig->call([&] {
            rig->player().onReadStalled = [&](std::optional<AudioBufferEngine::ReadStall> stall) {
                stallsTold += stall ? 1 : 0;
            };
        });
        // The held file's second read-ahead piece does not come until the test lets it.
        probe.holdNextRead("held.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
        rig->call([&] { rig->player().insertDisc(held, true); });
        probe.waitUntilHeld();
        if (command.seekFirst) {
            ASSERT_TRUE(answersInTime(*rig, probe, [&] { rig->player().playFromFrame(rate / 2, false, false); }))
                << "the seek waited for the held read";
            ASSERT_TRUE(waitFor([&] { return stallsTold.load() > 0; })) << "the seek's wait for the held read untold";
        }

        // What is recorded from the command on: the old disc's frames on their way to the device aside, what the
        // listener hears after it.
        size_t heardBefore = 0;
        const bool answeredInTime = answersInTime(*rig, probe, [&] {
            heardBefore = device->recordedFrames();
            command.run(rig->player(), other);
        });
        EXPECT_TRUE(answeredInTime) << command.name << " waited for the held read";
        EXPECT_TRUE(probe.isHolding()) << "the read was let go before the command answered";
        if (!answeredInTime) {
            continue;
        }

        const auto goesOnAt = rig->call([&] { return command.goesOnAt(rig->player()); });
        if (!goesOnAt) {
            // Nothing more is heard of the held disc; a Play after it starts from the sequence's start (or, with no
            // disc, from the start of the disc inserted then).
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
        if (command.inTheHeldStream) {
            probe.release();
        }
        const int64_t start = goesOnAt.value_or(command.name == "Eject" ? otherDiscFirstFrame : 0);
        // Waits until a second of the audio that goes on has been heard (after the rest of the first track, when it
        // repeats).
        const size_t goingOn = command.repeatsTheTrack ? 1 : 0;
        auto listen = [&](int64_t untilFrame) {
            std::vector<FrameRun> runs;
            for (size_t wanted = heardBefore + rate / 4; wanted < 30 * rate; wanted += rate / 4) {
                device->waitForFrames(wanted);
                runs = runsHeardAfter(*device, heardBefore);
                if (runs.size() > goingOn && runs[goingOn].second >= untilFrame) {
                    break;
                }
            }
            return runs;
        };
        std::vector<FrameRun> runs = listen(start + rate);
        if (!command.inTheHeldStream) {
            EXPECT_TRUE(runs.size() > goingOn && runs[goingOn].second >= start + rate)
                << "a second of what goes on was not heard while the read was held";
            EXPECT_TRUE(probe.isHolding());
            // Let go only now: what it read then is never heard.
            probe.release();
            runs = listen(start + rate + rate / 2);
            EXPECT_EQ(runs.size(), goingOn + 1) << "something was heard after the held read returned";
        }
        ASSERT_GT(runs.size(), goingOn) << "nothing was heard after " << command.name;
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
