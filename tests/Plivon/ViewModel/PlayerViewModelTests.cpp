// The view model over a real player on manual queues and the virtual device: what each player report does to the
// properties, which signals fire (every count, zeros included, after each step), the commands and the stored
// playback settings.

#include <gtest/gtest.h>

#include <QSettings>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/Plivon/ViewModel/ViewModelTestSupport.h"
#include "tests/support/AudioDiscPlayerTestAccess.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/TestAudioDevices.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Plivon::PlayerViewModel;
using State = AudioDiscPlayer::State;
using Mode = AudioDisc::TimeDisplayMode;

namespace {

// Two files of 3 s. Track 1: pregap from 0, INDEX 01 at 1 s. Track 2 at 3 s, with a chapter "Second part" at 4 s.
// Track 3: pregap at 4.5 s, INDEX 01 at 5 s. 6 s in all.
constexpr int64_t discLength = 2 * fileLength;
const std::vector<CueSpec> threeTrackCues = {
    {0, 0, 0}, {44100, 0, 1}, {132300, 1, 1}, {176400, 1, 2, "Second part"}, {198450, 2, 0}, {220500, 2, 1},
};

Metadata albumMetadata(std::optional<int64_t> firstBonusTrackIndex = std::nullopt)
{
    ReleaseMetadata release;
    release.title = "Album";
    release.artists.performers.insert("Band");
    release.firstBonusTrackIndex = firstBonusTrackIndex;
    return Metadata{release, std::vector{trackMetadata("One"), trackMetadata("Two"), trackMetadata("Three")}};
}

struct ViewModelTest : testing::Test {
    ViewModelTest() { clearSettings(); }
    ~ViewModelTest() override { clearSettings(); }

    TempDir folder;
    PlayerHarness harness;
    AudioDiscPlayer& player = *harness.player;
    std::unique_ptr<PlayerViewModel> model;
    SignalCounts counts;

    PlayerViewModel& makeModel()
    {
        model = std::make_unique<PlayerViewModel>(player, PlivonTest::settingsStore());
        counts.watch(*model);
        return *model;
    }

    std::shared_ptr<const AudioDisc> threeTrackDisc(std::optional<int64_t> firstBonusTrackIndex = std::nullopt)
    {
        auto a = writeWave(folder, "a.wav", fileLength, 44100, false);
        auto b = writeWave(folder, "b.wav", fileLength, 44100, false);
        return assembleDisc({{a, fileLength}, {b, fileLength}}, threeTrackCues, albumMetadata(firstBonusTrackIndex));
    }

    /// A disc of `tracks` one-second tracks without pregaps.
    std::shared_ptr<const AudioDisc> plainDisc(int tracks, std::optional<int64_t> firstBonusTrackIndex = std::nullopt)
    {
        auto wave = writeWave(folder, "plain.wav", tracks * 44100, 44100, false);
        std::vector<CueSpec> cues;
        for (int track = 0; track < tracks; ++track) {
            cues.push_back({track * 44100, track, 1});
        }
        std::optional<Metadata> metadata;
        if (firstBonusTrackIndex) {
            ReleaseMetadata release;
            release.firstBonusTrackIndex = firstBonusTrackIndex;
            metadata = Metadata{release, std::nullopt};
        }
        return assembleDisc({{wave, tracks * 44100}}, cues, metadata);
    }

    /// A report of the player's position callback, as the buffering engine's relays deliver it.
    void report(std::optional<int64_t> position, Trigger trigger) { player.onAbsolutePositionChanged(position, trigger); }
};

std::vector<int64_t> rowIndexes(const PlayerViewModel& model)
{
    std::vector<int64_t> indexes;
    for (const auto& row : model.trackRowDataList()) {
        indexes.push_back(row.index);
    }
    return indexes;
}

} // namespace

TEST_F(ViewModelTest, StartsBlankAndPushesTheDefaultSettings)
{
    // Values the player held before are replaced by the stored settings (here: none stored).
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
    player.setBonusTracksDisabled(true);
    player.setBufferReserve(BufferReserve::fiveMinutes);
    player.setBlock(AudioBlock::fivePerSecond);
    auto& vm = makeModel();

    EXPECT_EQ(&vm.player(), &player);
    EXPECT_EQ(player.repeatMode(), AudioDiscPlayer::RepeatMode::none);
    EXPECT_EQ(player.bufferReserve(), BufferReserve::fifteenSeconds);
    EXPECT_EQ(player.block(), AudioBlock::twentyFivePerSecond);
    EXPECT_FALSE(player.bonusTracksDisabled());

    EXPECT_EQ(vm.loadedDiscID(), std::nullopt);
    EXPECT_EQ(vm.state(), State::stopped);
    EXPECT_FALSE(vm.shuffleEnabled());
    EXPECT_FALSE(vm.bonusTracksDisabled());
    EXPECT_EQ(vm.repeatMode(), AudioDiscPlayer::RepeatMode::none);
    EXPECT_EQ(vm.timeDisplayMode(), Mode::trackElapsed);
    EXPECT_EQ(vm.absolutePosition(), std::nullopt);
    EXPECT_EQ(vm.mainTimecode(), std::nullopt);
    EXPECT_EQ(vm.currentCueData().trackID, std::nullopt);
    EXPECT_EQ(vm.currentCueData().trackTitle, std::nullopt);
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, "--");
    EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, "--");
    EXPECT_EQ(vm.currentCueData().chapterTitle, std::nullopt);
    EXPECT_EQ(vm.releaseData().title, "No Disc");
    EXPECT_EQ(vm.artworkImage(), std::nullopt);
    EXPECT_EQ(vm.playbackRate(), 1.0f);
    EXPECT_FALSE(vm.rateControlsEnabled());
    EXPECT_FALSE(vm.amplifierEnabled());
    EXPECT_EQ(vm.leftChannelAudioLevel(), 0);
    EXPECT_EQ(vm.rightChannelAudioLevel(), 0);
    EXPECT_EQ(vm.volume(), 1.0f);
    EXPECT_EQ(vm.bufferingLevel(), 0);
    EXPECT_EQ(vm.bufferingTimecode(), std::nullopt);
    EXPECT_EQ(vm.bufferingTotalTimecode(), std::nullopt);
    EXPECT_EQ(vm.readStall(), std::nullopt);
    EXPECT_TRUE(vm.trackRowDataList().empty());
    EXPECT_EQ(vm.trackCount(), 0);

    // Every callback is in place.
    EXPECT_TRUE(player.onAbsolutePositionChanged && player.onCurrentCueIndexChanged && player.onPlayerStateChanged &&
                player.onSequenceChanged && player.onPlaybackRateChanged && player.onDiscInserted &&
                player.onDiscEjected && player.onBufferingLevelChanged && player.onVolumeChanged &&
                player.onAudioLevelChanged && player.onRepeatModeChanged && player.onBonusTracksDisabledToggle &&
                player.onReadStalled);
}

TEST_F(ViewModelTest, CallbacksDoNothingOnceTheViewModelIsGone)
{
    makeModel();
    model.reset();
    // Every callback still installed on the player runs into a null QPointer.
    player.insertDisc(threeTrackDisc(), false);
    player.play();
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::track);
    player.setBonusTracksDisabled(true);
    player.setAmplifierEnabled(true);
    player.setVolume(0.5f);
    player.onAudioLevelChanged(0.5, 0.5);
    player.onBufferingLevelChanged(0.5, at44100(1));
    harness.render(4410);
    player.eject();
    SUCCEED();
}

TEST_F(ViewModelTest, InsertionShowsTheStoppedTextsRowsAndTimecodes)
{
    auto& vm = makeModel();
    auto disc = threeTrackDisc();
    player.insertDisc(disc, false);

    EXPECT_EQ(counts.take(), (Counts{{"loadedDiscID", 1},
                                     {"absolutePosition", 1},
                                     {"mainTimecode", 1},
                                     {"currentCueData", 2},
                                     {"releaseData", 1},
                                     {"bufferingTimecode", 1},
                                     {"bufferingTotalTimecode", 1},
                                     {"trackRowDataList", 2}}));
    EXPECT_EQ(vm.loadedDiscID(), disc->id());
    EXPECT_EQ(vm.state(), State::stopped);
    EXPECT_EQ(vm.absolutePosition(), 44100);
    // The section's length from track 1 index 1.
    EXPECT_EQ(vm.mainTimecode(), at44100(discLength - 44100));
    const auto& cue = vm.currentCueData();
    EXPECT_EQ(cue.trackID, disc->tracks()[0].id);
    EXPECT_EQ(cue.trackTitle, QString::fromStdString(disc->summaryText()));
    EXPECT_EQ(cue.trackTitle, QString("3 Tracks \u2022 05.00 Total Time"));
    EXPECT_EQ(cue.trackNumberDisplaySymbol, " 3");
    EXPECT_EQ(cue.subdivisionNumberDisplaySymbol, "  ");
    EXPECT_EQ(cue.chapterTitle, std::nullopt);
    EXPECT_EQ(vm.releaseData().title, "Album");
    EXPECT_EQ(vm.releaseData().performers, (PlayerViewModel::FormattedArtistCredit{"Band", false}));
    EXPECT_EQ(vm.releaseData().performanceCredits, QString("Band"));
    EXPECT_EQ(vm.bufferingTimecode(), at44100(0));
    EXPECT_EQ(vm.bufferingTotalTimecode(), at44100(15 * 44100));

    const auto& rows = vm.trackRowDataList();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<QString> titles = {"One", "Two", "Three"};
    const std::vector<std::optional<Timecode>> durations = {at44100(88200), at44100(66150), at44100(44100)};
    const std::vector<std::optional<Timecode>> pregaps = {at44100(44100), std::nullopt, at44100(22050)};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, disc->tracks()[i].id);
        EXPECT_EQ(rows[i].index, static_cast<int64_t>(i));
        EXPECT_EQ(rows[i].title, titles[i]);
        EXPECT_EQ(rows[i].artistCredit, "Band");
        EXPECT_EQ(rows[i].durationTimecode, durations[i]) << i;
        EXPECT_EQ(rows[i].pregapDurationTimecode, pregaps[i]) << i;
        EXPECT_FALSE(rows[i].isBonus);
    }
}

TEST_F(ViewModelTest, PlayPauseStopAndEject)
{
    auto& vm = makeModel();
    auto disc = threeTrackDisc();
    player.insertDisc(disc, false);
    counts.take();

    // Playing from the cue the stopped texts stand on: the player reports no cue, the texts still turn to the
    // cue's own.
    player.play();
    EXPECT_EQ(counts.take(), (Counts{{"state", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}));
    EXPECT_EQ(vm.state(), State::playing);
    EXPECT_EQ(vm.mainTimecode(), at44100(0));
    EXPECT_EQ(vm.currentCueData().trackTitle, QString("1. One"));
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 1");
    EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, " 1");

    // A seek into the chapter of track 2.
    player.playTrack(1, 2, false);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}));
    EXPECT_EQ(vm.absolutePosition(), 176400);
    EXPECT_EQ(vm.mainTimecode(), at44100(44100));
    EXPECT_EQ(vm.currentCueData().trackID, disc->tracks()[1].id);
    EXPECT_EQ(vm.currentCueData().trackTitle, QString("2. Two - chapter ii. : Second part"));
    EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, " 2");
    EXPECT_EQ(vm.currentCueData().chapterTitle, QString("Second part"));

    player.togglePause();
    EXPECT_EQ(counts.take(), (Counts{{"state", 1}}));
    EXPECT_EQ(vm.state(), State::paused);

    // Stop: back to the start of the sequence; the timecode shows the length from frame 0.
    player.stop();
    EXPECT_EQ(counts.take(),
              (Counts{{"state", 1}, {"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}));
    EXPECT_EQ(vm.absolutePosition(), 44100);
    EXPECT_EQ(vm.mainTimecode(), at44100(discLength));
    EXPECT_EQ(vm.currentCueData().trackTitle, QString::fromStdString(disc->summaryText()));
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 3");
    EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, "  ");

    // Ejection: everything of the disc goes; the mirrored settings stay.
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::track);
    counts.take();
    vm.eject();
    EXPECT_EQ(counts.take(), (Counts{{"loadedDiscID", 1},
                                     {"absolutePosition", 1},
                                     {"mainTimecode", 1},
                                     {"currentCueData", 1},
                                     {"releaseData", 1},
                                     {"bufferingTimecode", 2},
                                     {"bufferingTotalTimecode", 1},
                                     {"trackRowDataList", 2}}));
    EXPECT_EQ(vm.loadedDiscID(), std::nullopt);
    EXPECT_EQ(vm.absolutePosition(), std::nullopt);
    EXPECT_EQ(vm.mainTimecode(), std::nullopt);
    EXPECT_EQ(vm.releaseData().title, "No Disc");
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, "--");
    EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, "--");
    EXPECT_EQ(vm.currentCueData().trackTitle, std::nullopt);
    EXPECT_EQ(vm.bufferingTimecode(), std::nullopt);
    EXPECT_EQ(vm.bufferingTotalTimecode(), std::nullopt);
    EXPECT_TRUE(vm.trackRowDataList().empty());
    EXPECT_EQ(vm.repeatMode(), AudioDiscPlayer::RepeatMode::track);

    // Without a disc, eject still zeroes the buffering level.
    player.onBufferingLevelChanged(0.5, at44100(100));
    EXPECT_EQ(vm.bufferingLevel(), 0.5);
    EXPECT_EQ(vm.bufferingTimecode(), std::nullopt);
    EXPECT_EQ(counts.take(), (Counts{{"bufferingLevel", 1}, {"bufferingTimecode", 1}}));
    vm.eject();
    EXPECT_EQ(vm.bufferingLevel(), 0);
    EXPECT_EQ(counts.take(), (Counts{{"bufferingLevel", 1}, {"bufferingTimecode", 1}, {"currentCueData", 1},
                                     {"releaseData", 1}, {"trackRowDataList", 1}}));
}

TEST_F(ViewModelTest, StopOnTheFirstCueStillShowsTheStoppedTexts)
{
    auto& vm = makeModel();
    auto disc = plainDisc(9);
    player.insertDisc(disc, false);
    player.play();
    ASSERT_EQ(vm.currentCueData().trackTitle, QString("1. [Unknown Track]"));
    counts.take();

    // The stop lands on cue 0, the player's current cue: no cue report.
    player.stop();
    EXPECT_EQ(counts.take(),
              (Counts{{"state", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}));
    EXPECT_EQ(vm.currentCueData().trackTitle, QString::fromStdString(disc->summaryText()));
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 9");
    EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, "  ");
    EXPECT_EQ(vm.currentCueData().trackID, disc->tracks()[0].id);
}

TEST_F(ViewModelTest, PlaybackReportsMoveTheDisplayOncePerDisplayedSecond)
{
    auto& vm = makeModel();
    player.insertDisc(threeTrackDisc(), false);
    player.play();
    counts.take();

    struct Step {
        int64_t position;
        Counts counts;
        std::optional<int64_t> mainPosition; // after the step
        std::optional<int64_t> absolutePosition;
    };
    // Track elapsed in track 1 (INDEX 01 at 44100): the pregap shows negative values.
    const std::vector<Step> steps = {
        // Same second (0) and sign (0 vs positive): a change of sign is shown.
        {44100 + 100, {{"mainTimecode", 1}, {"absolutePosition", 1}}, 100, 44100 + 100},
        // Same second, same sign: nothing at all.
        {44100 + 44099, {}, 100, 44100 + 100},
        // Into the next second.
        {44100 + 44100, {{"mainTimecode", 1}, {"absolutePosition", 1}}, 44100, 88200},
        {44100 + 50000, {}, 44100, 88200},
        // -0.5 s and +0.5 s truncate to the same second, but their signs differ.
        {44100 - 22050, {{"mainTimecode", 1}, {"absolutePosition", 1}}, -22050, 22050},
        {44100 - 100, {}, -22050, 22050},
        {44100 + 22050, {{"mainTimecode", 1}, {"absolutePosition", 1}}, 22050, 66150},
    };
    for (const auto& step : steps) {
        report(step.position, Trigger::playback);
        EXPECT_EQ(counts.take(), step.counts) << step.position;
        EXPECT_EQ(vm.mainTimecode()->position(), step.mainPosition) << step.position;
        EXPECT_EQ(vm.absolutePosition(), step.absolutePosition) << step.position;
    }

    // Real playback of 1.5 s of track 1 (2 s long): the player reports every consumed buffer (25 a second); the
    // display moves when the first report leaves 0 (a change of sign) and when it crosses into second 1.
    player.playTrack(0, 1, false);
    harness.pump();
    counts.take();
    for (int step = 0; step < 150; ++step) {
        harness.render(441);
    }
    ASSERT_GE(player.absolutePosition(), 44100 + 44100 + 22050 - 2 * 1764);
    auto seen = counts.take();
    EXPECT_EQ(seen["mainTimecode"], 2);
    EXPECT_EQ(seen["absolutePosition"], 2);
    EXPECT_EQ(vm.mainTimecode()->position() / 44100, 1);
    EXPECT_LE(*vm.absolutePosition(), player.absolutePosition());
}

TEST_F(ViewModelTest, PositionReportsByTrigger)
{
    auto& vm = makeModel();
    auto disc = threeTrackDisc();
    player.insertDisc(disc, false);
    player.play();
    counts.take();

    // Seeking, sliding and cue changes move the timecode in place at once.
    report(150000, Trigger::sliding);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 1}, {"mainTimecode", 1}}));
    EXPECT_EQ(vm.mainTimecode(), at44100(150000 - 132300));
    report(150000, Trigger::seeking);
    EXPECT_EQ(counts.take(), (Counts{{"mainTimecode", 1}}));
    report(176400, Trigger::cueChange);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 1}, {"mainTimecode", 1}}));
    EXPECT_EQ(vm.mainTimecode(), at44100(44100));

    // A shuffle while stopped shows the section's length; while playing, the position.
    report(44100, Trigger::shuffle(State::stopped));
    EXPECT_EQ(vm.mainTimecode(), at44100(discLength - 44100));
    report(44100 + 441, Trigger::shuffle(State::paused));
    EXPECT_EQ(vm.mainTimecode(), at44100(441));
    counts.take();

    // An absent position, or the ejection trigger, clears both even with a disc loaded.
    report(std::nullopt, Trigger::seeking);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 1}, {"mainTimecode", 1}}));
    EXPECT_EQ(vm.mainTimecode(), std::nullopt);
    EXPECT_EQ(vm.absolutePosition(), std::nullopt);
    report(44100, Trigger::seeking);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 1}, {"mainTimecode", 1}}))
        << "an in-place update of an absent timecode still notifies";
    EXPECT_EQ(vm.mainTimecode(), std::nullopt);
    report(44100, Trigger::discEjection);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 1}}));
    EXPECT_EQ(vm.absolutePosition(), std::nullopt);

    // With the timecode absent, every playback report sets the position and notifies the (absent) timecode.
    report(44100 + 10, Trigger::playback);
    report(44100 + 20, Trigger::playback);
    EXPECT_EQ(counts.take(), (Counts{{"absolutePosition", 2}, {"mainTimecode", 2}}));
    EXPECT_EQ(vm.absolutePosition(), 44100 + 20);
    EXPECT_EQ(vm.mainTimecode(), std::nullopt);

    // A position report without a disc changes nothing.
    player.eject();
    counts.take();
    report(1000, Trigger::seeking);
    EXPECT_EQ(counts.take(), Counts{});
}

TEST_F(ViewModelTest, CueReports)
{
    auto& vm = makeModel();
    auto disc = threeTrackDisc();
    player.insertDisc(disc, false);
    counts.take();

    struct Row {
        std::optional<int> index;
        Trigger trigger;
        int signals;
        std::optional<QString> title;
        QString number;
        QString subdivision;
    };
    const QString summary = QString::fromStdString(disc->summaryText());
    const std::vector<Row> rows = {
        {std::nullopt, Trigger::seeking, 0, summary, " 3", "  "},
        {0, Trigger::seeking, 1, "1. One - (pregap)", " 1", " 0"},
        {3, Trigger::cueChange, 1, "2. Two - chapter ii. : Second part", " 2", " 2"},
        {5, Trigger::stop, 1, summary, " 3", "  "},
        {5, Trigger::shuffle(State::playing), 1, "3. Three", " 3", " 1"},
        {5, Trigger::shuffle(State::stopped), 1, summary, " 3", "  "},
        {4, Trigger::discEjection, 1, std::nullopt, "--", "--"},
        {6, Trigger::seeking, 1, std::nullopt, "--", "--"},
        {-1, Trigger::seeking, 1, std::nullopt, "--", "--"},
    };
    for (const auto& row : rows) {
        player.onCurrentCueIndexChanged(row.index, row.trigger);
        const std::string label = std::to_string(row.index.value_or(-100)) + " " + triggerName(row.trigger);
        EXPECT_EQ(counts.take()["currentCueData"], row.signals) << label;
        EXPECT_EQ(vm.currentCueData().trackTitle, row.title) << label;
        EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, row.number) << label;
        EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, row.subdivision) << label;
    }
}

TEST_F(ViewModelTest, HundredTracksWidenTheNumberFields)
{
    auto& vm = makeModel();
    auto disc = plainDisc(101);
    player.insertDisc(disc, false);
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, "101");
    player.playTrack(99, 1, false);
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, "100");
    EXPECT_EQ(vm.currentCueData().trackTitle, QString("100. [Unknown Track]"));
}

TEST_F(ViewModelTest, RowsFollowTheSequence)
{
    auto& vm = makeModel();
    auto disc = plainDisc(4);
    player.insertDisc(disc, false);
    counts.take();

    // Entries outside the disc's tracks yield no row.
    AudioDiscPlayerTestAccess::setSequence(player, {2, 0, 7, -1, 3, 1});
    EXPECT_EQ(counts.take(), (Counts{{"trackRowDataList", 1}}));
    EXPECT_EQ(rowIndexes(vm), (std::vector<int64_t>{2, 0, 3, 1}));

    // Shuffled: the rows follow the player's order; the shuffle control copies the player's flag.
    AudioDiscPlayerTestAccess::setSequence(player, {0, 1, 2, 3});
    player.seedShuffle(7);
    player.toggleShuffle();
    vm.setShuffleEnabled(player.shuffle());
    EXPECT_TRUE(vm.shuffleEnabled());
    std::vector<int64_t> expected(player.sequence().begin(), player.sequence().end());
    EXPECT_EQ(rowIndexes(vm), expected);
    EXPECT_NE(expected, (std::vector<int64_t>{0, 1, 2, 3}));
    counts.take();
    vm.setShuffleEnabled(true);
    EXPECT_EQ(counts.take(), Counts{});

    // The player switches shuffle off on a change of disc, also when the same disc is inserted again.
    player.insertDisc(disc, false);
    EXPECT_FALSE(player.shuffle());
    EXPECT_FALSE(vm.shuffleEnabled());
    EXPECT_EQ(counts.take()["shuffleEnabled"], 1);
    EXPECT_EQ(rowIndexes(vm), (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST_F(ViewModelTest, BonusSection)
{
    // Track 3 is the bonus section; its first cue is its pregap at 4.5 s.
    auto& vm = makeModel();
    auto disc = threeTrackDisc(2);
    player.insertDisc(disc, false);
    EXPECT_EQ(vm.trackCount(), 3);
    EXPECT_EQ(vm.trackRowDataList()[2].isBonus, true);
    EXPECT_EQ(vm.trackRowDataList()[1].isBonus, false);
    counts.take();

    // While stopped, disabling the bonus tracks shortens the section and counts two tracks.
    player.setBonusTracksDisabled(true);
    EXPECT_EQ(counts.take(), (Counts{{"bonusTracksDisabled", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}));
    EXPECT_TRUE(vm.bonusTracksDisabled());
    EXPECT_EQ(vm.trackCount(), 2);
    EXPECT_EQ(vm.mainTimecode(), at44100(198450 - 44100));
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 2");
    EXPECT_EQ(vm.trackRowDataList()[2].isBonus, true) << "rows keep their bonus flag";
    // The player reports every write; the same value again changes nothing but the (unchanged) stopped texts.
    player.setBonusTracksDisabled(true);
    EXPECT_EQ(counts.take(), (Counts{{"currentCueData", 1}}));

    // The disc countdown counts to the start of the bonus section.
    player.play();
    vm.cycleTimeDisplayMode(); // track countdown
    vm.cycleTimeDisplayMode(); // disc elapsed
    vm.cycleTimeDisplayMode(); // disc countdown
    ASSERT_EQ(vm.timeDisplayMode(), Mode::discCountdown);
    EXPECT_EQ(vm.mainTimecode(), at44100(44100 - 198450));
    player.setBonusTracksDisabled(false);
    EXPECT_EQ(vm.mainTimecodeForPosition(44100), 44100 - discLength);
    player.setBonusTracksDisabled(true);
    counts.take();

    // While playing or paused, the toggle changes only the flag.
    player.setBonusTracksDisabled(false);
    EXPECT_EQ(counts.take(), (Counts{{"bonusTracksDisabled", 1}}));
    player.togglePause();
    counts.take();
    player.setBonusTracksDisabled(true);
    EXPECT_EQ(counts.take(), (Counts{{"bonusTracksDisabled", 1}}));
}

TEST_F(ViewModelTest, BonusTracksPastTheLastTrackAreNoBonusSection)
{
    // BONUSTRACKS after the last track names no track: no bonus rows, and the count keeps every track.
    auto& vm = makeModel();
    player.insertDisc(plainDisc(3, 3), false);
    player.setBonusTracksDisabled(true);
    EXPECT_EQ(vm.trackCount(), 3);
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 3");
    for (const auto& row : vm.trackRowDataList()) {
        EXPECT_FALSE(row.isBonus) << row.index;
    }
    EXPECT_EQ(vm.mainTimecode(), at44100(3 * 44100));
}

TEST_F(ViewModelTest, TimeDisplayCommands)
{
    auto& vm = makeModel();
    // Without a disc, and while stopped, nothing happens.
    vm.cycleTimeDisplayMode();
    vm.toggleCountdown();
    vm.toggleDiscTrackScope();
    player.insertDisc(threeTrackDisc(), false);
    counts.take();
    vm.cycleTimeDisplayMode();
    vm.toggleCountdown();
    vm.toggleDiscTrackScope();
    EXPECT_EQ(counts.take(), Counts{});
    EXPECT_EQ(vm.timeDisplayMode(), Mode::trackElapsed);

    player.playTrack(1, 2, true); // paused at 4 s, one second into track 2
    counts.take();
    struct Step {
        void (PlayerViewModel::*command)();
        Mode mode;
        int64_t shown;
    };
    const std::vector<Step> steps = {
        {&PlayerViewModel::cycleTimeDisplayMode, Mode::trackCountdown, 44100 - 66150},
        {&PlayerViewModel::cycleTimeDisplayMode, Mode::discElapsed, 176400 - 44100},
        {&PlayerViewModel::cycleTimeDisplayMode, Mode::discCountdown, 176400 - discLength},
        {&PlayerViewModel::cycleTimeDisplayMode, Mode::trackElapsed, 44100},
        {&PlayerViewModel::toggleCountdown, Mode::trackCountdown, 44100 - 66150},
        {&PlayerViewModel::toggleCountdown, Mode::trackElapsed, 44100},
        {&PlayerViewModel::toggleDiscTrackScope, Mode::discElapsed, 176400 - 44100},
        {&PlayerViewModel::toggleCountdown, Mode::discCountdown, 176400 - discLength},
        {&PlayerViewModel::toggleDiscTrackScope, Mode::trackCountdown, 44100 - 66150},
        {&PlayerViewModel::toggleDiscTrackScope, Mode::discCountdown, 176400 - discLength},
        {&PlayerViewModel::toggleCountdown, Mode::discElapsed, 176400 - 44100},
        {&PlayerViewModel::toggleDiscTrackScope, Mode::trackElapsed, 44100},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        (vm.*steps[i].command)();
        EXPECT_EQ(counts.take(), (Counts{{"timeDisplayMode", 1}, {"mainTimecode", 1}})) << i;
        EXPECT_EQ(vm.timeDisplayMode(), steps[i].mode) << i;
        EXPECT_EQ(vm.mainTimecode(), at44100(steps[i].shown)) << i;
    }

    // A change of disc returns to track elapsed.
    vm.toggleDiscTrackScope();
    player.insertDisc(threeTrackDisc(), false);
    EXPECT_EQ(vm.timeDisplayMode(), Mode::trackElapsed);
}

TEST_F(ViewModelTest, MirroredPlayerValues)
{
    auto& vm = makeModel();
    player.insertDisc(threeTrackDisc(), false);
    counts.take();

    // The enable flags: stored, passed on every time, notified only on a change.
    player.setAmplifierEnabled(true);
    vm.setAmplifierEnabled(false);
    EXPECT_EQ(counts.take(), Counts{});
    EXPECT_FALSE(player.amplifierEnabled());
    vm.setAmplifierEnabled(true);
    EXPECT_EQ(counts.take(), (Counts{{"amplifierEnabled", 1}}));
    EXPECT_TRUE(player.amplifierEnabled());

    player.setVolume(0.25f);
    EXPECT_EQ(vm.volume(), 0.25f);
    EXPECT_EQ(counts.take(), (Counts{{"volume", 1}}));
    // Switching the amplifier off returns the volume to 1.
    vm.setAmplifierEnabled(false);
    EXPECT_EQ(vm.volume(), 1.0f);
    EXPECT_EQ(counts.take(), (Counts{{"amplifierEnabled", 1}, {"volume", 1}}));

    vm.setRateControlsEnabled(true);
    player.setPlaybackRate(1.5f);
    EXPECT_EQ(vm.playbackRate(), 1.5f);
    EXPECT_EQ(counts.take(), (Counts{{"rateControlsEnabled", 1}, {"playbackRate", 1}}));
    vm.setRateControlsEnabled(false);
    EXPECT_EQ(vm.playbackRate(), 1.0f);
    EXPECT_EQ(counts.take(), (Counts{{"rateControlsEnabled", 1}, {"playbackRate", 1}}));

    player.setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
    EXPECT_EQ(counts.take(), (Counts{{"repeatMode", 1}}));

    // Levels are kept as reported (the meters light their cells themselves); an unchanged level notifies nobody.
    player.onAudioLevelChanged(0.35, 0.05);
    player.onAudioLevelChanged(0.35, 0.1);
    EXPECT_EQ(vm.leftChannelAudioLevel(), 0.35);
    EXPECT_EQ(vm.rightChannelAudioLevel(), 0.1);
    EXPECT_EQ(counts.take(), (Counts{{"leftChannelAudioLevel", 1}, {"rightChannelAudioLevel", 2}}));

    // Buffering: the level by value, the timecode moved in place at its own rate.
    player.onBufferingLevelChanged(0.5, Timecode(22050, 22050));
    EXPECT_EQ(vm.bufferingLevel(), 0.5);
    EXPECT_EQ(vm.bufferingTimecode(), at44100(22050));
    EXPECT_EQ(counts.take(), (Counts{{"bufferingLevel", 1}, {"bufferingTimecode", 1}}));
    player.onBufferingLevelChanged(0.5, Timecode(22050, 22050));
    EXPECT_EQ(counts.take(), (Counts{{"bufferingTimecode", 1}}));

    // A wait for a file: kept as reported, notified on a change only, and over with the disc.
    const AudioBufferEngine::ReadStall stall{"a.wav", std::chrono::system_clock::time_point(std::chrono::hours(1))};
    player.onReadStalled(stall);
    player.onReadStalled(stall);
    EXPECT_EQ(vm.readStall(), stall);
    EXPECT_EQ(counts.take(), (Counts{{"readStall", 1}}));
    player.onReadStalled(std::nullopt);
    EXPECT_EQ(vm.readStall(), std::nullopt);
    EXPECT_EQ(counts.take(), (Counts{{"readStall", 1}}));
    player.onReadStalled(stall);
    counts.take();
    player.eject();
    EXPECT_EQ(vm.readStall(), std::nullopt);
    EXPECT_EQ(counts.take()["readStall"], 1);
}

TEST_F(ViewModelTest, LevelsOfRealPlayback)
{
    auto& vm = makeModel();
    // Peaks 0.8 and 0.33 at volume 0.5: the player reports about 0.4 and 0.165, kept as they are.
    auto wave = writeConstantWave(folder, "levels.wav", 44100, {26214, -10813});
    player.insertDisc(assembleDisc({{wave, 44100}}, {{0, 0, 1}}), false);
    vm.setAmplifierEnabled(true);
    player.setVolume(0.5f);
    player.play();
    ASSERT_TRUE(harness.renderUntil([&] { return vm.leftChannelAudioLevel() > 0; }, 4410));
    EXPECT_EQ(vm.leftChannelAudioLevel(), player.audioLevel().left);
    EXPECT_EQ(vm.rightChannelAudioLevel(), player.audioLevel().right);
    EXPECT_NEAR(vm.leftChannelAudioLevel(), 0.4, 1e-4);
    EXPECT_NEAR(vm.rightChannelAudioLevel(), 0.165, 1e-4);
    // The read-ahead reports its level and length.
    EXPECT_GT(vm.bufferingLevel(), 0);
    EXPECT_GT(vm.bufferingTimecode()->position(), 0);
}

// MARK: - Stored playback settings

namespace {

struct StoredCase {
    const char* name;
    std::string file;
    AudioDiscPlayer::RepeatMode repeat;
    BufferReserve reserve;
    AudioBlock block;
    bool bonusDisabled;
};

} // namespace

TEST_F(ViewModelTest, StoredSettingsFromTheSettingsFile)
{
    using Repeat = AudioDiscPlayer::RepeatMode;
    const std::vector<StoredCase> cases = {
        {"nothing stored", "", Repeat::none, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond, false},
        {"every value",
         "[General]\nRepeatMode=Current Track\nBufferReserve=2:00\nTimeGranularity=75\nDisableBonusTracks=true\n",
         Repeat::track, BufferReserve::twoMinutes, AudioBlock::seventyFivePerSecond, true},
        {"the other values",
         "[General]\nRepeatMode=Entire Disc\nBufferReserve=5:00\nTimeGranularity=5\nDisableBonusTracks=false\n",
         Repeat::disc, BufferReserve::fiveMinutes, AudioBlock::fivePerSecond, false},
        {"unknown raw values",
         "[General]\nRepeatMode=none\nBufferReserve=0:45\nTimeGranularity=30\nDisableBonusTracks=maybe\n",
         Repeat::none, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond, false},
        {"wrong types",
         "[General]\nRepeatMode=None, Entire Disc\nBufferReserve=@ByteArray(2:00)\nTimeGranularity=50.0\n"
         "DisableBonusTracks=1, 2\n",
         Repeat::none, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond, false},
        {"numbers out of range",
         "[General]\nTimeGranularity=4294967371\nBufferReserve=\"0:30\"\n", Repeat::none, BufferReserve::thirtySeconds,
         AudioBlock::twentyFivePerSecond, false},
        {"not a settings file", "\x01\x02garbage\xff\n[", Repeat::none, BufferReserve::fifteenSeconds,
         AudioBlock::twentyFivePerSecond, false},
    };
    for (const auto& row : cases) {
        writeSettingsFile(row.file);
        // Values of a previous model are overwritten by every push.
        player.setRepeatMode(AudioDiscPlayer::RepeatMode::track);
        player.setBonusTracksDisabled(true);
        auto& vm = makeModel();
        EXPECT_EQ(player.repeatMode(), row.repeat) << row.name;
        EXPECT_EQ(player.bufferReserve(), row.reserve) << row.name;
        EXPECT_EQ(player.block(), row.block) << row.name;
        EXPECT_EQ(player.bonusTracksDisabled(), row.bonusDisabled) << row.name;
        // The player reports the pushed repeat mode and bonus flag back.
        EXPECT_EQ(vm.repeatMode(), row.repeat) << row.name;
        EXPECT_EQ(vm.bonusTracksDisabled(), row.bonusDisabled) << row.name;
        model.reset();
    }
}

TEST_F(ViewModelTest, StoredSettingsRoundTripThroughQSettings)
{
    {
        QSettings settings("Plivon", "Plivon");
        settings.setValue("RepeatMode", "Entire Disc");
        settings.setValue("BufferReserve", "1:00");
        settings.setValue("TimeGranularity", 50);
        settings.setValue("DisableBonusTracks", true);
    }
    makeModel();
    EXPECT_EQ(player.repeatMode(), AudioDiscPlayer::RepeatMode::disc);
    EXPECT_EQ(player.bufferReserve(), BufferReserve::oneMinute);
    EXPECT_EQ(player.block(), AudioBlock::fiftyPerSecond);
    EXPECT_TRUE(player.bonusTracksDisabled());
    model.reset();

    // Typed values of the wrong kind fall back silently.
    {
        QSettings settings("Plivon", "Plivon");
        settings.setValue("RepeatMode", 2);
        settings.setValue("BufferReserve", QStringList{"1:00", "2:00"});
        settings.setValue("TimeGranularity", true);
        settings.setValue("DisableBonusTracks", 1.0);
    }
    makeModel();
    EXPECT_EQ(player.repeatMode(), AudioDiscPlayer::RepeatMode::none);
    EXPECT_EQ(player.bufferReserve(), BufferReserve::fifteenSeconds);
    EXPECT_EQ(player.block(), AudioBlock::twentyFivePerSecond);
    EXPECT_FALSE(player.bonusTracksDisabled());

    // The reserve and block take effect at the next insertion: the buffering total shows the stored reserve.
    model.reset();
    QSettings("Plivon", "Plivon").setValue("BufferReserve", "0:30");
    auto& vm = makeModel();
    player.insertDisc(threeTrackDisc(), false);
    EXPECT_EQ(vm.bufferingTotalTimecode(), at44100(30 * 44100));
}

TEST_F(ViewModelTest, StoredSettingsWrittenLaterReachThePlayerThroughTheStoreAlone)
{
    using Repeat = AudioDiscPlayer::RepeatMode;
    Plivon::SettingsStore& store = PlivonTest::settingsStore();
    auto& vm = makeModel();
    player.insertDisc(threeTrackDisc(2), false);
    player.play();
    counts.take();

    // The repeat mode and the bonus flag act at once, on the loaded disc.
    store.setRepeatMode(Repeat::disc);
    EXPECT_EQ(player.repeatMode(), Repeat::disc);
    EXPECT_EQ(vm.repeatMode(), Repeat::disc);
    EXPECT_EQ(counts.take(), (Counts{{"repeatMode", 1}}));
    store.setDisableBonusTracks(true);
    EXPECT_TRUE(player.bonusTracksDisabled());
    EXPECT_TRUE(vm.bonusTracksDisabled());
    EXPECT_EQ(counts.take(), (Counts{{"bonusTracksDisabled", 1}}));

    // A mode set from a menu since is the player's until the stored value changes again.
    vm.setRepeatMode(Repeat::track);
    store.setRepeatMode(Repeat::disc);
    EXPECT_EQ(player.repeatMode(), Repeat::track);
    store.setRepeatMode(Repeat::none);
    EXPECT_EQ(player.repeatMode(), Repeat::none);
    counts.take();

    // The reserve and granularity wait for applyBuffering, which inserts the playing disc again.
    store.setBufferReserve(BufferReserve::twoMinutes);
    store.setTimeGranularity(AudioBlock::seventyFivePerSecond);
    EXPECT_EQ(player.bufferReserve(), BufferReserve::fifteenSeconds);
    EXPECT_EQ(player.block(), AudioBlock::twentyFivePerSecond);
    EXPECT_EQ(counts.take(), Counts{});
    bool reinserted = false;
    vm.applyBuffering([&](std::exception_ptr error) { reinserted = !error; });
    ASSERT_TRUE(harness.pumpUntil([&] { return reinserted; }));
    EXPECT_EQ(player.bufferReserve(), BufferReserve::twoMinutes);
    EXPECT_EQ(player.block(), AudioBlock::seventyFivePerSecond);
    EXPECT_EQ(vm.bufferReserve(), BufferReserve::twoMinutes);
    EXPECT_EQ(vm.bufferingTotalTimecode(), at44100(120 * 44100));
    EXPECT_EQ(player.state(), State::playing);
    const Counts applied = counts.take();
    EXPECT_EQ(applied.at("bufferReserve"), 1);
    EXPECT_EQ(applied.at("block"), 1);
}

TEST_F(ViewModelTest, ApplyingTheBufferingKeepsPlayingAFolderDiscWhoseFolderWasMoved)
{
    auto& vm = makeModel();
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
        writeWave(folder, std::string("Album/") + name, 22050, 44100, false);
    }
    auto disc = std::make_shared<const AudioDisc>(
        AudioDiscFromFolder::build(Url::fileURL((folder / "Album").string(), true)));
    vm.insertDisc(disc, false);
    vm.playPause();
    harness.pump();
    ASSERT_TRUE(harness.renderUntil([&] { return player.currentCueIndex() == 1; }, 44100));
    std::filesystem::rename(folder / "Album", folder / "Moved");

    PlivonTest::settingsStore().setBufferReserve(BufferReserve::twoMinutes);
    std::optional<std::exception_ptr> done;
    vm.applyBuffering([&](std::exception_ptr error) { done = error; });
    ASSERT_TRUE(harness.pumpUntil([&] { return done.has_value(); }));
    EXPECT_EQ(*done, nullptr);
    EXPECT_EQ(vm.loadedDiscID(), disc->id());
    EXPECT_EQ(vm.state(), State::playing);
    harness.pump();
    EXPECT_TRUE(harness.renderUntil([&] { return player.currentCueIndex() == 2; }, 44100));
    EXPECT_EQ(vm.state(), State::playing);
}

TEST(ViewModelApply, ApplyingTheBufferingGoesOnFromTheFrameAfterTheLastOneHeard)
{
    // Through a device that records what it plays, clocked as a sound card: the audio after Apply goes on from the
    // frame after the last one heard, playing or paused, with nothing heard twice and nothing left out. The position
    // reports come a buffer or more behind what is heard, so going on from the position repeated some.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        clearSettings();
        TempDir folder;
        constexpr int64_t rate = 44100;
        constexpr int64_t frames = 20 * rate;
        const auto disc =
            makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}, {10 * rate, 1, 1}});
        auto main = std::make_shared<ManualMainExecutor>();
        auto device = std::make_shared<RecordingAudioDevice>(static_cast<size_t>(frames));
        auto player = AudioDiscPlayer::make({.mainExecutor = main, .audioDevice = device});
        PlayerViewModel vm(*player, PlivonTest::settingsStore());
        // Lets the player's events in until `done` holds (at most 20 s).
        const auto pumpUntil = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                main->runUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return done();
        };
        vm.insertDisc(disc, false);
        vm.playPause();
        ASSERT_TRUE(pumpUntil([&] { return player->absolutePosition() > rate / 2; }));
        if (paused) {
            vm.togglePause();
            const size_t recorded = device->recordedFrames();
            ASSERT_TRUE(pumpUntil([&] { return device->recordedFrames() > recorded + rate / 10; }));
        }

        PlivonTest::settingsStore().setTimeGranularity(AudioBlock::seventyFivePerSecond);
        PlivonTest::settingsStore().setBufferReserve(BufferReserve::thirtySeconds);
        bool reinserted = false;
        vm.applyBuffering([&](std::exception_ptr error) { reinserted = !error; });
        ASSERT_EQ(player->block(), AudioBlock::seventyFivePerSecond);
        ASSERT_TRUE(pumpUntil([&] { return reinserted; }));
        ASSERT_EQ(vm.state(), paused ? State::paused : State::playing);
        if (paused) {
            vm.togglePause();
        }
        const size_t applied = device->recordedFrames();
        ASSERT_TRUE(pumpUntil([&] { return device->recordedFrames() > applied + rate / 2; }));
        player->eject();

        const auto runs = runsOf(indexedFrames(device->recording()));
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().first, 0);
        for (size_t i = 1; i < runs.size(); ++i) {
            const int64_t after = runs[i - 1].second;
            ADD_FAILURE() << (runs[i].first <= after ? "heard twice: " + std::to_string(after - runs[i].first + 1)
                                                     : "left out: " + std::to_string(runs[i].first - after - 1))
                          << " frames, from frame " << runs[i].first;
        }
    }
    clearSettings();
}
