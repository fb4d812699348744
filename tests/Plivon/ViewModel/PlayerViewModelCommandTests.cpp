// The view model's commands in one table, over a real player on manual queues and the virtual device: each row starts
// from a state of its own, runs one command, and gives what the command changes in the player and in the view model
// (everything it does not name must stay as it was) and every signal the view model emits, zeros included.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/Plivon/ViewModel/ViewModelTestSupport.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Plivon::PlayerViewModel;
using RepeatMode = AudioDiscPlayer::RepeatMode;
using State = AudioDiscPlayer::State;

namespace {

/// What the player and its view model hold, by name ("player.state", "vm.state"), as text.
using Fields = std::map<std::string, std::string>;

// Names each player state as the fields table spells it, so a row can give "playing" rather than
// an enum value.
std::string text(State state)
{
    switch (state) {
    case State::stopped: return "stopped";
    case State::playing: return "playing";
    case State::paused: return "paused";
    }
    // Reached only for a value outside the three states the switch lists, which would then show as
    // "?" in a failed comparison.
    return "?";
}

// Only the four modes the rows name get their own text; any other mode maps to "other", so a
// change into one of them would still show as a differing field.
std::string text(AudioDisc::TimeDisplayMode mode)
{
    using enum AudioDisc::TimeDisplayMode;
    switch (mode) {
    case discElapsed: return "disc elapsed";
    case discCountdown: return "disc countdown";
    case trackElapsed: return "track elapsed";
    case trackCountdown: return "track countdown";
    default: return "other";
    }
}

// Yes and no keep the boolean flags readable in the row tables.
std::string text(bool value) { return value ? "yes" : "no"; }

std::string hundredths(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

/// Two files of 3 s. Track 1: pregap from 0, INDEX 01 at 1 s. Track 2 at 3 s, with a chapter at 4 s. Track 3, the
/// bonus section: pregap at 4.5 s, INDEX 01 at 5 s.
const std::vector<CueSpec> cues = {
    {0, 0, 0}, {44100, 0, 1}, {132300, 1, 1}, {176400, 1, 2, "Chapter"}, {198450, 2, 0}, {220500, 2, 1},
};

/// A player with its view model, and a disc to insert.
struct Rig {
    // Builds the disc from two written wave files and the cues above, with the release marking
    // zero-based track index 2, the third track, as the start of the bonus section; the disc is
    // only assembled here, so each starting state decides whether it goes in.
    explicit Rig(const TempDir& folder)
    {
        auto a = writeWave(folder, "a.wav", fileLength, 44100, false);
        auto b = writeWave(folder, "b.wav", fileLength, 44100, false);
        ReleaseMetadata release;
        release.title = "Album";
        release.firstBonusTrackIndex = 2;
        disc = assembleDisc({{a, fileLength}, {b, fileLength}}, cues,
                            Metadata{release, std::vector{trackMetadata("One"), trackMetadata("Two"),
                                                          trackMetadata("Three")}});
        // The view model is made before any insertion, so it watches the player from its first
        // change and every row's starting state reaches it.
        vm = std::make_unique<PlayerViewModel>(player, PlivonTest::settingsStore());
    }

    // Inserts without autoplay, leaving the player stopped at track 1's INDEX 01.
    void insert() { player.insertDisc(disc, false); }
    // Tracks are zero-based, so play(1) starts track 2; the last argument false starts it playing,
    // where pausedInTrack2 passes true to get a paused player.
    void play(int track, int subdivision = 1) { player.playTrack(track, subdivision, false); }

    // Snapshots every observable field of both sides as text, so one map comparison catches any
    // field a command changes that its row does not name.
    Fields fields() const
    {
        Fields f;
        f["player.disc"] = player.disc() ? "loaded" : "none";
        f["player.state"] = text(player.state());
        // The player keeps its last position without a disc; it means nothing then.
        f["player.position"] = player.disc() ? std::to_string(player.absolutePosition()) : "-";
        f["player.cue"] = "-";
        if (const auto& loaded = player.disc()) {
            // A negative cue index turns into a huge size_t and fails the bound check below,
            // leaving "-".
            const auto index = static_cast<size_t>(player.currentCueIndex());
            if (index < loaded->cues().size()) {
                const AudioCue& cue = loaded->cues()[index];
                // Shows the cue as one-based track, a dot and its subdivision: cue {176400, 1, 2}
                // gives "2.2", the chapter of track 2.
                f["player.cue"] = std::to_string(cue.trackIndex + 1) + "." + std::to_string(cue.subdivision);
            }
        }
        f["player.sliding"] = text(player.isSliding());
        f["player.shuffle"] = text(player.shuffle());
        std::string order;
        // Entries are single digits here, so the disc's order reads "012" and a shuffled sequence
        // such as "102" stays unambiguous.
        for (int entry : player.sequence()) {
            order += std::to_string(entry);
        }
        f["player.sequence"] = order;
        f["player.repeat"] = player.repeatMode().rawValue();
        f["player.bonusDisabled"] = text(player.bonusTracksDisabled());
        f["player.rateControls"] = text(player.rateControlsEnabled());
        f["player.rate"] = hundredths(player.playbackRate());
        f["player.amplifier"] = text(player.amplifierEnabled());
        f["player.volume"] = hundredths(player.volume());
        // The reserve's raw value is already text, such as "1:00" once a one-minute reserve is
        // applied.
        f["player.reserve"] = player.bufferReserve().rawValue();
        f["player.block"] = std::to_string(player.block().rawValue());

        // Tells three cases apart: no disc ID at all, the ID of the disc the player holds, or an
        // ID that no longer matches the player.
        f["vm.disc"] = !vm->loadedDiscID()                                    ? "none"
                       : player.disc() && vm->loadedDiscID() == player.disc()->id() ? "the player's"
                                                                                     : "another";
        f["vm.state"] = text(vm->state());
        f["vm.timeDisplay"] = text(vm->timeDisplayMode());
        f["vm.shuffle"] = text(vm->shuffleEnabled());
        std::string rows;
        for (const auto& row : vm->trackRowDataList()) {
            rows += std::to_string(row.index);
        }
        f["vm.rows"] = rows;
        f["vm.repeat"] = vm->repeatMode().rawValue();
        f["vm.bonusDisabled"] = text(vm->bonusTracksDisabled());
        f["vm.rateControls"] = text(vm->rateControlsEnabled());
        f["vm.rate"] = hundredths(vm->playbackRate());
        f["vm.amplifier"] = text(vm->amplifierEnabled());
        f["vm.volume"] = hundredths(vm->volume());
        f["vm.bufferingLevel"] = hundredths(vm->bufferingLevel());
        return f;
    }

    // Declared before the player reference that binds to it, so the harness exists when that
    // reference is initialised; vm comes last and is destroyed first, while the player it watches
    // still exists.
    PlayerHarness harness;
    AudioDiscPlayer& player = *harness.player;
    std::shared_ptr<const AudioDisc> disc;
    std::unique_ptr<PlayerViewModel> vm;
};

// One command case: the starting state, the command, the fields it changes, the signal counts it
// must produce, and whether it must throw.
struct Row {
    const char* name;
    /// The state the command starts from (after the view model is made).
    std::function<void(Rig&)> from;
    std::function<void(Rig&)> command;
    /// What differs afterwards.
    Fields changes;
    // Compared whole against what the view model emitted during the command alone, so a signal
    // left out here must not fire.
    Counts signals;
    bool throws = false;
};

// Starting states.
void noDisc(Rig&) {}
// A disc inserted and left stopped, at position 44100 in cue 1.1.
void stopped(Rig& rig) { rig.insert(); }
void playingTrack2(Rig& rig)
{
    rig.insert();
    rig.play(1);
}
void inTheChapter(Rig& rig)
{
    rig.insert();
    rig.play(1, 2);
}
// The true argument asks for track 2 paused rather than playing.
void pausedInTrack2(Rig& rig)
{
    rig.insert();
    rig.player.playTrack(1, 1, true);
}

/// The fields at the start of track 2 (3 s), where most rows play.
const Fields track2 = {{"player.position", "132300"}, {"player.cue", "2.1"}};
/// What ejecting a stopped disc tells of.
const Counts ejection = {{"loadedDiscID", 1},      {"absolutePosition", 1}, {"mainTimecode", 1},
                         {"currentCueData", 1},    {"releaseData", 1},      {"bufferingTimecode", 2},
                         {"bufferingTotalTimecode", 1}, {"trackRowDataList", 2}};

/// `values` with some replaced or added.
template <typename Map>
Map with(Map values, const Map& more)
{
    // Copies the base map and overrides or adds each entry: with(ejection, {{"state", 1}}) is the
    // ejection counts plus one state signal.
    for (const auto& [name, value] : more) {
        values[name] = value;
    }
    return values;
}

} // namespace

// Runs every row on a fresh rig and fresh settings, and checks the fields and signals after its
// command against a snapshot taken just before it.
TEST(PlayerViewModelCommands, EachCommandChangesWhatItsRuleSaysAndNothingElse)
{
    // Settings start empty so values stored by earlier tests cannot set the initial rate, volume,
    // reserve or modes.
    clearSettings();
    TempDir folder;
    // Every field an ejection changes; the rows that eject, or whose insertion fails, expect
    // exactly these.
    const Fields ejected = {{"player.disc", "none"}, {"vm.disc", "none"},     {"player.state", "stopped"},
                            {"vm.state", "stopped"}, {"player.position", "-"}, {"player.cue", "-"},
                            {"player.sequence", ""}, {"vm.rows", ""}};
    const std::vector<Row> rows = {
        // Transport.
        {"playPause while stopped plays from the start", stopped, [](Rig& r) { r.vm->playPause(); },
         {{"player.state", "playing"}, {"vm.state", "playing"}},
         {{"state", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"playPause while playing pauses", playingTrack2, [](Rig& r) { r.vm->playPause(); },
         {{"player.state", "paused"}, {"vm.state", "paused"}}, {{"state", 1}}},
        {"playPause while paused resumes", pausedInTrack2, [](Rig& r) { r.vm->playPause(); },
         {{"player.state", "playing"}, {"vm.state", "playing"}}, {{"state", 1}}},
        {"playPause without a disc does nothing", noDisc, [](Rig& r) { r.vm->playPause(); }, {}, {}},
        {"togglePause while playing pauses", playingTrack2, [](Rig& r) { r.vm->togglePause(); },
         {{"player.state", "paused"}, {"vm.state", "paused"}}, {{"state", 1}}},
        {"togglePause while stopped does nothing", stopped, [](Rig& r) { r.vm->togglePause(); }, {}, {}},
        {"stop returns to the start of the sequence", playingTrack2, [](Rig& r) { r.vm->stop(); },
         {{"player.state", "stopped"}, {"vm.state", "stopped"}, {"player.position", "44100"}, {"player.cue", "1.1"}},
         {{"state", 1}, {"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"stopOrEject while playing stops", playingTrack2, [](Rig& r) { r.vm->stopOrEject(); },
         {{"player.state", "stopped"}, {"vm.state", "stopped"}, {"player.position", "44100"}, {"player.cue", "1.1"}},
         {{"state", 1}, {"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"stopOrEject while stopped ejects", stopped, [](Rig& r) { r.vm->stopOrEject(); }, ejected, ejection},
        {"eject while playing", playingTrack2, [](Rig& r) { r.vm->eject(); }, ejected,
         with(ejection, {{"state", 1}})},
        {"eject without a disc still empties the buffering level",
         [](Rig& r) { r.player.onBufferingLevelChanged(0.5, Timecode(100, 44100)); },
         [](Rig& r) { r.vm->eject(); }, {{"vm.bufferingLevel", "0.00"}},
         {{"bufferingLevel", 1}, {"bufferingTimecode", 1}, {"currentCueData", 1}, {"releaseData", 1},
          {"trackRowDataList", 1}}},
        {"previousTrack at the start of track 2", playingTrack2, [](Rig& r) { r.vm->previousTrack(); },
         {{"player.position", "44100"}, {"player.cue", "1.1"}},
         {{"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"nextTrack in track 2", playingTrack2, [](Rig& r) { r.vm->nextTrack(); },
         {{"player.position", "220500"}, {"player.cue", "3.1"}},
         {{"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"nextSubdivision in track 2", playingTrack2, [](Rig& r) { r.vm->nextSubdivision(); },
         {{"player.position", "176400"}, {"player.cue", "2.2"}},
         {{"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"previousSubdivision in the chapter", inTheChapter, [](Rig& r) { r.vm->previousSubdivision(); }, track2,
         {{"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"playTrack from a subdivision", stopped, [](Rig& r) { r.vm->playTrack(1, 2); },
         {{"player.state", "playing"}, {"vm.state", "playing"}, {"player.position", "176400"}, {"player.cue", "2.2"}},
         {{"state", 1}, {"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"playTrack of numbers out of range does nothing", stopped,
         [](Rig& r) {
             // Each of these three targets lies outside the disc: a negative track, a track number
             // past the int range, and a negative subdivision; none may change a field or emit a
             // signal.
             r.vm->playTrack(-1);
             // One past the largest int, built in 64 bits so the call receives that value itself
             // rather than an overflowed int.
             r.vm->playTrack(int64_t(std::numeric_limits<int>::max()) + 1);
             r.vm->playTrack(0, -1);
         },
         {}, {}},
        {"playOrPauseTrack of the current row pauses", playingTrack2,
         [](Rig& r) { r.vm->playOrPauseTrack(1, true); }, {{"player.state", "paused"}, {"vm.state", "paused"}},
         {{"state", 1}}},
        {"playOrPauseTrack of another row plays it", playingTrack2, [](Rig& r) { r.vm->playOrPauseTrack(2, false); },
         {{"player.position", "220500"}, {"player.cue", "3.1"}},
         {{"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"playOrPauseTrack of the current row while stopped plays it", stopped,
         [](Rig& r) { r.vm->playOrPauseTrack(0, true); }, {{"player.state", "playing"}, {"vm.state", "playing"}},
         {{"state", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"playOrPauseTrack without a disc does nothing", noDisc, [](Rig& r) { r.vm->playOrPauseTrack(0, false); },
         {}, {}},
        // To the start of its block of 1/25 s.
        {"slideToFrame moves while sliding", playingTrack2, [](Rig& r) { r.vm->slideToFrame(150000); },
         {{"player.position", "149940"}, {"player.sliding", "yes"}}, {{"absolutePosition", 1}, {"mainTimecode", 1}}},
        {"endSliding plays on from there",
         [](Rig& r) {
             playingTrack2(r);
             // Slides into track 2 so endSliding starts from a sliding player; 150000 lands on
             // 149940 because a block of 1/25 s is 1764 frames at 44100 and 85 × 1764 = 149940.
             r.vm->slideToFrame(150000);
         },
         [](Rig& r) { r.vm->endSliding(); }, {{"player.sliding", "no"}}, {{"mainTimecode", 1}}},

        // Time display (the times shown are the time-display test's).
        {"cycleTimeDisplayMode while playing", playingTrack2, [](Rig& r) { r.vm->cycleTimeDisplayMode(); },
         {{"vm.timeDisplay", "track countdown"}}, {{"timeDisplayMode", 1}, {"mainTimecode", 1}}},
        {"toggleDiscTrackScope while paused", pausedInTrack2, [](Rig& r) { r.vm->toggleDiscTrackScope(); },
         {{"vm.timeDisplay", "disc elapsed"}}, {{"timeDisplayMode", 1}, {"mainTimecode", 1}}},
        {"toggleCountdown while stopped does nothing", stopped, [](Rig& r) { r.vm->toggleCountdown(); }, {}, {}},

        // Modes.
        {"cycleRepeatMode from none", stopped, [](Rig& r) { r.vm->cycleRepeatMode(); },
         {{"player.repeat", "Current Track"}, {"vm.repeat", "Current Track"}}, {{"repeatMode", 1}}},
        {"cycleRepeatMode from the track", [](Rig& r) { r.player.setRepeatMode(RepeatMode::track); },
         [](Rig& r) { r.vm->cycleRepeatMode(); }, {{"player.repeat", "Entire Disc"}, {"vm.repeat", "Entire Disc"}},
         {{"repeatMode", 1}}},
        {"cycleRepeatMode from the disc", [](Rig& r) { r.player.setRepeatMode(RepeatMode::disc); },
         [](Rig& r) { r.vm->cycleRepeatMode(); }, {{"player.repeat", "None"}, {"vm.repeat", "None"}},
         {{"repeatMode", 1}}},
        {"toggleRepeatMode of another mode sets it", [](Rig& r) { r.player.setRepeatMode(RepeatMode::track); },
         [](Rig& r) { r.vm->toggleRepeatMode(RepeatMode::disc); },
         {{"player.repeat", "Entire Disc"}, {"vm.repeat", "Entire Disc"}}, {{"repeatMode", 1}}},
        {"toggleRepeatMode of the mode set switches repeat off",
         [](Rig& r) { r.player.setRepeatMode(RepeatMode::track); },
         [](Rig& r) { r.vm->toggleRepeatMode(RepeatMode::track); }, {{"player.repeat", "None"}, {"vm.repeat", "None"}},
         {{"repeatMode", 1}}},
        {"setRepeatMode", noDisc, [](Rig& r) { r.vm->setRepeatMode(RepeatMode::disc); },
         {{"player.repeat", "Entire Disc"}, {"vm.repeat", "Entire Disc"}}, {{"repeatMode", 1}}},
        // Track 3 is the bonus section, which stays last; the player moves to the start of the new sequence.
        {"toggleShuffle while stopped shuffles the rows and shows it",
         [](Rig& r) {
             // Stopped first, then the shuffle seed, so the order toggleShuffle draws is fixed.
             stopped(r);
             // With seed 1 the row expects the sequence 1, 0, 2: tracks 2 and 1 swap, the bonus
             // track 3 stays last, and the stopped player moves to track 2's start at 132300.
             r.player.seedShuffle(1);
         },
         [](Rig& r) { r.vm->toggleShuffle(); },
         {{"player.shuffle", "yes"}, {"vm.shuffle", "yes"}, {"player.sequence", "102"}, {"vm.rows", "102"},
          {"player.position", "132300"}, {"player.cue", "2.1"}},
         {{"shuffleEnabled", 1}, {"trackRowDataList", 1}, {"absolutePosition", 1}, {"currentCueData", 1}}},
        {"toggleShuffle while shuffled and playing plays the disc's order from its start",
         [](Rig& r) {
             playingTrack2(r);
             r.player.seedShuffle(1);
             // Shuffle is already on with the seeded order, so the command under test turns it off
             // and the player returns to "012" at track 1's INDEX 01, 44100, with the main
             // timecode updated twice.
             r.vm->toggleShuffle();
         },
         [](Rig& r) { r.vm->toggleShuffle(); },
         {{"player.shuffle", "no"}, {"vm.shuffle", "no"}, {"player.sequence", "012"}, {"vm.rows", "012"},
          {"player.position", "44100"}, {"player.cue", "1.1"}},
         {{"shuffleEnabled", 1}, {"trackRowDataList", 1}, {"absolutePosition", 1}, {"mainTimecode", 2},
          {"currentCueData", 1}}},
        {"toggleBonusTracks while stopped counts the tracks before the bonus section", stopped,
         [](Rig& r) { r.vm->toggleBonusTracks(); }, {{"player.bonusDisabled", "yes"}, {"vm.bonusDisabled", "yes"}},
         {{"bonusTracksDisabled", 1}, {"mainTimecode", 1}, {"currentCueData", 1}}},
        {"setBonusTracksDisabled while playing changes the flag only", playingTrack2,
         [](Rig& r) { r.vm->setBonusTracksDisabled(true); },
         {{"player.bonusDisabled", "yes"}, {"vm.bonusDisabled", "yes"}}, {{"bonusTracksDisabled", 1}}},

        // Rate and volume.
        {"toggleRateControls", stopped, [](Rig& r) { r.vm->toggleRateControls(); },
         {{"player.rateControls", "yes"}, {"vm.rateControls", "yes"}}, {{"rateControlsEnabled", 1}}},
        {"toggleRateControls off returns the rate to 1",
         [](Rig& r) {
             // The controls go on before the rate is set, giving a start at 1.5 with controls on;
             // switching them off must then bring back both the flag and the rate, two signals.
             r.vm->setRateControlsEnabled(true);
             r.vm->setPlaybackRate(1.5f);
         },
         [](Rig& r) { r.vm->toggleRateControls(); },
         {{"player.rateControls", "no"}, {"vm.rateControls", "no"}, {"player.rate", "1.00"}, {"vm.rate", "1.00"}},
         {{"rateControlsEnabled", 1}, {"playbackRate", 1}}},
        {"setPlaybackRate", [](Rig& r) { r.vm->setRateControlsEnabled(true); },
         [](Rig& r) { r.vm->setPlaybackRate(1.5f); }, {{"player.rate", "1.50"}, {"vm.rate", "1.50"}},
         {{"playbackRate", 1}}},
        {"increasePlaybackRate switches the rate controls on first", playingTrack2,
         [](Rig& r) { r.vm->increasePlaybackRate(5); },
         {{"player.rateControls", "yes"}, {"vm.rateControls", "yes"}, {"player.rate", "1.05"}, {"vm.rate", "1.05"}},
         {{"rateControlsEnabled", 1}, {"playbackRate", 1}}},
        {"decreasePlaybackRate switches the rate controls on first", playingTrack2,
         [](Rig& r) { r.vm->decreasePlaybackRate(1); },
         {{"player.rateControls", "yes"}, {"vm.rateControls", "yes"}, {"player.rate", "0.99"}, {"vm.rate", "0.99"}},
         {{"rateControlsEnabled", 1}, {"playbackRate", 1}}},
        {"resetPlaybackRate",
         [](Rig& r) {
             // Starts at 1.5 with the controls on, so the reset changes only the rate; the row
             // that resets at 1 switches the controls on instead.
             r.vm->setRateControlsEnabled(true);
             r.vm->setPlaybackRate(1.5f);
         },
         [](Rig& r) { r.vm->resetPlaybackRate(); }, {{"player.rate", "1.00"}, {"vm.rate", "1.00"}},
         {{"playbackRate", 1}}},
        {"resetPlaybackRate at 1 switches the rate controls on only", noDisc,
         [](Rig& r) { r.vm->resetPlaybackRate(); }, {{"player.rateControls", "yes"}, {"vm.rateControls", "yes"}},
         {{"rateControlsEnabled", 1}}},
        {"toggleAmplifier", stopped, [](Rig& r) { r.vm->toggleAmplifier(); },
         {{"player.amplifier", "yes"}, {"vm.amplifier", "yes"}}, {{"amplifierEnabled", 1}}},
        {"setVolume", [](Rig& r) { r.vm->setAmplifierEnabled(true); }, [](Rig& r) { r.vm->setVolume(0.5f); },
         {{"player.volume", "0.50"}, {"vm.volume", "0.50"}}, {{"volume", 1}}},
        {"decreaseVolume switches the amplifier on first", playingTrack2, [](Rig& r) { r.vm->decreaseVolume(); },
         {{"player.amplifier", "yes"}, {"vm.amplifier", "yes"}, {"player.volume", "0.95"}, {"vm.volume", "0.95"}},
         {{"amplifierEnabled", 1}, {"volume", 1}}},
        {"increaseVolume",
         [](Rig& r) {
             // The amplifier goes on before the volume is set, starting at 0.5; one increase gives
             // 0.55, as one decrease from 1.00 gives 0.95 in the row above.
             r.vm->setAmplifierEnabled(true);
             r.vm->setVolume(0.5f);
         },
         [](Rig& r) { r.vm->increaseVolume(); }, {{"player.volume", "0.55"}, {"vm.volume", "0.55"}},
         {{"volume", 1}}},
        {"toggleMute mutes",
         [](Rig& r) {
             // Muting from 0.5 shows 0.00 on both sides with a single volume signal.
             r.vm->setAmplifierEnabled(true);
             r.vm->setVolume(0.5f);
         },
         [](Rig& r) { r.vm->toggleMute(); }, {{"player.volume", "0.00"}, {"vm.volume", "0.00"}}, {{"volume", 1}}},
        {"toggleMute gives the volume back",
         [](Rig& r) {
             r.vm->setAmplifierEnabled(true);
             r.vm->setVolume(0.5f);
             // Already muted from 0.5, so the second toggle must give back 0.50, which the view
             // model has to keep while muted.
             r.vm->toggleMute();
         },
         [](Rig& r) { r.vm->toggleMute(); }, {{"player.volume", "0.50"}, {"vm.volume", "0.50"}}, {{"volume", 1}}},

        // Discs.
        {"insertDisc", noDisc, [](Rig& r) { r.vm->insertDisc(r.disc, false); },
         {{"player.disc", "loaded"}, {"vm.disc", "the player's"}, {"player.position", "44100"},
          {"player.cue", "1.1"}, {"player.sequence", "012"}, {"vm.rows", "012"}},
         {{"loadedDiscID", 1}, {"absolutePosition", 1}, {"mainTimecode", 1}, {"currentCueData", 2},
          {"releaseData", 1}, {"bufferingTimecode", 1}, {"bufferingTotalTimecode", 1}, {"trackRowDataList", 2}}},
        {"insertDisc with autoplay plays", noDisc, [](Rig& r) { r.vm->insertDisc(r.disc, true); },
         {{"player.disc", "loaded"}, {"vm.disc", "the player's"}, {"player.position", "44100"},
          {"player.cue", "1.1"}, {"player.sequence", "012"}, {"vm.rows", "012"}, {"player.state", "playing"},
          {"vm.state", "playing"}},
         {{"loadedDiscID", 1}, {"state", 1}, {"absolutePosition", 1}, {"mainTimecode", 2}, {"currentCueData", 3},
          {"releaseData", 1}, {"bufferingTimecode", 1}, {"bufferingTotalTimecode", 1}, {"trackRowDataList", 2}}},
        {"insertDisc of a disc that cannot play leaves no disc", playingTrack2,
         [](Rig& r) {
             // A model disc of 3 s with three cues and no audio files behind it: the insertion
             // throws, and the row expects the playing disc gone too, with more signals than a
             // stopped ejection, as listed.
             r.vm->insertDisc(makeModelDisc(3 * 44100, {{0, 0, 1}, {44100, 1, 1}, {88200, 2, 1}}), false);
         },
         ejected,
         with(ejection, {{"state", 1}, {"loadedDiscID", 2}, {"absolutePosition", 2}, {"mainTimecode", 2},
                         {"currentCueData", 3}, {"releaseData", 2}, {"trackRowDataList", 3}}),
         true},
        {"insertDiscFromURL of a sheet that cannot be read keeps the disc", playingTrack2,
         [](Rig& r) { r.vm->insertDiscFromURL(Url::fileURL("/nonexistent/Disc.cue"), false); }, {}, {}, true},
        {"applyBuffering gives the player the stored values and plays on",
         [](Rig& r) {
             // Starts playing track 2 with the time display cycled once, then changes the stored
             // reserve and block rate so applyBuffering has new values to take from the settings.
             playingTrack2(r);
             r.vm->cycleTimeDisplayMode();
             PlivonTest::settingsStore().setBufferReserve(BufferReserve::oneMinute);
             PlivonTest::settingsStore().setTimeGranularity(AudioBlock::fiftyPerSecond);
         },
         [](Rig& r) {
             // The re-insertion waits for the output to say where it stopped, on the main thread.
             bool applied = false;
             // The completion counts as applied only when it receives no exception.
             r.vm->applyBuffering([&](std::exception_ptr error) { applied = !error; });
             // The completion arrives through the main executor, so each poll runs that executor
             // until idle before checking the flag.
             ASSERT_TRUE(waitFor([&] {
                 r.harness.main->runUntilIdle();
                 return applied;
             }));
         },
         {{"player.reserve", "1:00"}, {"player.block", "50"}},
         // The insertion stops and shows track elapsed; the state and the time display come back.
         {{"bufferReserve", 1}, {"block", 1}, {"state", 2}, {"timeDisplayMode", 2}, {"absolutePosition", 2},
          {"mainTimecode", 2}, {"currentCueData", 3}, {"releaseData", 1}, {"bufferingTotalTimecode", 1},
          {"trackRowDataList", 1}}},
        {"applyBuffering without a disc",
         [](Rig&) { PlivonTest::settingsStore().setBufferReserve(BufferReserve::fiveMinutes); },
         [](Rig& r) { r.vm->applyBuffering(); }, {{"player.reserve", "5:00"}}, {{"bufferReserve", 1}}},
    };

    // Each row gets clean settings and its own rig, so no state carries from one row into the
    // next.
    for (const Row& row : rows) {
        // Names the row in any failure reported during this iteration.
        SCOPED_TRACE(row.name);
        clearSettings();
        Rig rig(folder);
        row.from(rig);
        // Counting starts after the starting state is built, so only the signals the command
        // causes are compared.
        SignalCounts counts;
        counts.watch(*rig.vm);
        const Fields before = rig.fields();
        // A throwing command is still held to its listed changes and signals below.
        if (row.throws) {
            EXPECT_THROW(row.command(rig), std::exception);
        } else {
            EXPECT_NO_THROW(row.command(rig));
        }
        // Every field the row does not name must equal its value before the command.
        EXPECT_EQ(rig.fields(), with(before, row.changes));
        EXPECT_EQ(counts.take(), row.signals);
        // Empties the player before its rig and view model are destroyed.
        rig.player.eject();
    }
    // Leaves the settings empty for the tests that follow.
    clearSettings();
}
