#include <gtest/gtest.h>

#include <algorithm>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PlaybackTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using State = AudioDiscPlayer::State;
using Mode = AudioDiscPlayer::RepeatMode;
using Reason = AudioDiscPlayer::SanitizationReason;
using Strings = std::vector<std::string>;

namespace {

// Track 1 from 0; track 2 with INDEX 00 at 1 s and INDEX 01 at 1.5 s; track 3 from 2.5 s with INDEX 02 at 3 s.
const std::vector<CueAt> threeTracks = {{0, 0, 1}, {44100, 1, 0}, {66150, 1, 1}, {110250, 2, 1}, {132300, 2, 2}};
constexpr int64_t threeTracksLength = 176400;

Strings matching(const Strings& events, std::initializer_list<const char*> prefixes)
{
    Strings kept;
    for (const auto& line : events) {
        for (const char* prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                kept.push_back(line);
                break;
            }
        }
    }
    return kept;
}

struct SequenceTest : testing::Test {
    TempDir folder;
    PlayerHarness harness;
    AudioDiscPlayer& player = *harness.player;

    /// Inserts the three-track disc with its audio, records from then on and fills the node.
    void insertThreeTracks(bool autoplay, std::optional<int64_t> firstBonusTrackIndex = std::nullopt)
    {
        auto wave = writeWave(folder, "three.wav", threeTracksLength);
        player.insertDisc(makeDisc({{wave, threeTracksLength}}, threeTracks, 44100, firstBonusTrackIndex), autoplay);
        harness.record();
        harness.pump();
    }

    bool stopped() { return player.state() == State::stopped; }

    /// Inserts a disc whose audio files do not exist: it loads, plays nothing, and the insertion says why.
    void insertModelDisc(std::shared_ptr<const AudioDisc> disc)
    {
        EXPECT_THROW(player.insertDisc(std::move(disc), false), FileError);
        EXPECT_NE(player.disc(), nullptr);
    }
};

} // namespace

TEST_F(SequenceTest, PlaysToTheEndThroughEveryCueThenStopsAtTheSequenceStart)
{
    ScopedLogCapture log;
    insertThreeTracks(true);
    std::vector<float> left;
    for (int step = 0; step < 500 && !stopped(); ++step) {
        auto frames = harness.device->render(441);
        for (size_t i = 0; i < frames.size(); i += 2) {
            left.push_back(frames[i]);
        }
        player.audioEngine()->waitForCompletions();
        harness.pump();
    }
    ASSERT_TRUE(stopped());
    auto events = harness.takeEvents();
    EXPECT_EQ(matching(events, {"cue", "state"}),
              (Strings{"cue 1 playback", "cue 2 playback", "cue 3 playback", "cue 4 playback", "state stopped",
                       "cue 0 stop"}));
    // Every report moves one buffer on; the reports at key frames carry cueChange. The report of the disc's end
    // ends playback instead of being passed on.
    int64_t previous = 0;
    for (const auto& line : matching(events, {"position"})) {
        if (line.find("playback") == std::string::npos && line.find("cueChange") == std::string::npos) {
            continue;
        }
        int64_t position = std::stoll(line.substr(9));
        EXPECT_EQ(position, previous + 882) << line;
        bool atCue = std::any_of(threeTracks.begin() + 1, threeTracks.end(),
                                 [&](const CueAt& cue) { return cue.keyFrame == position; });
        EXPECT_EQ(line.find("cueChange") != std::string::npos, atCue) << line;
        previous = position;
    }
    EXPECT_EQ(previous, threeTracksLength - 882);
    EXPECT_EQ(player.absolutePosition(), 0);
    auto lines = log.lines("AudioDiscPlayer");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "New Position: 00:01:37 - Set by 'Playback' - Cue Reached: Track 02, subdivision: 01, key "
                        "timecode: 00:01:37"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "New Position: 00:00:01 - Set by 'Playback'"), lines.end());
    // The device heard every frame once, in order.
    ASSERT_GE(left.size(), static_cast<size_t>(threeTracksLength));
    for (int64_t frame = 0; frame < threeTracksLength; ++frame) {
        ASSERT_EQ(positionOfSample(left[static_cast<size_t>(frame)]), frame % positionPeriod) << "frame " << frame;
    }
}

TEST_F(SequenceTest, RepeatDiscStartsAgainAtTheFirstEntry)
{
    insertThreeTracks(true);
    player.setRepeatMode(Mode::disc);
    harness.takeEvents();
    bool restarted = harness.renderUntil(
        [&] {
            auto cues = matching(harness.events, {"cue"});
            return !cues.empty() && cues.back() == "cue 0 seeking";
        },
        2 * threeTracksLength);
    ASSERT_TRUE(restarted);
    EXPECT_EQ(matching(harness.takeEvents(), {"cue", "state"}),
              (Strings{"cue 1 playback", "cue 2 playback", "cue 3 playback", "cue 4 playback", "cue 0 seeking"}));
    EXPECT_EQ(player.state(), State::playing);
}

TEST_F(SequenceTest, RepeatTrackRestartsTheTrackInsteadOfPlayingTheNextPregap)
{
    insertThreeTracks(true);
    player.setRepeatMode(Mode::track);
    harness.takeEvents();
    bool restarted = harness.renderUntil(
        [&] { return !matching(harness.events, {"position 0 seeking"}).empty(); }, threeTracksLength);
    ASSERT_TRUE(restarted);
    auto events = matching(harness.takeEvents(), {"cue", "state", "position 44100", "position 0"});
    EXPECT_EQ(events, (Strings{"position 44100 cueChange", "position 0 seeking"}));
    EXPECT_EQ(player.currentCueIndex(), 0);
}

TEST_F(SequenceTest, ReportsThatArriveWhilePausedActOnlyWhenPlayResumes)
{
    // The pause lands while the reports of the track's last buffers are on their way to the main thread: the repeat
    // rule acts when play resumes, not behind the pause, and the buffers heard before it do not light the meters
    // again.
    insertThreeTracks(true);
    player.setRepeatMode(Mode::track);
    player.setAmplifierEnabled(true);
    ASSERT_TRUE(harness.renderUntil([&] { return player.absolutePosition() >= 44100 - 3000; }, threeTracksLength));
    harness.device->render(4410);
    player.audioEngine()->waitForCompletions();
    while (harness.ioQueue->runUntilIdle() + harness.schedulingQueue->runUntilIdle() > 0) {
    }
    player.togglePause();
    harness.takeEvents();
    harness.pump();
    EXPECT_EQ(player.state(), State::paused);
    EXPECT_EQ(player.audioLevel(), AudioDiscPlayer::AudioLevel{});
    EXPECT_EQ(matching(harness.takeEvents(), {"state", "position 0", "level"}), Strings{});

    player.togglePause();
    harness.pump();
    EXPECT_EQ(matching(harness.takeEvents(), {"state", "position 0"}), (Strings{"state playing", "position 0 seeking"}));
}

TEST_F(SequenceTest, BonusTracksDisabledEndBeforeTheSection)
{
    insertThreeTracks(true, 2); // track 3 is the bonus section, from 110250
    player.setBonusTracksDisabled(true);
    harness.takeEvents();
    ASSERT_TRUE(harness.renderUntil([&] { return stopped(); }, threeTracksLength));
    EXPECT_EQ(matching(harness.takeEvents(), {"cue", "state"}),
              (Strings{"cue 1 playback", "cue 2 playback", "state stopped", "cue 0 stop"}));

    // Seeking into the disabled section lands on the sequence start.
    auto sanitized = player.sanitizeFrame(110250, false);
    EXPECT_EQ(sanitized, (AudioDiscPlayer::SanitizedFrame{110250, 0, Reason::inDisabledBonusSection}));
    EXPECT_EQ(player.sanitizeFrame(110249, false).reason, Reason::notNeeded);
}

TEST_F(SequenceTest, DisablingBonusTracksWhileOnePlaysUnderShuffleStops)
{
    insertThreeTracks(false, 1); // tracks 2 and 3 are bonus tracks
    player.seedShuffle(7);
    player.toggleShuffle();
    player.playTrack(player.sequence()[1], 1, false); // a bonus track, not the last entry
    harness.pump();
    player.setBonusTracksDisabled(true);
    harness.takeEvents();
    ASSERT_TRUE(harness.renderUntil([&] { return stopped(); }, 4410));
    EXPECT_EQ(player.state(), State::stopped);
    EXPECT_EQ(player.absolutePosition(), 0);
}

TEST_F(SequenceTest, ShuffleKeepsBonusTracksLastAndPlaysEntriesInOrder)
{
    insertThreeTracks(false);
    ScopedLogCapture log;
    player.seedShuffle(3);
    player.toggleShuffle();
    auto order = player.sequence();
    auto sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2}));
    std::string listed = "[" + std::to_string(order[0]) + ", " + std::to_string(order[1]) + ", " +
                         std::to_string(order[2]) + "]";
    EXPECT_EQ(log.lines("AudioDiscPlayer").front(), "Shuffle On - New Playback Sequence: " + listed);
    // Stopped: the position moves to the new first entry's INDEX 01 with the shuffle trigger; nothing plays.
    auto events = harness.takeEvents();
    if (order != sorted) {
        EXPECT_EQ(events.front(), "sequence");
    }
    int64_t firstStart = order[0] == 0 ? 0 : order[0] == 1 ? 66150 : 110250;
    EXPECT_EQ(matching(events, {"position"}), Strings{"position " + std::to_string(firstStart) + " shuffle(stopped)"});
    EXPECT_EQ(player.state(), State::stopped);

    // Playing through: each entry starts at its INDEX 01; after the last one playback stops at entry 0.
    player.play();
    ASSERT_TRUE(harness.renderUntil([&] { return stopped(); }, 2 * threeTracksLength));
    Strings seeks = matching(harness.takeEvents(), {"position"});
    seeks.erase(std::remove_if(seeks.begin(), seeks.end(),
                               [](const std::string& line) { return line.find("seeking") == std::string::npos; }),
                seeks.end());
    Strings expected;
    for (int track : order) {
        expected.push_back("position " + std::to_string(track == 0 ? 0 : track == 1 ? 66150 : 110250) + " seeking");
    }
    EXPECT_EQ(seeks, expected);
    EXPECT_EQ(player.absolutePosition(), firstStart);

    // Off again: disc order, "Shuffle Off".
    log.sink().clear();
    player.toggleShuffle();
    EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log.lines("AudioDiscPlayer").front(), "Shuffle Off");
}

TEST_F(SequenceTest, ShuffleWhilePlayingOrPausedResumesInThatState)
{
    insertThreeTracks(true);
    player.toggleShuffle();
    EXPECT_EQ(player.state(), State::playing);
    auto positions = matching(harness.takeEvents(), {"position"});
    ASSERT_GE(positions.size(), 2u);
    EXPECT_NE(positions[0].find("shuffle(playing)"), std::string::npos);
    player.togglePause();
    player.toggleShuffle();
    EXPECT_EQ(player.state(), State::paused);
    EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1, 2}));
}

TEST_F(SequenceTest, AnEarlierShuffleOrderIsRestoredAfterAReinsertionWithoutANewDraw)
{
    insertThreeTracks(false);
    const auto disc = player.disc();
    const std::vector<int> order{2, 0, 1};
    player.insertDisc(disc, false);
    ASSERT_FALSE(player.shuffle()) << "an insertion switches shuffle off";
    harness.takeEvents();

    // Orders that are not the disc's tracks change nothing.
    for (const auto& wrong : {std::vector<int>{}, std::vector<int>{0, 1}, std::vector<int>{0, 1, 1},
                              std::vector<int>{0, 1, 3}, std::vector<int>{0, 1, 2, 3}, std::vector<int>{-1, 0, 1}}) {
        player.restoreShuffle(wrong);
        EXPECT_FALSE(player.shuffle());
        EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1, 2}));
    }
    EXPECT_EQ(harness.takeEvents(), Strings{});

    ScopedLogCapture log;
    player.restoreShuffle(order);
    EXPECT_TRUE(player.shuffle());
    EXPECT_EQ(player.sequence(), order);
    EXPECT_EQ(log.lines("AudioDiscPlayer").front(), "Shuffle On - Restored Playback Sequence: [2, 0, 1]");
    // Stopped, as after a change of shuffle: at the first entry's INDEX 01.
    EXPECT_EQ(matching(harness.takeEvents(), {"position"}), Strings{"position 110250 shuffle(stopped)"});
    EXPECT_EQ(player.state(), State::stopped);

    // Shuffle is off with the disc order at the next toggle, and on with a new draw at the one after.
    player.toggleShuffle();
    EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1, 2}));

    player.eject();
    player.restoreShuffle(order);
    EXPECT_FALSE(player.shuffle());
    EXPECT_TRUE(player.sequence().empty());
}

TEST_F(SequenceTest, SlidingFromEachState)
{
    insertThreeTracks(false);
    struct Row {
        State before;
        State after;
    };
    for (auto row : {Row{State::stopped, State::playing}, Row{State::paused, State::paused},
                     Row{State::playing, State::playing}}) {
        SCOPED_TRACE(static_cast<int>(row.before));
        player.stop();
        if (row.before != State::stopped) {
            player.playFromFrame(0, false, row.before == State::paused);
        }
        harness.pump();
        harness.takeEvents();
        player.beginSliding();
        EXPECT_TRUE(player.isSliding());
        EXPECT_EQ(player.slideToFrame(100000, true), 99666); // snapped to 882-frame blocks
        EXPECT_EQ(player.slideToFrame(120000, true), 119952);
        EXPECT_EQ(player.state(), row.before);
        harness.pump();
        player.endSliding();
        EXPECT_FALSE(player.isSliding());
        EXPECT_EQ(player.state(), row.after);
        EXPECT_EQ(matching(harness.takeEvents(), {"position", "cue"}),
                  (Strings{"position 99666 sliding", "cue 2 sliding", "position 119952 sliding", "cue 3 sliding",
                           "position 119952 seeking"}));
        if (row.after == State::playing) {
            // Playback continues from the slid-to frame: no report of before the slide arrives.
            ASSERT_TRUE(harness.renderUntil(
                [&] { return !matching(harness.events, {"position"}).empty(); }, 4410));
            EXPECT_EQ(matching(harness.takeEvents(), {"position"}).front(), "position 120834 playback");
        }
    }
    // Without a preceding beginSliding, endSliding does nothing.
    harness.takeEvents();
    player.endSliding();
    EXPECT_TRUE(harness.takeEvents().empty());
}

TEST_F(SequenceTest, SeekingPausedWhilePlaying)
{
    insertThreeTracks(true);
    harness.takeEvents();
    ScopedLogCapture log;
    player.playFromFrame(31000, false, true);
    EXPECT_EQ(harness.takeEvents(), (Strings{"state paused", "position 31000 seeking"}));
    auto lines = log.lines("AudioDiscPlayer");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Playback paused.");
    // Paused, the node keeps what was scheduled and plays nothing.
    harness.pump();
    auto heard = harness.device->render(441);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float sample) { return sample == 0.0f; }));
    player.togglePause();
    heard = harness.device->render(441);
    EXPECT_EQ(positionOfSample(heard[0]), 31000 % positionPeriod);
}

TEST_F(SequenceTest, FirstDiscWithACueAtFrameZeroTracksItsCues)
{
    insertThreeTracks(false);
    // The cue index did not change on insertion (0 before and after), yet its successors are this disc's.
    EXPECT_EQ(player.nextCueIndex(), 1);
    EXPECT_EQ(player.nextKeyFrame(), 44100);

    auto other = writeWave(folder, "other.wav", 88200);
    player.insertDisc(makeDisc({{other, 88200}}, {{0, 0, 1}, {10000, 0, 2}}), false);
    EXPECT_EQ(player.nextCueIndex(), 1);
    EXPECT_EQ(player.nextKeyFrame(), 10000);
}

namespace {

// Three five-second tracks; track 2 has a pregap and a second index point, track 3 none of either.
const std::vector<CueAt> navigationCues = {{0, 0, 1},      {220500, 1, 0}, {264600, 1, 1},
                                          {352800, 1, 2}, {485100, 2, 1}, {573300, 2, 2}};
constexpr int64_t navigationLength = 705600;

} // namespace

TEST_F(SequenceTest, PreviousAndNextTrack)
{
    insertModelDisc(makeModelDisc(navigationLength, navigationCues));
    EXPECT_EQ(player.previousTrackThreshold(), 88200);
    // Stopped: next plays entry 0, previous the current entry from INDEX 01.
    player.nextTrack();
    EXPECT_EQ(player.state(), State::playing);
    EXPECT_EQ(player.absolutePosition(), 0);
    player.stop();
    player.previousTrack();
    EXPECT_EQ(player.absolutePosition(), 0);
    EXPECT_EQ(player.state(), State::playing);

    struct Row {
        int64_t at;
        Mode mode;
        int64_t previous;
        std::optional<int64_t> next;
    };
    const Row rows[] = {
        {264600 + 66150, Mode::none, 0, 485100},       // 1.5 s in: the previous entry
        {264600 + 132300, Mode::none, 264600, 485100}, // 3 s in: the same entry again
        {230000, Mode::none, 0, 485100},               // inside the pregap: elapsed is negative
        {10000, Mode::none, 0, 264600},                // first entry, repeat none: back to itself
        {10000, Mode::disc, 485100, 264600},           // repeat disc: round to the last entry
        {500000, Mode::none, 264600, std::nullopt},    // the last entry has no next
        {500000, Mode::disc, 264600, 0},
        {300000, Mode::track, 264600, 264600},         // repeat track restarts both ways
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        player.setRepeatMode(row.mode);
        player.playFromFrame(row.at, false, true); // paused: the jumps still end in playback
        player.previousTrack();
        EXPECT_EQ(player.absolutePosition(), row.previous);
        EXPECT_EQ(player.state(), State::playing);
        player.playFromFrame(row.at, false, false);
        player.nextTrack();
        EXPECT_EQ(player.absolutePosition(), row.next.value_or(row.at));
    }
}

TEST_F(SequenceTest, SubdivisionNavigation)
{
    insertModelDisc(makeModelDisc(navigationLength, navigationCues));
    struct Row {
        int64_t at;
        int64_t previous;
        int64_t next;
    };
    const Row rows[] = {
        {360000, 264600, 360000}, // index 02 -> index 01; no index 03
        {270000, 220500, 352800}, // index 01 with a pregap -> the pregap
        {230000, 220500, 264600}, // the pregap restarts itself
        {490000, 485100, 573300}, // index 01 without a pregap restarts
        {600000, 485100, 600000}, // the last index point has no next
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        player.playFromFrame(row.at, false, false);
        player.previousSubdivision();
        EXPECT_EQ(player.absolutePosition(), row.previous);
        player.playFromFrame(row.at, false, false);
        player.nextSubdivision();
        EXPECT_EQ(player.absolutePosition(), row.next);
    }
    EXPECT_EQ(player.currentSubdivision(), 2);
}

TEST_F(SequenceTest, SanitizingThroughThePlayer)
{
    EXPECT_EQ(player.sanitizeFrame(5, true), (AudioDiscPlayer::SanitizedFrame{5, 0, Reason::noDisc}));
    insertModelDisc(makeModelDisc(navigationLength, navigationCues, 44100, 2));
    player.setBlock(AudioBlock::seventyFivePerSecond);
    EXPECT_EQ(player.sanitizeFrame(-1, false), (AudioDiscPlayer::SanitizedFrame{-1, 0, Reason::outOfDiscRange}));
    EXPECT_EQ(player.sanitizeFrame(navigationLength, false).reason, Reason::outOfDiscRange);
    EXPECT_EQ(player.sanitizeFrame(navigationLength - 1, false).frame, navigationLength - 1);
    EXPECT_EQ(player.sanitizeFrame(1000, true), (AudioDiscPlayer::SanitizedFrame{1000, 588, Reason::snappedToBlock}));
    player.setBonusTracksDisabled(true);
    EXPECT_EQ(player.sanitizeFrame(485100, false).reason, Reason::inDisabledBonusSection);
    EXPECT_EQ(player.sanitizeFrame(485099, true).reason, Reason::snappedToBlock);
    // Going back from the first entry under repeat disc reaches the disabled bonus track; playing it lands on the
    // sequence start.
    player.setRepeatMode(Mode::disc);
    player.playFromFrame(1000, false, false);
    player.previousTrack();
    EXPECT_EQ(player.absolutePosition(), 0);
}

TEST_F(SequenceTest, PositionLogLines)
{
    insertModelDisc(makeModelDisc(1234567, {{0, 0, 1}, {600000, 1, 1}}));
    player.setBlock(AudioBlock::seventyFivePerSecond);
    ScopedLogCapture log;
    player.playFromFrame(1000, true, false);
    player.playFromFrame(3000, false, false);
    player.playFromFrame(600000, false, false);
    EXPECT_EQ(log.lines("AudioDiscPlayer"),
              (Strings{"New Position: 00:00.01 - Set by 'Seeking' - Sanitized from    1000 to     588 for the reason "
                       "'Frame snapped to the nearest block'",
                       "Playback started.", "New Position: 00:00.06 - Set by 'Seeking'", "Playback started.",
                       "New Position: 00:13.60 - Set by 'Seeking' - Cue Reached: Track 02, subdivision: 01, key "
                       "timecode: 00:13.60",
                       "Playback started."}));
}

TEST_F(SequenceTest, ATrackWithoutIndexPointsLeavesNoHoleInTheSequence)
{
    // TRACK 02 has no INDEX line, so the disc's tracks are numbers 1, 3 and 4 (indexes 0, 2 and 3) at places 0 to 2
    // of its track list; track 4 is the bonus section.
    writeWave(folder, "album.wav", threeTracksLength);
    auto sheet = folder.write("album.cue", "FILE \"album.wav\" WAVE\n"
                                           "  TRACK 01 AUDIO\n"
                                           "    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n"
                                           "  TRACK 03 AUDIO\n"
                                           "    INDEX 01 00:01:00\n"
                                           "BONUSTRACKS \"Extras\"\n"
                                           "  TRACK 04 AUDIO\n"
                                           "    INDEX 01 00:02:00\n");
    player.insertDiscFromURL(Url::fileURL(sheet.string()), false);
    harness.record();
    harness.pump();
    ASSERT_EQ(player.disc()->tracks().size(), 3u);
    ASSERT_EQ(player.disc()->firstBonusTrackIndex(), 3);
    EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1, 2}));
    const int64_t starts[] = {0, 44100, 88200}; // INDEX 01 of the track at each place
    EXPECT_EQ(player.trackIndexInSequence(1), 2);
    EXPECT_EQ(player.sequenceKeyFrame(1), starts[1]);

    // Next and Previous step through the places.
    player.nextTrack();
    EXPECT_EQ(player.absolutePosition(), starts[0]);
    player.nextTrack();
    EXPECT_EQ(player.absolutePosition(), starts[1]);
    EXPECT_EQ(player.sequenceIndexOfCue(player.currentCueIndex()), 1);
    player.nextTrack();
    EXPECT_EQ(player.absolutePosition(), starts[2]);
    player.previousTrack();
    EXPECT_EQ(player.absolutePosition(), starts[1]);
    player.previousTrack();
    EXPECT_EQ(player.absolutePosition(), starts[0]);

    // Shuffled play starts every entry at its INDEX 01 in the new order, the bonus track last, then stops.
    player.stop();
    player.seedShuffle(5);
    player.toggleShuffle();
    auto order = player.sequence();
    EXPECT_EQ(order.back(), 2);
    harness.takeEvents();
    player.play();
    ASSERT_TRUE(harness.renderUntil([&] { return stopped(); }, 2 * threeTracksLength));
    Strings expected;
    for (int place : order) {
        expected.push_back("position " + std::to_string(starts[place]) + " seeking");
    }
    EXPECT_EQ(matching(harness.takeEvents(), {"position 0 seeking", "position 44100 seeking", "position 88200 seeking"}),
              expected);

    // With the bonus section disabled, shuffled play ends after the last original entry.
    player.setBonusTracksDisabled(true);
    player.play();
    ASSERT_TRUE(harness.renderUntil([&] { return stopped(); }, 2 * threeTracksLength));
    Strings originals;
    for (int place : {order[0], order[1]}) {
        originals.push_back("position " + std::to_string(starts[place]) + " seeking");
    }
    EXPECT_EQ(matching(harness.takeEvents(), {"position 0 seeking", "position 44100 seeking", "position 88200 seeking"}),
              originals);
}
