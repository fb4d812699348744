/*
 * Tests AudioDiscPlayer through a PlayerHarness that owns the player, a virtual output device and
 * manually pumped queues, recording player callbacks as text events while log lines are captured.
 * Most tests insert a disc that makeDisc builds from generated wave files and a cue list, then
 * render or pump, then compare the recorded events and log lines in exact order. Several tests
 * leave reports posted but not yet run on the main executor, to check that a later command wins
 * over a stale report. The last tests use a real loop executor with the null device, and the
 * process-wide shared player, which accepts its configuration only once per process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/PlaybackTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using State = AudioDiscPlayer::State;
using Strings = std::vector<std::string>;

namespace {

// Track 1 from 0; track 2 with a pregap (INDEX 00 at 1 s, INDEX 01 at 1.5 s); track 3 from 2.5 s with INDEX 02 at
// 3 s; 4 s in all.
const std::vector<CueAt> threeTracks = {{0, 0, 1}, {44100, 1, 0}, {66150, 1, 1}, {110250, 2, 1}, {132300, 2, 2}};
// Each cue entry gives a frame, a zero-based track and an INDEX number. At 44100 frames a second,
// 176400 frames is the 4 s end, so the last track runs from 2.5 s to 4 s.
constexpr int64_t threeTracksLength = 176400;

/// The recorded events without buffering levels, which depend on how far the engine has read.
Strings withoutBuffering(const Strings& events)
{
    // rfind(prefix, 0) searches only from position 0, so it returns 0 exactly when the line starts
    // with the prefix; matching lines are dropped and the rest keep their order.
    Strings kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [](const std::string& line) { return line.rfind("buffering", 0) != 0; });
    return kept;
}

// Keeps only the events that start with prefix, such as each "level" event, in recorded order; an
// empty prefix keeps every line.
Strings only(const Strings& events, const std::string& prefix)
{
    Strings kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return kept;
}

// Each test gets a fresh temporary folder and harness. player is declared after harness, so
// harness is constructed first and the reference binds to the player it owns; putting player first
// would bind it before harness exists.
struct PlayerTest : testing::Test {
    TempDir folder;
    PlayerHarness harness;
    AudioDiscPlayer& player = *harness.player;

    std::shared_ptr<const AudioDisc> threeTrackDisc()
    {
        // The wave holds exactly threeTracksLength frames, so the file ends at the 4 s that the
        // cues assume.
        auto wave = writeWave(folder, "three.wav", threeTracksLength);
        return makeDisc({{wave, threeTracksLength}}, threeTracks);
    }
};

} // namespace

// A player with no disc starts stopped, at full volume and rate, with a fifteen-second reserve at
// fifty blocks a second, every toggle off and zeroed meters.
TEST_F(PlayerTest, FreshPlayer)
{
    EXPECT_EQ(player.state(), State::stopped);
    EXPECT_FALSE(player.disc());
    EXPECT_TRUE(player.sequence().empty());
    EXPECT_EQ(player.absolutePosition(), 0);
    EXPECT_EQ(player.volumeBeforeMute(), 1.0f);
    EXPECT_EQ(player.volume(), 1.0f);
    EXPECT_EQ(player.playbackRate(), 1.0f);
    EXPECT_EQ(player.bufferReserve(), BufferReserve::fifteenSeconds);
    EXPECT_EQ(player.block(), AudioBlock::fiftyPerSecond);
    EXPECT_FALSE(player.shuffle() || player.bonusTracksDisabled() || player.rateControlsEnabled() ||
                 player.amplifierEnabled() || player.isSliding());
    EXPECT_EQ(player.repeatMode(), AudioDiscPlayer::RepeatMode::none);
    EXPECT_EQ(player.error(), AudioDiscPlayerError::noError);
    EXPECT_EQ(player.currentCueIndex(), 0);
    EXPECT_FALSE(player.nextCueIndex());
    EXPECT_EQ(player.audioLevel(), (AudioDiscPlayer::AudioLevel{0, 0}));
    EXPECT_EQ(player.previousTrackThreshold(), 0);
}

TEST_F(PlayerTest, TransportWithoutADisc)
{
    harness.record();
    ScopedLogCapture log;
    // Without a disc each transport command does nothing: there are no callbacks and no log lines,
    // and slideToFrame reports false.
    player.play();
    player.togglePause();
    player.nextTrack();
    player.previousTrack();
    player.toggleShuffle();
    player.increasePlaybackRate(5);
    EXPECT_FALSE(player.slideToFrame(1000, true));
    player.endSliding();
    EXPECT_TRUE(harness.takeEvents().empty());
    EXPECT_TRUE(log.lines("AudioDiscPlayer").empty());

    // Stop is the exception. It still reports a cleared position and cue with the discEjection
    // trigger, and it logs its line even though nothing was playing.
    player.stop();
    EXPECT_EQ(harness.takeEvents(), (Strings{"position none discEjection", "cue none discEjection"}));
    EXPECT_EQ(log.lines("AudioDiscPlayer"), Strings{"Playback stopped."});
    EXPECT_EQ(player.state(), State::stopped);
}

TEST_F(PlayerTest, InsertionCallbacksInOrder)
{
    // A first track with a pregap: the position after insertion is its INDEX 01, not frame 0.
    auto wave = writeWave(folder, "pregap.wav", 88200);
    auto disc = makeDisc({{wave, 88200}}, {{0, 0, 0}, {22050, 0, 1}, {44100, 1, 1}});
    harness.record();
    ScopedLogCapture log;
    // Callbacks arrive in the order sequence, position, cue, inserted. The timecode is 22050
    // frames written as minutes:seconds:frames at 75 frames a second: 0.5 s is 37.5 frames, shown
    // as 37.
    player.insertDisc(disc, false);
    EXPECT_EQ(harness.takeEvents(),
              (Strings{"sequence", "position 22050 discInsertion", "cue 1 discInsertion", "inserted"}));
    EXPECT_EQ(log.lines("AudioDiscPlayer"),
              Strings{"New Position: 00:00:37 - Set by 'Disc Insertion' - Cue Reached: Track 01, subdivision: 01, key "
                      "timecode: 00:00:37"});
    EXPECT_EQ(player.state(), State::stopped);
    EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1}));
    EXPECT_EQ(player.absolutePosition(), 22050);

    // Another disc while the first plays, with autoplay.
    player.setAmplifierEnabled(true);
    player.play();
    harness.pump();
    harness.render(2205);
    harness.takeEvents();
    auto second = threeTrackDisc();
    log.sink().clear();
    // Replacing a playing disc with autoplay first stops it, which reports the state and the
    // level. It then inserts with the same callbacks as before, then starts playing and seeks to
    // frame 0.
    player.insertDisc(second, true);
    EXPECT_EQ(withoutBuffering(harness.takeEvents()),
              (Strings{"state stopped", "level 0 0", "sequence", "position 0 discInsertion", "cue 0 discInsertion",
                       "inserted", "state playing", "position 0 seeking"}));
    auto lines = log.lines("AudioDiscPlayer");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Playback started.");
    EXPECT_FALSE(player.shuffle());
    EXPECT_EQ(player.sequence(), (std::vector<int>{0, 1, 2}));
}

TEST_F(PlayerTest, EjectionWhilePaused)
{
    player.insertDisc(threeTrackDisc(), true);
    // Ejecting from paused reports stopped first, then the cleared sequence, position and cue, and
    // ejected last. The engine also stops and the buffer engine becomes unconfigured.
    player.togglePause();
    harness.record();
    ScopedLogCapture log;
    player.eject();
    EXPECT_EQ(withoutBuffering(harness.takeEvents()), (Strings{"state stopped", "sequence", "position none discEjection",
                                                               "cue none discEjection", "ejected"}));
    EXPECT_TRUE(log.lines("AudioDiscPlayer").empty()); // no position line on ejection
    EXPECT_FALSE(player.disc());
    EXPECT_TRUE(player.sequence().empty());
    EXPECT_FALSE(player.audioEngine()->isRunning());
    EXPECT_FALSE(player.bufferEngine().snapshot().isConfigured);
}

TEST_F(PlayerTest, EngineStartFailureLeavesTheDiscInsertedAndPlayIsSafe)
{
    // The device refuses to start, so an insertion with autoplay throws after the disc is already
    // in place, with the state still stopped.
    harness.device->setFailure("no output device");
    harness.record();
    auto disc = threeTrackDisc();
    EXPECT_THROW(player.insertDisc(disc, true), AudioEngineError);
    EXPECT_EQ(harness.takeEvents(),
              (Strings{"sequence", "position 0 discInsertion", "inserted"})); // cue 0 was already current
    EXPECT_EQ(player.disc(), disc);
    EXPECT_EQ(player.state(), State::stopped);
    EXPECT_FALSE(player.bufferEngine().snapshot().isConfigured);

    // Play on a disc whose engine never started still changes the state to playing, and the output
    // renders only silence instead of failing.
    player.play();
    harness.pump();
    EXPECT_EQ(player.state(), State::playing);
    auto rendered = harness.device->render(512);
    EXPECT_TRUE(std::all_of(rendered.begin(), rendered.end(), [](float sample) { return sample == 0.0f; }));

    // Recovery: with a device again, the same disc inserts and plays.
    harness.device->setFailure(std::nullopt);
    // Once the failure is cleared, the same disc can be inserted again, and renderUntil must see
    // the position pass 0 within its limit of 44100.
    player.insertDisc(disc, true);
    EXPECT_TRUE(harness.renderUntil([&] { return player.absolutePosition() > 0; }, 44100));
}

TEST_F(PlayerTest, RateRequestsWriteTheirLinesAndCallBack)
{
    player.insertDisc(threeTrackDisc(), false);
    harness.record();
    ScopedLogCapture log;
    struct Row {
        float requested;
        Strings lines;
        Strings events;
    };
    // Each row holds a request, the log lines it writes and the callbacks it fires. Values out of
    // range are clamped to 0.25 or 3 with two lines. A request equal to the current rate, like the
    // second 0.25, does nothing. A clamped 5.0 still fires even though the rate is already 3.
    const Row rows[] = {
        {0.1f,
         {"0.1 is a value too low for playback rate. It must be between 0.25 and 3.0.", "New playback rate: 0.25"},
         {"rate 0.25"}},
        {0.25f, {}, {}},
        {3.0f, {"New playback rate: 3.00"}, {"rate 3"}},
        {5.0f,
         {"5.0 is a value too high for playback rate. It must between 0.25 and 3.0.", "New playback rate: 3.00"},
         {"rate 3"}},
        {AudioDiscPlayer::PlaybackRatePreset(AudioDiscPlayer::PlaybackRatePreset::v33as45).rate(),
         {"New playback rate: 1.35"},
         {"rate 1.35"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.requested);
        log.sink().clear();
        player.setPlaybackRate(row.requested);
        EXPECT_EQ(log.lines("AudioDiscPlayer"), row.lines);
        EXPECT_EQ(harness.takeEvents(), row.events);
    }
    // After the last row the engine's varispeed holds the same rate as the player, 1.35.
    EXPECT_EQ(harness.player->audioEngine()->varispeed()->rate(), player.playbackRate());

    // Steps of hundredths, clamped to 0...100.
    player.setPlaybackRate(1.0f);
    // Steps count hundredths: 1.0 plus 5 gives 1.05. A step of 500 is clamped to 100, so the rate
    // becomes 2.0. A negative step of -3 is clamped to 0, leaving 2.0.
    player.increasePlaybackRate(5);
    EXPECT_EQ(player.playbackRate(), 1.05f);
    player.setPlaybackRate(1.0f);
    player.increasePlaybackRate(500);
    EXPECT_EQ(player.playbackRate(), 2.0f);
    player.decreasePlaybackRate(-3);
    EXPECT_EQ(player.playbackRate(), 2.0f);

    // Switching the rate controls off returns to 1.0 once.
    player.setRateControlsEnabled(true);
    player.setPlaybackRate(1.35f);
    harness.takeEvents();
    // Disabling the controls resets the rate to 1 with one event. Disabling them again, or
    // resetting while the rate is already 1, fires nothing.
    player.setRateControlsEnabled(false);
    EXPECT_EQ(harness.takeEvents(), Strings{"rate 1"});
    player.setRateControlsEnabled(false);
    EXPECT_TRUE(harness.takeEvents().empty());
    player.resetPlaybackRate();
    EXPECT_TRUE(harness.takeEvents().empty());
}

TEST_F(PlayerTest, VolumeMuteAndAmplifier)
{
    harness.record();
    ScopedLogCapture log;
    // Amplifier off: only 1.0 is accepted, mute does nothing.
    player.setVolume(0.5f);
    player.toggleMute();
    EXPECT_TRUE(harness.takeEvents().empty());
    EXPECT_EQ(player.volume(), 1.0f);

    player.setAmplifierEnabled(true);
    player.toggleMute();
    player.toggleMute();
    EXPECT_EQ(harness.takeEvents(), (Strings{"volume 0", "volume 1"})); // fresh: back to 1.0

    // volumeBeforeMute is what unmuting restores. From 0.6, muting gives 0 and unmuting gives 0.6
    // again.
    player.setVolume(0.6f);
    player.toggleMute();
    EXPECT_EQ(player.volume(), 0.0f);
    player.toggleMute();
    EXPECT_EQ(player.volume(), 0.6f);
    harness.takeEvents();

    log.sink().clear();
    // A NaN volume is dropped without an event or a log line.
    player.setVolume(std::nanf(""));
    EXPECT_TRUE(harness.takeEvents().empty());
    EXPECT_TRUE(log.lines("AudioDiscPlayer").empty());

    player.setVolume(1.0f);
    harness.takeEvents();
    log.sink().clear();
    // Raising the volume past 1.0 logs the limit and still reports volume 1, even though the
    // volume was already 1.
    player.increaseVolume();
    EXPECT_EQ(log.lines("AudioDiscPlayer"), (Strings{"Playback volume can't be above 1.0.", "New volume value: 1.00"}));
    EXPECT_EQ(harness.takeEvents(), Strings{"volume 1"});

    player.setVolume(0.4f);
    harness.takeEvents();
    // Turning the amplifier off forces volume 1 on both the player and its engine, whatever was
    // set before.
    player.setAmplifierEnabled(false);
    EXPECT_EQ(harness.takeEvents(), Strings{"volume 1"});
    EXPECT_EQ(player.audioEngine()->volume(), 1.0f);
}

TEST_F(PlayerTest, LevelsOfPlayedBuffers)
{
    // Peaks 0.8 and 0.33 (as 16-bit samples) at volume 0.5.
    auto wave = writeConstantWave(folder, "levels.wav", 44100, {26214, -10813});
    // 26214 and -10813 divided by 32768 give about 0.8 and 0.33. The meter reads peak times
    // volume, so 0.8×0.5=0.4 and 0.33×0.5=0.165.
    player.insertDisc(makeDisc({{wave, 44100}}, {{0, 0, 1}}), false);
    player.setAmplifierEnabled(true);
    player.setVolume(0.5f);
    harness.record();
    player.play();
    ASSERT_TRUE(harness.renderUntil([&] { return player.absolutePosition() > 0; }, 4410));
    auto levels = only(harness.takeEvents(), "level");
    // Exactly one level event is expected before the position first passes 0.
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(player.audioLevel().left, 0.4, 1e-4);
    EXPECT_NEAR(player.audioLevel().right, 0.165, 1e-4);
    // The discrete level keeps 0.4 but lowers 0.165 to 0.15.
    EXPECT_EQ(player.discreteAudioLevel(), (AudioDiscPlayer::AudioLevel{0.4, 0.15}));

    // Pausing with the amplifier on zeroes the meters; stopping always does.
    player.togglePause();
    EXPECT_EQ(only(harness.takeEvents(), "level"), Strings{"level 0 0"});
    EXPECT_EQ(player.audioLevel(), (AudioDiscPlayer::AudioLevel{0, 0}));
}

TEST_F(PlayerTest, MonoBuffersGiveEqualLevelsAndTheAmplifierOffIgnoresBuffers)
{
    // 16384 is half of 32768, so the single channel peaks at 0.5 and both meters show that value.
    auto wave = writeConstantWave(folder, "mono.wav", 44100, {16384});
    player.insertDisc(makeDisc({{wave, 44100}}, {{0, 0, 1}}, 44100, std::nullopt, 0, 1), false);
    player.play();
    ASSERT_TRUE(harness.renderUntil([&] { return player.absolutePosition() > 0; }, 4410));
    EXPECT_EQ(player.audioLevel(), (AudioDiscPlayer::AudioLevel{0, 0})); // amplifier off: not measured

    player.setAmplifierEnabled(true);
    // Levels are measured only for buffers played after the amplifier is on, so playback must move
    // past before for the meters to fill.
    int64_t before = player.absolutePosition();
    ASSERT_TRUE(harness.renderUntil([&] { return player.absolutePosition() > before; }, 4410));
    EXPECT_EQ(player.audioLevel(), (AudioDiscPlayer::AudioLevel{0.5, 0.5}));
}

TEST_F(PlayerTest, StopCannotBeUndoneByEventsOfBeforeIt)
{
    // Under repeat disc, a stale report of the disc's end would restart playback after Stop.
    player.insertDisc(threeTrackDisc(), false);
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
    // Playback starts 3×882 frames before the end. 882 frames is a fiftieth of a second, the
    // default block, so three blocks remain and rendering them reaches the disc's end.
    player.playFromFrame(threeTracksLength - 3 * 882, false, false);
    harness.pump();
    harness.device->render(3 * 882);
    player.audioEngine()->waitForCompletions();
    // The consumed buffers' events are posted but not yet run on the main thread.
    harness.ioQueue->runUntilIdle();
    harness.schedulingQueue->runUntilIdle();
    ASSERT_GT(harness.main->pendingCount(), 0u);
    // Stop runs before the stale reports. Pumping those reports afterwards must fire nothing and
    // must leave the position at 0, where Stop put it.
    player.stop();
    harness.record();
    harness.pump();
    EXPECT_TRUE(withoutBuffering(harness.takeEvents()).empty());
    EXPECT_EQ(player.state(), State::stopped);
    EXPECT_EQ(player.absolutePosition(), 0);
}

TEST_F(PlayerTest, EventsOfAnEjectedOrReplacedDiscAreDropped)
{
    player.insertDisc(threeTrackDisc(), true);
    harness.pump();
    // 4410 frames, a tenth of a second, is rendered so that completion events exist. Only the
    // scheduling queue is drained before the ejection, so the pending main-thread events then run
    // with no disc.
    harness.device->render(4410);
    player.audioEngine()->waitForCompletions();
    harness.schedulingQueue->runUntilIdle();
    ASSERT_GT(harness.main->pendingCount(), 0u);
    player.eject();
    harness.record();
    harness.pump();
    EXPECT_TRUE(harness.takeEvents().empty());
    EXPECT_EQ(player.absolutePosition(), 0);
}

TEST_F(PlayerTest, WhereTheOutputStoppedIsDroppedWhenACommandMovesPlaybackFirst)
{
    // silenceAtHeardFrame's answer comes from the output's notifier, posted to the main thread. A command that moves
    // playback before it runs there wins, and the answer is never applied after it (Apply would go back to where
    // the output stopped before the command). The virtual device knows where it stopped at once: the answer waits
    // on the main thread while the command runs.
    const auto other = makeDisc({{writeWave(folder, "other.wav", 44100), 44100}}, {{0, 0, 1}});
    // told says whether the answer should reach the callback. Only the commands that move nothing
    // let it through.
    struct Case {
        const char* command;
        std::function<void()> run;
        bool told;
    };
    const std::vector<Case> cases{
        {"none", [] {}, true},
        {"the volume, which moves nothing", [&] { player.setVolume(0.5f); }, true},
        {"pause", [&] { player.togglePause(); }, false},
        {"stop", [&] { player.stop(); }, false},
        {"a seek", [&] { player.playFromFrame(2 * 44100, false, false); }, false},
        {"a slide", [&] { player.slideToFrame(2 * 44100, false); }, false},
        {"another track", [&] { player.nextTrack(); }, false},
        {"eject", [&] { player.eject(); }, false},
        {"another disc", [&] { player.insertDisc(other, false); }, false},
    };
    const auto disc = threeTrackDisc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Reinserting with autoplay starts each case from a playing disc at frame 0, and then 0.3
        // s is rendered.
        player.insertDisc(disc, true);
        harness.render(4410 * 3);
        std::vector<int64_t> told;
        player.silenceAtHeardFrame([&](int64_t position) { told.push_back(position); });
        EXPECT_TRUE(player.awaitsHeardFrame());
        // heard is read before the answer runs, as the frame the answer should carry. value_or(-1)
        // makes a missing frame fail the comparison instead of throwing.
        const std::optional<int64_t> heard = player.audioEngine()->positionBeingHeard();
        // Waiting for a pending main-thread task makes sure the answer is already queued when the
        // command runs.
        ASSERT_TRUE(waitFor([&] { return harness.main->pendingCount() > 0; })) << "the output never answered";
        c.run();
        harness.pump();
        // Either way the wait is over: the answer was either delivered or dropped by the command.
        EXPECT_FALSE(player.awaitsHeardFrame());
        if (c.told) {
            EXPECT_EQ(told, std::vector<int64_t>{heard.value_or(-1)});
        } else {
            EXPECT_TRUE(told.empty()) << "applied after the command";
        }
    }

    // A second silence before the first answer arrives: only the second is told.
    player.insertDisc(disc, true);
    harness.render(4410);
    std::vector<std::string> told;
    player.silenceAtHeardFrame([&](int64_t) { told.push_back("first"); });
    player.silenceAtHeardFrame([&](int64_t) { told.push_back("second"); });
    EXPECT_TRUE(harness.pumpUntil([&] { return !player.awaitsHeardFrame(); }));
    EXPECT_EQ(told, std::vector<std::string>{"second"});
}

TEST_F(PlayerTest, InsertingFromACueSheetFile)
{
    writeWave(folder, "album.wav", 88200);
    // Two tracks share one 2 s file written with CRLF line ends, and track 2 has an INDEX 00
    // before its INDEX 01.
    auto sheet = folder.write("album.cue", "FILE \"album.wav\" WAVE\r\n"
                                          "  TRACK 01 AUDIO\r\n"
                                          "    INDEX 01 00:00:00\r\n"
                                          "  TRACK 02 AUDIO\r\n"
                                          "    INDEX 00 00:01:00\r\n"
                                          "    INDEX 01 00:01:37\r\n");
    harness.record();
    // Into the player it is called on, not the shared one.
    player.insertDiscFromURL(Url::fileURL(sheet.string()), true);
    ASSERT_TRUE(player.disc());
    EXPECT_EQ(player.disc()->tracks().size(), 2u);
    EXPECT_EQ(player.state(), State::playing);
    auto disc = player.disc();

    // A folder is read as a cue sheet and fails; so does a sheet whose audio file is missing. Either leaves the
    // loaded disc, the state and the position as they were.
    harness.takeEvents();
    EXPECT_THROW(player.insertDiscFromURL(Url::fileURL(folder.path().string(), true), false), LocalizedError);
    auto missing = folder.write("missing.cue", "FILE \"nowhere.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    EXPECT_THROW(player.insertDiscFromURL(Url::fileURL(missing.string()), false), AudioDiscError);
    EXPECT_EQ(player.disc(), disc);
    EXPECT_EQ(player.state(), State::playing);
    // The failed attempts fire no callbacks at all, so listeners see nothing of a disc that never
    // loaded.
    EXPECT_TRUE(harness.takeEvents().empty());
}

TEST_F(PlayerTest, ACueSheetsFilesAreOpenedOnceToBuildAndPlayItsDisc)
{
    writeWave(folder, "Album/1.wav", 44100);
    writeWave(folder, "Album/2.wav", 44100);
    auto sheet = folder.write("Album/album.cue", "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                 "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    // FolderWatch counts opens per file name from this point, so both building the disc from the
    // sheet and playing it are counted.
    FolderWatch watch(folder / "Album");
    player.insertDiscFromURL(Url::fileURL(sheet.string()), true);
    harness.pump();
    // Reaching cue 1 means reading the second file, yet each of the three files must have been
    // opened only once in all.
    EXPECT_TRUE(harness.renderUntil([&] { return player.currentCueIndex() == 1; }, 2 * 44100)); // into the second file
    EXPECT_EQ(watch.take().opened, (std::map<std::string, int>{{"1.wav", 1}, {"2.wav", 1}, {"album.cue", 1}}));
}

TEST_F(PlayerTest, AFolderDiscIsReadOnceOnItsWorkerAndNotOnTheMainThread)
{
    std::map<std::string, int> once;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = std::to_string(i) + ".wav";
        writeWave(folder, "Album/" + name, 4410);
        once[name] = 1;
    }
    FolderWatch watch(folder / "Album");
    std::optional<FolderWatch::Counts> onWorker;
    std::optional<FolderWatch::Counts> onMainThread;
    // initFromDirectory reads the folder away from the main thread and posts the result to
    // harness.main. The callback runs only when runPending is called below.
    AudioDisc::initFromDirectory(Url::fileURL((folder / "Album").string(), true), harness.main,
                                 [&](const AudioDisc::DirectoryResult& result) {
                                     // All the worker did came before it posted this.
                                     onWorker = watch.take();
                                     player.insertDisc(std::make_shared<const AudioDisc>(result.disc()), false);
                                     onMainThread = watch.take();
                                 });
    // The worker runs on its own, so the test waits for its post before running the main
    // executor's tasks.
    ASSERT_TRUE(waitFor([&] { return harness.main->pendingCount() > 0; }));
    harness.main->runPending();
    ASSERT_TRUE(onMainThread);
    EXPECT_EQ(onWorker->opened, once);
    EXPECT_EQ(onMainThread->totalOpened(), 0);
    EXPECT_EQ(onMainThread->totalReads(), 0);

    // The buffering engine reads the disc through the readers the worker opened.
    player.play();
    harness.pump();
    // Cue 4 is the fifth file, and reaching it opens nothing new.
    EXPECT_TRUE(harness.renderUntil([&] { return player.currentCueIndex() == 4; }, 5 * 4410));
    EXPECT_EQ(watch.take().totalOpened(), 0);
}

TEST_F(PlayerTest, TheDiscInsertedAgainKeepsItsReadersAndPlaysOnAfterItsFolderMoved)
{
    std::map<std::string, int> once;
    for (int i = 1; i <= 4; ++i) {
        const std::string name = std::to_string(i) + ".wav";
        writeWave(folder, "Album/" + name, 4410);
        once[name] = 1;
    }
    auto disc = std::make_shared<const AudioDisc>(
        AudioDiscFromFolder::build(Url::fileURL((folder / "Album").string(), true)));
    player.insertDisc(disc, false);
    player.play();
    harness.pump();
    ASSERT_TRUE(harness.renderUntil([&] { return player.currentCueIndex() == 1; }, 2 * 4410));

    // The folder goes away while the disc plays; then the disc is inserted again where it was, as a change of the
    // buffering settings does.
    std::filesystem::rename(folder / "Album", folder / "Moved");
    FolderWatch watch(folder / "Moved");
    const int64_t position = player.absolutePosition();
    // Inserting the same disc object again must neither throw nor open any file.
    EXPECT_NO_THROW(player.insertDisc(disc, false));
    EXPECT_EQ(watch.take().totalOpened(), 0);
    player.playFromFrame(position, false, false);
    harness.pump();
    EXPECT_TRUE(harness.renderUntil([&] { return player.currentCueIndex() == 3; }, 4 * 4410));
    EXPECT_EQ(player.state(), State::playing);
    EXPECT_EQ(player.error(), AudioDiscPlayerError::noError);
    EXPECT_EQ(watch.take().totalOpened(), 0);

    // Another disc, and this one again: its files are opened anew, where they are now.
    player.insertDisc(threeTrackDisc(), false);
    EXPECT_THROW(player.insertDisc(disc, false), LocalizedError);
}

TEST_F(PlayerTest, ErrorWritesItsLineUnlessNoError)
{
    ScopedLogCapture log;
    // noError writes nothing, but every other value writes a line even when it repeats, so two
    // dummy writes give two error entries.
    player.setError(AudioDiscPlayerError::noError);
    EXPECT_TRUE(log.lines("AudioDiscPlayer").empty());
    player.setError(AudioDiscPlayerError::dummy);
    player.setError(AudioDiscPlayerError::dummy);
    auto entries = log.sink().entries("AudioDiscPlayer");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].text, "Dummy");
}

TEST_F(PlayerTest, SettingsTakeEffectAtTheNextInsertion)
{
    auto disc = threeTrackDisc();
    player.insertDisc(disc, false);
    player.setBufferReserve(BufferReserve::fiveMinutes);
    player.setBlock(AudioBlock::seventyFivePerSecond);
    // Settings changed after an insertion leave the buffer engine as it was. 747 and 22497 are
    // each three below reserve seconds times blocks a second: 15×50=750 and 300×75=22500.
    EXPECT_EQ(player.bufferEngine().snapshot().dequeCapacity, 747);
    player.insertDisc(disc, false);
    EXPECT_EQ(player.bufferEngine().snapshot().dequeCapacity, 22497);
}

TEST_F(PlayerTest, RepeatModeAndBonusSettingFireOnEveryWrite)
{
    harness.record();
    // These setters fire even when the value does not change, as with none on a fresh player and
    // false written twice.
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::none);
    player.setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
    player.setBonusTracksDisabled(false);
    player.setBonusTracksDisabled(false);
    EXPECT_EQ(harness.takeEvents(),
              (Strings{"repeat None", "repeat Entire Disc", "bonus enabled", "bonus enabled"}));
}

TEST(HeadlessPlayback, PlaysAGeneratedDiscToTheEndOnTheNullDevice)
{
    // Real queues, a loop as the main thread and a device paced by the clock: a quarter of a second of audio.
    TempDir folder;
    auto wave = writeWave(folder, "short.wav", 11025);
    // The disc holds 0.25 s of audio with track 2 from frame 5292, and the loop quits when the
    // player reports stopped at the end.
    auto disc = makeDisc({{wave, 11025}}, {{0, 0, 1}, {5292, 1, 1}});
    auto loop = std::make_shared<LoopMainExecutor>();
    auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = std::make_shared<NullAudioDevice>()});
    Strings seen;
    player->onCurrentCueIndexChanged = [&](std::optional<int> index, Trigger trigger) {
        seen.push_back("cue " + std::to_string(index.value_or(-1)) + " " + triggerName(trigger));
    };
    player->onPlayerStateChanged = [&](State state) {
        seen.push_back(state == State::playing ? "playing" : state == State::stopped ? "stopped" : "paused");
        if (state == State::stopped) {
            loop->quit();
        }
    };
    // The insertion is posted so that it runs on the loop's thread, the one the player was given
    // as its main executor.
    loop->post([&] { player->insertDisc(disc, true); });
    loop->run();
    // The first cue is never reported because it is current from the start. Reaching the end stops
    // playback and returns to cue 0 and frame 0.
    EXPECT_EQ(seen, (Strings{"playing", "cue 1 playback", "stopped", "cue 0 stop"}));
    EXPECT_EQ(player->absolutePosition(), 0);
    player->eject();
}

TEST(AudioDiscPlayerTypes, RepeatModeTriggerAndSharedPlayer)
{
    using Mode = AudioDiscPlayer::RepeatMode;
    // Raw values must match exactly: a lowercase name or the empty string gives no mode.
    EXPECT_EQ(Mode::fromRawValue("Entire Disc"), Mode(Mode::disc));
    EXPECT_EQ(Mode::fromRawValue("Current Track"), Mode(Mode::track));
    EXPECT_EQ(Mode::fromRawValue("None"), Mode(Mode::none));
    EXPECT_FALSE(Mode::fromRawValue("entire disc"));
    EXPECT_FALSE(Mode::fromRawValue(""));
    EXPECT_EQ(Mode::allCases.size(), 3u);

    // A shuffle trigger carries the state it happened in, so triggers from different states are
    // not equal.
    EXPECT_NE(Trigger::shuffle(State::playing), Trigger::shuffle(State::paused));
    EXPECT_EQ(Trigger::shuffle(State::paused), Trigger::shuffle(State::paused));
    EXPECT_EQ(Trigger::playback, Trigger::playback);
    EXPECT_NE(Trigger::playback, Trigger::cueChange);
    EXPECT_EQ(Trigger::shuffle(State::stopped).text(), "Tracks Shuffled");

    // make throws when it is given an empty configuration.
    EXPECT_THROW(AudioDiscPlayer::make({}), std::invalid_argument);
}

TEST(AudioDiscPlayerTypes, TheSharedPlayerIsMadeOnceWithTheConfiguredEnvironment)
{
    auto main = std::make_shared<ManualMainExecutor>();
    // Only the first run in a process finds it unconfigured and configures it (--gtest_repeat runs this again).
    static bool firstRun = true;
    // std::exchange returns the old value and stores false, so only the first run in the process
    // checks the unconfigured path.
    if (std::exchange(firstRun, false)) {
        // Nothing would drive the events of a player made without the application's main executor.
        ScopedLogCapture log;
        try {
            AudioDiscPlayer::shared();
            ADD_FAILURE() << "the shared player was made unconfigured";
        } catch (const AudioDiscPlayerError& error) {
            EXPECT_EQ(error.value(), AudioDiscPlayerError::notConfigured);
        }
        auto entries = log.sink().entries("AudioDiscPlayer");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, LogLevel::fault);
    }
    // configured is static, so configureShared is called once per process, and that first call
    // returns true.
    static const bool configured =
        AudioDiscPlayer::configureShared({.mainExecutor = main, .audioDevice = std::make_shared<VirtualAudioDevice>()});
    std::vector<AudioDiscPlayer*> seen(4);
    std::vector<std::thread> threads;
    // Four threads ask for the shared player at the same time, and each must get the same
    // instance.
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &AudioDiscPlayer::shared(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto* player : seen) {
        EXPECT_EQ(player, &AudioDiscPlayer::shared());
    }
    EXPECT_TRUE(configured);
    EXPECT_EQ(AudioDiscPlayer::shared().audioEngine()->device()->name(), "virtual");
    // Once the shared player is configured, a later configureShared call returns false.
    EXPECT_FALSE(AudioDiscPlayer::configureShared({.mainExecutor = main}));
}
