// Jumps nobody asked for (repeat, shuffle, the end of the disc or of the original section) are heard without a gap,
// on a device rendered by hand (frame-exact), on one paced by the clock and through a sound server; and a setting
// changed while the jump is on its way wins: what the old setting read ahead is never heard, and nothing is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/SoundServerTest.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using namespace PlivonTest;
using State = AudioDiscPlayer::State;
using Mode = AudioDiscPlayer::RepeatMode;

namespace {

// Three tracks of 30000 frames whose frames name themselves; track 3 is the bonus section when the test says so.
constexpr int64_t trackFrames = 30000;
constexpr int64_t discFrames = 3 * trackFrames;
int64_t trackStart(int track) { return track * trackFrames; }
int64_t trackLast(int track) { return trackStart(track + 1) - 1; }

/// What a device played, frame by frame: the disc frame, or absent for silence.
struct Heard {
    std::vector<std::optional<int64_t>> frames;

    void add(const std::vector<float>& interleaved)
    {
        for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
            frames.push_back(indexedFrame(interleaved[i], interleaved[i + 1]));
        }
    }
    /// Where `frame` was played first, at or after device frame `from`.
    std::optional<size_t> find(int64_t frame, size_t from = 0) const
    {
        for (size_t i = from; i < frames.size(); ++i) {
            if (frames[i] == frame) {
                return i;
            }
        }
        return std::nullopt;
    }
    /// What was heard next after `frame` (first played at or after `from`), and how many frames of silence came
    /// between; absent when `frame` was not played or nothing followed it.
    struct Next {
        int64_t frame;
        size_t silence;
        bool operator==(const Next&) const = default;
    };
    std::optional<Next> after(int64_t frame, size_t from = 0) const
    {
        auto at = find(frame, from);
        if (!at) {
            return std::nullopt;
        }
        for (size_t i = *at + 1; i < frames.size(); ++i) {
            if (frames[i]) {
                return Next{*frames[i], i - *at - 1};
            }
        }
        return std::nullopt;
    }
};

std::ostream& operator<<(std::ostream& stream, const Heard::Next& next)
{
    return stream << "frame " << next.frame << " after " << next.silence << " frames of silence";
}

/// A player on the hand-rendered device, with what it played.
struct Listener {
    TempDir folder;
    PlayerHarness harness;
    AudioDiscPlayer& player = *harness.player;
    Heard heard;
    /// Where the device was when the player said it jumped to a frame (trigger seeking).
    std::map<int64_t, size_t> jumpedAt;

    void insert(std::optional<int64_t> firstBonusTrackIndex = std::nullopt)
    {
        auto wave = writeIndexedWave(folder, "indexed.wav", discFrames);
        player.insertDisc(makeDisc({{wave, discFrames}}, {{0, 0, 1}, {trackStart(1), 1, 1}, {trackStart(2), 2, 1}},
                                   44100, firstBonusTrackIndex),
                          false);
        harness.record();
        auto recorded = player.onAbsolutePositionChanged;
        player.onAbsolutePositionChanged = [this, recorded](std::optional<int64_t> position, Trigger trigger) {
            recorded(position, trigger);
            if (position && trigger == Trigger::seeking) {
                jumpedAt[*position] = heard.frames.size();
            }
        };
        harness.pump();
    }

    /// Plays in steps shorter than what the engine keeps scheduled, so that only a gap of the engine's makes
    /// silence, until `done` holds or `limit` frames have played.
    template <typename Done>
    bool playUntil(Done done, int64_t limit)
    {
        for (int64_t played = 0; played < limit; played += 441) {
            if (done()) {
                return true;
            }
            heard.add(harness.device->render(441));
            player.audioEngine()->waitForCompletions();
            harness.pump();
        }
        return done();
    }
    bool playUntilStopped(int64_t limit = 4 * discFrames)
    {
        return playUntil([&] { return player.state() == State::stopped; }, limit);
    }
    /// Plays until the engine has put the buffer that follows the frame `last` on the node, and it starts at
    /// `first`, while `last` has not been heard.
    bool playUntilScheduledAfter(int64_t last, int64_t first)
    {
        return playUntil(
            [&] {
                auto snapshot = player.bufferEngine().snapshot();
                return snapshot.schedulingPosition == first + 882 && snapshot.playbackPosition <= last;
            },
            2 * discFrames);
    }

    /// The jump from `last` to `first` was heard without a gap, and the player moved there once it was heard.
    void expectGapless(int64_t last, int64_t first, size_t from = 0)
    {
        SCOPED_TRACE("jump from " + std::to_string(last) + " to " + std::to_string(first));
        EXPECT_EQ(heard.after(last, from), (Heard::Next{first, 0}));
        auto lastAt = heard.find(last, from);
        ASSERT_TRUE(lastAt.has_value());
        ASSERT_TRUE(jumpedAt.count(first));
        EXPECT_GT(jumpedAt[first], *lastAt); // not before the frame before the jump was heard
        EXPECT_LE(jumpedAt[first], *lastAt + 1 + 882); // within the buffer that followed it
    }
};

} // namespace

TEST(GaplessJumps, EveryAutomaticJumpIsHeardWithoutAGap)
{
    struct Row {
        const char* name;
        Mode mode;
        bool bonusDisabled;
        int64_t start;
        int64_t last;
        int64_t first;
    };
    const Row rows[] = {
        {"repeat track", Mode::track, false, 15000, trackLast(0), trackStart(0)},
        {"repeat disc", Mode::disc, false, trackStart(2) + 15000, trackLast(2), trackStart(0)},
        {"end of the original section, repeat disc", Mode::disc, true, trackStart(1) + 15000, trackLast(1),
         trackStart(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Listener test;
        test.insert(2);
        test.player.setRepeatMode(row.mode);
        test.player.setBonusTracksDisabled(row.bonusDisabled);
        test.player.playFromFrame(row.start, false, false);
        test.harness.pump();
        ASSERT_TRUE(test.playUntil([&] { return test.heard.find(row.first + 2000).has_value(); }, discFrames));
        test.expectGapless(row.last, row.first);
        EXPECT_EQ(test.player.state(), State::playing);
        EXPECT_EQ(test.player.currentCueIndex(), 0);
    }
}

TEST(GaplessJumps, ShuffledTracksFollowEachOtherWithoutAGapAndRepeatDiscStartsAgain)
{
    Listener test;
    test.insert();
    for (uint64_t seed = 1; test.player.sequence() == std::vector<int>{0, 1, 2}; ++seed) {
        if (test.player.shuffle()) {
            test.player.toggleShuffle();
        }
        test.player.seedShuffle(seed);
        test.player.toggleShuffle();
    }
    const auto order = test.player.sequence();
    test.player.setRepeatMode(Mode::disc);
    test.player.play();
    test.harness.pump();
    ASSERT_TRUE(test.playUntil([&] { return test.heard.frames.size() > discFrames + 10000; }, 2 * discFrames));
    for (size_t place = 0; place + 1 < order.size(); ++place) {
        if (order[place + 1] != order[place] + 1) {
            test.expectGapless(trackLast(order[place]), trackStart(order[place + 1]));
        } else {
            EXPECT_EQ(test.heard.after(trackLast(order[place])), (Heard::Next{trackStart(order[place + 1]), 0}));
        }
    }
    // After the last entry, the first again.
    EXPECT_EQ(test.heard.after(trackLast(order.back())), (Heard::Next{trackStart(order[0]), 0}));
    // Each track once in the order of the sequence, also where it follows the previous one on the disc: nothing of
    // it twice.
    std::vector<int64_t> expected;
    for (int round = 0; round < 2; ++round) {
        for (int track : order) {
            for (int64_t frame = trackStart(track); frame <= trackLast(track); ++frame) {
                expected.push_back(frame);
            }
        }
    }
    std::vector<int64_t> played;
    for (const auto& frame : test.heard.frames) {
        if (frame) {
            played.push_back(*frame);
        }
    }
    ASSERT_GE(expected.size(), played.size());
    expected.resize(played.size());
    EXPECT_TRUE(played == expected) << "a frame was heard twice, left out or out of order";
}

TEST(GaplessJumps, ASettingChangedBeforeTheJumpIsHeardWins)
{
    // Each row changes a setting at a moment of the way to the end of track 1 (or 2), and says what must follow.
    struct Row {
        const char* name;
        Mode mode;          // before the change
        bool bonusDisabled; // before the change
        int64_t last;       // the frame before the boundary
        std::function<void(Listener&)> change;
        bool whenScheduled; // at once (the engine read on the old way) or once the jump is on the node
        int64_t first;      // what must follow `last`
    };
    const Row rows[] = {
        {"repeat track set while the next track is read ahead", Mode::none, false, trackLast(0),
         [](Listener& t) { t.player.setRepeatMode(Mode::track); }, false, trackStart(0)},
        {"repeat track set off with the jump on the node", Mode::track, false, trackLast(0),
         [](Listener& t) { t.player.setRepeatMode(Mode::none); }, true, trackStart(1)},
        {"repeat disc instead of repeat track, jump on the node", Mode::track, false, trackLast(1),
         [](Listener& t) { t.player.setRepeatMode(Mode::disc); }, true, trackStart(2)},
        {"bonus tracks enabled with the jump to the start on the node", Mode::disc, true, trackLast(1),
         [](Listener& t) { t.player.setBonusTracksDisabled(false); }, true, trackStart(2)},
        {"bonus tracks disabled while they are read ahead", Mode::disc, false, trackLast(1),
         [](Listener& t) { t.player.setBonusTracksDisabled(true); }, false, trackStart(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Listener test;
        test.insert(2);
        test.player.setRepeatMode(row.mode);
        test.player.setBonusTracksDisabled(row.bonusDisabled);
        const int64_t start = row.last + 1 - trackFrames / 2;
        test.player.playFromFrame(start, false, false);
        test.harness.pump();
        if (row.whenScheduled) {
            // The old way's jump is on the node, unheard.
            const int64_t oldFirst = row.mode == Mode::track ? row.last + 1 - trackFrames : trackStart(0);
            ASSERT_TRUE(test.playUntilScheduledAfter(row.last, oldFirst));
        } else {
            ASSERT_TRUE(test.playUntil([&] { return test.heard.find(start + 2000).has_value(); }, discFrames));
        }
        row.change(test);
        test.harness.pump();
        ASSERT_TRUE(test.playUntil([&] { return test.heard.find(row.first + 2000).has_value(); }, discFrames));
        EXPECT_EQ(test.heard.after(row.last), (Heard::Next{row.first, 0}));
        // Everything from the start to the boundary once, then what follows: nothing of the old way, nothing lost.
        auto runs = runsOf([&] {
            std::vector<int64_t> frames;
            for (const auto& frame : test.heard.frames) {
                if (frame) {
                    frames.push_back(*frame);
                }
            }
            return frames;
        }());
        ASSERT_GE(runs.size(), 1u);
        EXPECT_EQ(runs[0].first, start);
        if (row.first == row.last + 1) {
            EXPECT_GT(runs[0].second, row.last);
        } else {
            EXPECT_EQ(runs[0].second, row.last);
            ASSERT_GE(runs.size(), 2u);
            EXPECT_EQ(runs[1].first, row.first);
        }
    }
}

TEST(GaplessJumps, PausingOrSeekingWhileTheJumpIsOnItsWay)
{
    // Paused with the jump on the node: after resuming, the track ends and starts again without a gap.
    {
        Listener test;
        test.insert();
        test.player.setRepeatMode(Mode::track);
        test.player.playFromFrame(15000, false, false);
        test.harness.pump();
        ASSERT_TRUE(test.playUntilScheduledAfter(trackLast(0), trackStart(0)));
        test.player.togglePause();
        test.harness.pump();
        test.playUntil([] { return false; }, 4410);
        EXPECT_EQ(test.player.state(), State::paused);
        test.player.togglePause();
        test.harness.pump();
        ASSERT_TRUE(test.playUntil([&] { return test.heard.find(2000).has_value(); }, discFrames));
        EXPECT_EQ(test.heard.after(trackLast(0)), (Heard::Next{trackStart(0), 0}));
        std::vector<int64_t> frames;
        for (const auto& frame : test.heard.frames) {
            if (frame) {
                frames.push_back(*frame);
            }
        }
        using Run = std::pair<int64_t, int64_t>;
        auto runs = runsOf(frames);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0], Run(15000, trackLast(0))); // across the pause without a gap or a repeat
    }
    // Sought elsewhere with the jump on the node: nothing of it is heard.
    {
        Listener test;
        test.insert();
        test.player.setRepeatMode(Mode::track);
        test.player.playFromFrame(15000, false, false);
        test.harness.pump();
        ASSERT_TRUE(test.playUntilScheduledAfter(trackLast(0), trackStart(0)));
        test.player.playFromFrame(45000, false, false);
        test.harness.pump();
        ASSERT_TRUE(test.playUntil([&] { return test.heard.find(47000).has_value(); }, discFrames));
        EXPECT_FALSE(test.heard.find(trackLast(0)).has_value());
        EXPECT_FALSE(test.heard.find(trackStart(0)).has_value());
        EXPECT_EQ(test.player.currentCueIndex(), 1);
    }
}

namespace {

/// Plays the three tracks on `device` with real queues and a loop as the main thread: track 1 under repeat track
/// until its repeat has begun, then on without repeat to the end of the disc. Answers whether the player stopped
/// there in time.
bool playRepeatOnceThenToTheEnd(const std::shared_ptr<AudioDevice>& device, const TempDir& folder)
{
    auto wave = writeIndexedWave(folder, "indexed.wav", discFrames);
    auto disc = makeDisc({{wave, discFrames}}, {{0, 0, 1}, {trackStart(1), 1, 1}, {trackStart(2), 2, 1}});
    auto loop = std::make_shared<LoopMainExecutor>();
    auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = device});
    int startsOfTrack1 = 0;
    bool played = false;
    bool stopped = false;
    player->onAbsolutePositionChanged = [&](std::optional<int64_t> position, Trigger trigger) {
        if (position == 0 && trigger == Trigger::seeking && ++startsOfTrack1 == 2) {
            player->setRepeatMode(Mode::none); // the repeat is being heard: once is enough
        }
    };
    player->onPlayerStateChanged = [&](State state) {
        played = played || state == State::playing;
        if (state == State::stopped && played) {
            stopped = true;
            loop->quit();
        }
    };
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !finished.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        loop->post([&] { loop->quit(); });
    });
    loop->post([&] {
        player->setRepeatMode(Mode::track);
        player->insertDisc(disc, true);
    });
    loop->run();
    finished.store(true);
    watchdog.join();
    player->eject();
    return stopped;
}

/// The recording holds track 1, then the whole disc, and between the two no more than `silence` frames of silence.
void expectRepeatThenDisc(const std::vector<float>& recording, size_t silence)
{
    using Run = std::pair<int64_t, int64_t>;
    EXPECT_EQ(runsOf(indexedFrames(recording)), (std::vector<Run>{Run(0, trackLast(0)), Run(0, discFrames - 1)}));
    auto last = positionOfIndexedFrame(recording, trackLast(0));
    ASSERT_TRUE(last.has_value());
    std::optional<size_t> next;
    for (size_t at = *last + 1; at < recording.size() / 2 && !next; ++at) {
        if (indexedFrame(recording[2 * at], recording[2 * at + 1])) {
            next = at;
        }
    }
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(indexedFrame(recording[2 * *next], recording[2 * *next + 1]), 0);
    EXPECT_LE(*next - *last - 1, silence) << "frames of silence before the repeat";
}

} // namespace

TEST(GaplessJumps, ARepeatIsGaplessOnADevicePacedByTheClock)
{
    TempDir folder;
    auto device = std::make_shared<RecordingAudioDevice>(44100 * 20);
    ASSERT_TRUE(playRepeatOnceThenToTheEnd(device, folder));
    expectRepeatThenDisc(device->recording(), 0);
}

using GaplessJumpsThroughASoundServer = SoundServerTest;

TEST_F(GaplessJumpsThroughASoundServer, ARepeatIsGapless)
{
    TempDir folder;
    auto device = std::make_shared<PulseAudioDevice>();
    ASSERT_TRUE(playRepeatOnceThenToTheEnd(device, folder));
    // What the server still held when the player stopped comes out after it.
    ASSERT_TRUE(server().waitForFrames(server().playedFrames() + 8820, 30));
    expectRepeatThenDisc(server().played(), 44); // 1 ms at most
}
