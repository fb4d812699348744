// Every control of a command triggers the view model's one action of that command, and nothing else: the menus'
// keys, the toolbar's buttons, the display's cells, the track list's bonus header, the rate control's reset and the
// volume dial, in the real main window. A table of commands, each with the state it starts from, its controls, and
// the state of the player its rule gives; and the three display cells that keep rules of their own.

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Controls/AudioVolumeDialView.h"
#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/PlayerWindow/PlaybackRateControlView.h"
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"
#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "Plivon/PlayerWindow/ToolbarButton.h"
#include "Plivon/PlayerWindow/TrackListView.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"

using namespace PlivonTest;
using Command = Plivon::PlayerActions::Command;
using Item = Plivon::DisplayPlaybackView::Item;
using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;
using State = PlivonKit::AudioDiscPlayer::State;
using TimeDisplayMode = PlivonKit::AudioDisc::TimeDisplayMode;

namespace {

// Frames in one second of audio at 44100 per second, so 30 * secondFrames is thirty seconds.
constexpr int64_t secondFrames = 44100;

/// Three tracks of ten seconds, the first with a second index after five seconds, the third a bonus track.
std::filesystem::path writeBonusDisc(const TempDir& dir)
{
    // Thirty seconds of audio, for three tracks of ten seconds each.
    writeSparseWave(dir, "audio.wav", 30 * secondFrames);
    // Cue times are minutes:seconds:frames, so 00:10:00 is ten seconds in. INDEX 02 gives track 01
    // a second subdivision, which the subdivision rows need, and the tracks after REM BONUSTRACKS
    // are the ones that toggleBonusTracks switches off.
    return dir.write("Bonus.cue", "TITLE \"Bonus\"\n"
                                  "FILE \"audio.wav\" WAVE\n"
                                  "  TRACK 01 AUDIO\n"
                                  "    INDEX 01 00:00:00\n"
                                  "    INDEX 02 00:05:00\n"
                                  "  TRACK 02 AUDIO\n"
                                  "    INDEX 01 00:10:00\n"
                                  "REM BONUSTRACKS \"Extras\"\n"
                                  "  TRACK 03 AUDIO\n"
                                  "    INDEX 01 00:20:00\n");
}

// Launches the application, activates its window and opens the bonus disc, so that every test
// starts with the disc loaded; app settings are cleared before and after, so state saved by
// another test can't change the starting state.
class SharedActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearAppSettings();
        shell.delegate->applicationDidFinishLaunching();
        window = shell.delegate->discPlayerWindow();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        // QTest::keyClick goes to this window, so it has to be active before the keyboard rows can
        // reach its shortcuts.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        shell.delegate->openDiscURL(urlOf(writeBonusDisc(dir)));
        ASSERT_TRUE(shell.deliverDiscs());
        // Opening has to end with a disc in the player, or currentTrack and the rows that play
        // tracks have nothing to work on.
        ASSERT_NE(player().disc(), nullptr);
        ShellHarness::processEvents();
    }
    void TearDown() override { clearAppSettings(); }

    Plivon::PlayerViewModel& vm() const { return shell.delegate->playerViewModel(); }
    PlivonKit::AudioDiscPlayer& player() const { return *shell.player; }

    // The first child of that type under the player view.
    template <typename View>
    View& find() const
    {
        auto* found = shell.delegate->playerView()->findChild<View*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // The track index of the cue now playing, counted from 0, so track 01 is 0.
    int64_t currentTrack() const
    {
        return player().disc()->cues()[static_cast<size_t>(player().currentCueIndex())].trackIndex;
    }

    // The controls, used as a person uses them.
    std::function<void()> key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Each control is returned as a closure, so a row's setUp can run before the control is
        // used, and the same control can run again for a later row.
        return [this, key, modifiers] { QTest::keyClick(window, key, modifiers); };
    }
    std::function<void()> toolbarButton(Command command)
    {
        return [this, command] {
            QTest::mouseClick(find<Plivon::PlayerToolbar>().button(command), Qt::LeftButton);
        };
    }
    std::function<void()> displayCell(Item item)
    {
        return [this, item] {
            auto& panel = find<Plivon::DisplayPlaybackView>();
            // A click at the centre of the cell's rectangle.
            QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.itemRect(item).center().toPoint());
        };
    }
    std::function<void()> bonusHeaderIcon()
    {
        return [this] {
            Plivon::TrackListView::BonusHeader* header = find<Plivon::TrackListView>().bonusHeader();
            ASSERT_NE(header, nullptr);
            // A click on the header's icon, not just anywhere on the header.
            QTest::mouseClick(header, Qt::LeftButton, {}, header->iconRect().center().toPoint());
        };
    }
    std::function<void()> rateResetButton()
    {
        return [this] {
            Plivon::PlaybackRateControlView* control = find<Plivon::PlayerMiddleBarView>().rateControl();
            ASSERT_NE(control, nullptr);
            QTest::mouseClick(control->resetButton(), Qt::LeftButton, {},
                              control->resetButton()->frameRect().center().toPoint());
        };
    }
    // The events of a person's double-click on the knob: a click, then the double-click, then the
    // release.
    std::function<void()> dialDoubleClick()
    {
        return [this] {
            Plivon::AudioVolumeDialView* dial = find<Plivon::PlayerMiddleBarView>().volumeDial();
            ASSERT_NE(dial, nullptr);
            // The knob's centre from the dial's geometry, moved by the origin of the dial's area.
            const QPoint knob = (dial->areaOrigin() + Plivon::AudioVolumeDialView::Geometry::knobCentre()).toPoint();
            QTest::mouseClick(dial, Qt::LeftButton, {}, knob);
            QTest::mouseDClick(dial, Qt::LeftButton, {}, knob);
            QTest::mouseRelease(dial, Qt::LeftButton, {}, knob);
        };
    }

    /// Counts the triggers of every action while `use` runs; only the actions triggered are listed.
    std::map<std::string, int> triggersOf(const std::function<void()>& use)
    {
        // One spy per command, made before use runs. A spy is looked up later by the command's
        // numeric value, so allCommands has to list the commands in value order starting from 0.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (Command command : Plivon::PlayerActions::allCommands) {
            spies.push_back(std::make_unique<QSignalSpy>(vm().actions().action(command), &QAction::triggered));
        }
        use();
        // Lets queued events run, so that triggers which come after the click or key are counted
        // too.
        ShellHarness::processEvents();
        // Only actions that fired are listed, so a control that triggers its action once and
        // nothing else gives a map of exactly one entry.
        std::map<std::string, int> counts;
        for (Command command : Plivon::PlayerActions::allCommands) {
            if (const auto count = spies[static_cast<size_t>(command)]->count(); count > 0) {
                counts[Plivon::PlayerActions::name(command)] = static_cast<int>(count);
            }
        }
        return counts;
    }

    /// Plays from a place in the disc, or stops, with the track time shown and everything else as after a launch.
    void reset(std::optional<int> track = std::nullopt, int subdivision = 1)
    {
        // Switches rate controls, amplifier, bonus-track disabling, repeat and shuffle back off.
        // Shuffle is turned off only if it is on, because the view model offers only a toggle for
        // it.
        vm().setRateControlsEnabled(false);
        vm().setAmplifierEnabled(false);
        vm().setBonusTracksDisabled(false);
        vm().setRepeatMode(RepeatMode::none);
        if (player().shuffle()) {
            vm().toggleShuffle();
        }
        if (track) {
            // The track counts from 0, so reset(1) plays the second track; the time display is
            // then cycled until it shows the track's elapsed time, as only a cycle is offered.
            vm().playTrack(*track, subdivision);
            while (vm().timeDisplayMode() != TimeDisplayMode::trackElapsed) {
                vm().cycleTimeDisplayMode();
            }
        } else {
            vm().stop();
        }
        ShellHarness::processEvents();
    }

    TempDir dir;
    ShellHarness shell;
    Plivon::MainWindow* window = nullptr;
};

TEST_F(SharedActions, EveryControlOfACommandTriggersItsOneAction)
{
    struct Row {
        Command command;
        std::function<void()> setUp;
        std::vector<std::pair<const char*, std::function<void()>>> controls;
        std::function<void()> check;
    };
    const std::vector<Row> rows{
        {Command::playPause,
         [&] { reset(); },
         {{"Space", key(Qt::Key_Space)}, {"toolbar", toolbarButton(Command::playPause)}},
         [&] {
             // From stopped, Space or the toolbar plays from the first track, index 0; the next
             // row shows that from playing they pause.
             EXPECT_EQ(player().state(), State::playing);
             EXPECT_EQ(currentTrack(), 0);
         }},
        {Command::playPause,
         [&] { reset(1); },
         {{"Space", key(Qt::Key_Space)}, {"toolbar", toolbarButton(Command::playPause)}},
         [&] { EXPECT_EQ(player().state(), State::paused); }},
        {Command::stopOrEject,
         [&] { reset(1); },
         {{"Delete", key(Qt::Key_Delete)}},
         [&] {
             // Delete while playing only stops: the disc stays loaded.
             EXPECT_EQ(player().state(), State::stopped);
             EXPECT_NE(player().disc(), nullptr);
         }},
        {Command::stop,
         [&] { reset(1); },
         {{"toolbar", toolbarButton(Command::stop)}},
         [&] { EXPECT_EQ(player().state(), State::stopped); }},
        {Command::previousTrack,
         [&] { reset(1); },
         {{"Left", key(Qt::Key_Left)}, {"toolbar", toolbarButton(Command::previousTrack)}},
         [&] { EXPECT_EQ(currentTrack(), 0); }},
        {Command::nextTrack,
         [&] { reset(0); },
         {{"Right", key(Qt::Key_Right)}, {"toolbar", toolbarButton(Command::nextTrack)}},
         [&] { EXPECT_EQ(currentTrack(), 1); }},
        {Command::previousSubdivision,
         [&] { reset(0, 2); },
         {{"Alt+Left", key(Qt::Key_Left, Qt::AltModifier)},
          {"toolbar", toolbarButton(Command::previousSubdivision)}},
         [&] {
             // From subdivision 2 of the first track, the one after five seconds, one step back
             // gives subdivision 1 of the same track.
             EXPECT_EQ(player().currentSubdivision(), 1);
             EXPECT_EQ(currentTrack(), 0);
         }},
        {Command::nextSubdivision,
         [&] { reset(0); },
         {{"Alt+Right", key(Qt::Key_Right, Qt::AltModifier)},
          {"toolbar", toolbarButton(Command::nextSubdivision)}},
         [&] { EXPECT_EQ(player().currentSubdivision(), 2); }},
        {Command::cycleRepeatMode,
         [&] { reset(0); },
         {{"toolbar", toolbarButton(Command::cycleRepeatMode)}},
         [&] { EXPECT_EQ(player().repeatMode(), RepeatMode::track); }},
        {Command::toggleShuffle,
         [&] { reset(0); },
         {{"toolbar", toolbarButton(Command::toggleShuffle)}, {"display", displayCell(Item::shuffle)}},
         [&] {
             // Shuffle can be toggled from two places, and the player and the view model have to
             // agree afterwards.
             EXPECT_TRUE(player().shuffle());
             EXPECT_TRUE(vm().shuffleEnabled()) << "the view model copies the player's new flag";
         }},
        {Command::toggleCountdown,
         [&] { reset(0); },
         {{"toolbar", toolbarButton(Command::toggleCountdown)}, {"display", displayCell(Item::countdown)}},
         [&] { EXPECT_EQ(vm().timeDisplayMode(), TimeDisplayMode::trackCountdown); }},
        {Command::toggleDiscTrackScope,
         [&] { reset(0); },
         {{"toolbar", toolbarButton(Command::toggleDiscTrackScope)}, {"display", displayCell(Item::scope)}},
         [&] { EXPECT_EQ(vm().timeDisplayMode(), TimeDisplayMode::discElapsed); }},
        {Command::cycleTimeDisplayMode,
         [&] { reset(0); },
         {{"display", displayCell(Item::mainTimecode)}},
         [&] { EXPECT_EQ(vm().timeDisplayMode(), TimeDisplayMode::trackCountdown); }},
        {Command::toggleBonusTracks,
         [&] { reset(); },
         {{"toolbar", toolbarButton(Command::toggleBonusTracks)},
          {"display", displayCell(Item::bonus)},
          {"track list", bonusHeaderIcon()}},
         [&] {
             // All three controls, the toolbar, the display cell and the track list's bonus
             // header, reach the same action.
             EXPECT_TRUE(player().bonusTracksDisabled());
             EXPECT_TRUE(vm().bonusTracksDisabled());
         }},
        {Command::toggleRateControls,
         [&] { reset(); },
         {{"Ctrl+Shift+P", key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier)},
          {"toolbar", toolbarButton(Command::toggleRateControls)}},
         [&] {
             EXPECT_TRUE(vm().rateControlsEnabled());
             EXPECT_TRUE(player().rateControlsEnabled());
         }},
        {Command::toggleAmplifier,
         [&] { reset(); },
         {{"Ctrl+Shift+A", key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier)},
          {"toolbar", toolbarButton(Command::toggleAmplifier)}},
         [&] {
             EXPECT_TRUE(vm().amplifierEnabled());
             EXPECT_TRUE(player().amplifierEnabled());
         }},
        {Command::increaseSpeed,
         [&] { reset(0); },
         {{"Page Up", key(Qt::Key_PageUp)}},
         [&] {
             // One step of 0.01 above the normal rate gives 1.01; with Alt the step is 0.05, so
             // the next rows expect 1.05, 0.99 and 0.95.
             EXPECT_TRUE(vm().rateControlsEnabled()) << "switched on first";
             EXPECT_FLOAT_EQ(player().playbackRate(), 1.01f);
         }},
        {Command::increaseSpeedMore,
         [&] { reset(0); },
         {{"Alt+Page Up", key(Qt::Key_PageUp, Qt::AltModifier)}},
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 1.05f); }},
        {Command::decreaseSpeed,
         [&] { reset(0); },
         {{"Page Down", key(Qt::Key_PageDown)}},
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 0.99f); }},
        {Command::decreaseSpeedMore,
         [&] { reset(0); },
         {{"Alt+Page Down", key(Qt::Key_PageDown, Qt::AltModifier)}},
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 0.95f); }},
        {Command::resetSpeed,
         [&] {
             // Rate controls on and a rate of 1.5, so the reset has a change to undo.
             reset(0);
             vm().setRateControlsEnabled(true);
             vm().setPlaybackRate(1.5f);
         },
         {{"Home", key(Qt::Key_Home)}, {"rate control", rateResetButton()}},
         [&] { EXPECT_EQ(player().playbackRate(), 1.0f); }},
        {Command::increaseVolume,
         [&] {
             // Amplifier on at half volume, so one step up gives 0.55.
             reset(0);
             vm().setAmplifierEnabled(true);
             vm().setVolume(0.5f);
         },
         {{"Period", key(Qt::Key_Period)}},
         [&] { EXPECT_FLOAT_EQ(player().volume(), 0.55f); }},
        {Command::decreaseVolume,
         [&] { reset(0); },
         {{"Comma", key(Qt::Key_Comma)}},
         [&] {
             // With the amplifier off at the start, one step down switches it on, and the volume
             // is then expected at 0.95.
             EXPECT_TRUE(vm().amplifierEnabled()) << "switched on first";
             EXPECT_FLOAT_EQ(player().volume(), 0.95f);
         }},
        {Command::toggleMute,
         [&] {
             // Half volume before muting, so a mute shows as 0 and not as a volume that was
             // already 0.
             reset(0);
             vm().setAmplifierEnabled(true);
             vm().setVolume(0.5f);
         },
         {{"M", key(Qt::Key_M)}, {"dial", dialDoubleClick()}},
         [&] { EXPECT_EQ(player().volume(), 0.0f); }},
        // Last, as the disc goes.
        {Command::eject,
         [&] { reset(1); },
         {{"toolbar", toolbarButton(Command::eject)}},
         [&] {
             // Ejecting clears both the player's disc and the ID of the disc the view model has
             // loaded.
             EXPECT_EQ(player().disc(), nullptr);
             EXPECT_EQ(vm().loadedDiscID(), std::nullopt);
         }},
    };

    std::set<Command> covered;
    // Each control of a row starts from that row's setUp, run again for it, and ends with the
    // row's check.
    for (const Row& row : rows) {
        covered.insert(row.command);
        for (const auto& [control, use] : row.controls) {
            SCOPED_TRACE(std::string(Plivon::PlayerActions::name(row.command)) + " by the " + control);
            row.setUp();
            // The map must hold this action once and no other action, so a control that fires
            // twice, or fires a second action, fails.
            EXPECT_EQ(triggersOf(use), (std::map<std::string, int>{{Plivon::PlayerActions::name(row.command), 1}}));
            row.check();
        }
    }
    // The set counts commands that have rows, not rows, since playPause has two; a command with no
    // row leaves it short.
    EXPECT_EQ(covered.size(), Plivon::PlayerActions::allCommands.size()) << "every command has a row";
}

// These cells change the player without triggering any shared action, so triggersOf gives an empty
// map while the state still changes.
TEST_F(SharedActions, ThePauseAndRepeatCellsKeepRulesOfTheirOwn)
{
    // The pause cell pauses and resumes only: while stopped it does nothing, where Space and the toolbar play.
    reset();
    EXPECT_TRUE(triggersOf(displayCell(Item::pause)).empty());
    EXPECT_EQ(player().state(), State::stopped);
    // From playing, the first click pauses and the second resumes.
    reset(0);
    EXPECT_TRUE(triggersOf(displayCell(Item::pause)).empty());
    EXPECT_EQ(player().state(), State::paused);
    EXPECT_TRUE(triggersOf(displayCell(Item::pause)).empty());
    EXPECT_EQ(player().state(), State::playing);

    // Each repeat cell switches its own mode on or off, where the toolbar's button cycles through the three.
    reset(0);
    // From no repeat: the disc cell turns disc repeat on, the track cell then switches to track
    // repeat, and a second click on the track cell turns repeat off.
    for (const auto& [item, mode] : {std::pair{Item::repeatDisc, RepeatMode::disc},
                                     std::pair{Item::repeatTrack, RepeatMode::track},
                                     std::pair{Item::repeatTrack, RepeatMode::none}}) {
        EXPECT_TRUE(triggersOf(displayCell(item)).empty());
        EXPECT_EQ(player().repeatMode(), mode);
    }
}

} // namespace
