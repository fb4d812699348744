// What every toolbar button shows, as tables over the player's states: no disc, a disc stopped, playing and paused;
// the repeat modes, shuffle, the bonus tracks, the rate controls and the amplifier on and off; the seven time modes.
// Each row gives a button's title, help text, icon, enabled state and colour role.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plivon/PlayerWindow/ToolbarContent.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

using Plivon::ToolbarButtonContent;
using Plivon::ToolbarColorRole;
using Command = Plivon::PlayerActions::Command;
using Plivon::ToolbarIcon;
using Plivon::ToolbarState;
namespace ToolbarContent = Plivon::ToolbarContent;

using State = ToolbarState::State;
using RepeatMode = ToolbarState::RepeatMode;
using TimeDisplayMode = ToolbarState::TimeDisplayMode;

namespace {

// Short names for the three colour roles, so each table row below fits on one or two lines.
constexpr auto neutral = ToolbarColorRole::neutral;
constexpr auto dimmed = ToolbarColorRole::dimmed;
constexpr auto highlight = ToolbarColorRole::highlight;

// Icon name of the countdown button. It is shared by every row that shows that button, because the
// icon stays the same in all states and time modes.
const char* const clock = "clock.arrow.trianglehead.counterclockwise.rotate.90";

// One expected toolbar button: its command, title, help text, icon name, whether it can act, and
// its colour role. A table is a vector of these in toolbar order.
struct Row {
    Command command;
    const char* title;
    const char* help;
    const char* icon;
    bool enabled;
    ToolbarColorRole color;
};

// Turns a colour role into text so that a failed comparison prints a readable name instead of an
// enum value. A value outside the three named roles gives "?".
const char* roleName(ToolbarColorRole role)
{
    switch (role) {
    case ToolbarColorRole::neutral: return "neutral";
    case ToolbarColorRole::dimmed: return "dimmed";
    case ToolbarColorRole::highlight: return "highlight";
    }
    return "?";
}

// Checks every field of one button against a row. The trace names the command, so a failure inside
// a long table points at the right button. Title and help are Qt strings and are converted to
// std::string before comparing.
void expectRow(const ToolbarButtonContent& content, const Row& row)
{
    SCOPED_TRACE(Plivon::PlayerActions::name(row.command));
    EXPECT_EQ(content.command, row.command);
    EXPECT_EQ(content.title.toStdString(), row.title);
    EXPECT_EQ(content.help.toStdString(), row.help);
    EXPECT_EQ(content.icon.name, row.icon);
    EXPECT_EQ(content.enabled, row.enabled);
    EXPECT_STREQ(roleName(content.color), roleName(row.color));
}

/// The buttons of `state` are exactly `rows`, in this order.
void expectButtons(const ToolbarState& state, const std::vector<Row>& rows)
{
    // The size check is fatal. A table with the wrong count stops here instead of indexing past
    // the shorter vector. Rows are then matched by position, so the order of the table is part of
    // what is tested.
    const std::vector<ToolbarButtonContent> buttons = ToolbarContent::buttons(state);
    ASSERT_EQ(buttons.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        expectRow(buttons[i], rows[i]);
    }
}

// A state with a disc in the given transport state and a bonus section, so the bonus-tracks button
// is present. Every other field keeps its default from ToolbarState().
ToolbarState withDisc(State state)
{
    ToolbarState s;
    s.discLoaded = true;
    s.state = state;
    s.hasBonusSection = true;
    return s;
}

// With the default state (no disc), eject reads "Open"/"Insert Disc". Every transport, repeat,
// shuffle and time button is disabled and dimmed. There are thirteen rows because no bonus section
// means no bonus button. Rate controls and amplifier still act.
TEST(ToolbarContent, WithoutADiscOnlyEjectRateAndAmplifierCanAct)
{
    expectButtons(ToolbarState(), {
        {Command::eject, "Open", "Insert Disc", "eject.fill", true, neutral},
        {Command::previousTrack, "Previous Track", "Previous Track", "backward.end.fill", false, dimmed},
        {Command::playPause, "Play", "Play", "play.fill", false, dimmed},
        {Command::nextTrack, "Next Track", "Next Track", "forward.end.fill", false, dimmed},
        {Command::stop, "Stop", "Stop", "stop.fill", false, dimmed},
        {Command::previousSubdivision, "Previous Subdivision", "Previous Subdivision", "chevron.left", false,
         dimmed},
        {Command::nextSubdivision, "Next Subdivision", "Next Subdivision", "chevron.right", false, dimmed},
        {Command::cycleRepeatMode, "Repeat Mode", "Repeat Track", "repeat", false, dimmed},
        {Command::toggleShuffle, "Shuffle", "Shuffle", "shuffle", false, dimmed},
        {Command::toggleCountdown, "Time Mode", "Remaining Time Mode", clock, false, dimmed},
        {Command::toggleDiscTrackScope, "Elapsed Time", "Disc Time Mode", "ElapsedTime_Track", false, dimmed},
        // No bonus-tracks button.
        {Command::toggleRateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
         "gauge.with.dots.needle.67percent", true, neutral},
        {Command::toggleAmplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral},
    });
}

// Stopped with a disc: stop, both subdivision buttons and both time buttons are disabled but drawn
// neutral, not dimmed. Dimming is kept for the no-disc state. The bonus button is highlighted and
// offers "Disable Bonus Tracks" because the default state leaves bonus tracks enabled.
TEST(ToolbarContent, AStoppedDiscCanPlayButNotStopOrMoveByChapterYetIsDrawnNeutral)
{
    expectButtons(withDisc(State::stopped), {
        {Command::eject, "Eject", "Eject Disc", "eject.fill", true, neutral},
        {Command::previousTrack, "Previous Track", "Previous Track", "backward.end.fill", true, neutral},
        {Command::playPause, "Play", "Play", "play.fill", true, neutral},
        {Command::nextTrack, "Next Track", "Next Track", "forward.end.fill", true, neutral},
        {Command::stop, "Stop", "Stop", "stop.fill", false, neutral},
        {Command::previousSubdivision, "Previous Subdivision", "Previous Subdivision", "chevron.left", false,
         neutral},
        {Command::nextSubdivision, "Next Subdivision", "Next Subdivision", "chevron.right", false, neutral},
        {Command::cycleRepeatMode, "Repeat Mode", "Repeat Track", "repeat", true, neutral},
        {Command::toggleShuffle, "Shuffle", "Shuffle", "shuffle", true, neutral},
        {Command::toggleCountdown, "Time Mode", "Remaining Time Mode", clock, false, neutral},
        {Command::toggleDiscTrackScope, "Elapsed Time", "Disc Time Mode", "ElapsedTime_Track", false, neutral},
        {Command::toggleBonusTracks, "Bonus Tracks", "Disable Bonus Tracks", "star.fill", true, highlight},
        {Command::toggleRateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
         "gauge.with.dots.needle.67percent", true, neutral},
        {Command::toggleAmplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral},
    });
}

// Playing and paused share one table. Only the play/pause button's help and colour depend on the
// state; its title stays "Pause" and its icon "pause.fill" in both. The disc/track scope button is
// highlighted whenever the disc is playing or paused.
TEST(ToolbarContent, PlayingAndPausedEnableEveryTransportButtonAndPausedHighlightsThePauseSymbol)
{
    for (State state : {State::playing, State::paused}) {
        const bool paused = state == State::paused;
        SCOPED_TRACE(paused ? "paused" : "playing");
        expectButtons(withDisc(state), {
            {Command::eject, "Eject", "Eject Disc", "eject.fill", true, neutral},
            {Command::previousTrack, "Previous Track", "Previous Track", "backward.end.fill", true, neutral},
            {Command::playPause, "Pause", paused ? "Resume Playback" : "Pause", "pause.fill", true,
             paused ? highlight : neutral},
            {Command::nextTrack, "Next Track", "Next Track", "forward.end.fill", true, neutral},
            {Command::stop, "Stop", "Stop", "stop.fill", true, neutral},
            {Command::previousSubdivision, "Previous Subdivision", "Previous Subdivision", "chevron.left", true,
             neutral},
            {Command::nextSubdivision, "Next Subdivision", "Next Subdivision", "chevron.right", true, neutral},
            {Command::cycleRepeatMode, "Repeat Mode", "Repeat Track", "repeat", true, neutral},
            {Command::toggleShuffle, "Shuffle", "Shuffle", "shuffle", true, neutral},
            {Command::toggleCountdown, "Time Mode", "Remaining Time Mode", clock, true, neutral},
            {Command::toggleDiscTrackScope, "Elapsed Time", "Disc Time Mode", "ElapsedTime_Track", true, highlight},
            {Command::toggleBonusTracks, "Bonus Tracks", "Disable Bonus Tracks", "star.fill", true, highlight},
            {Command::toggleRateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
             "gauge.with.dots.needle.67percent", true, neutral},
            {Command::toggleAmplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral},
        });
    }
}

// Each case gives a repeat mode, the icon and help it shows, its colour and the mode a click moves
// to. The help names the action of the next click, so mode none says "Repeat Track". Only track
// mode swaps to the "repeat.1" icon, and any mode other than none is highlighted.
TEST(ToolbarContent, TheRepeatButtonCyclesNoneTrackDiscAndDimsWithoutADisc)
{
    struct Case {
        RepeatMode mode;
        const char* symbol;
        const char* help;
        ToolbarColorRole color;
        RepeatMode next;
    };
    const std::vector<Case> cases{
        {RepeatMode::none, "repeat", "Repeat Track", neutral, RepeatMode::track},
        {RepeatMode::track, "repeat.1", "Repeat Disc", highlight, RepeatMode::disc},
        {RepeatMode::disc, "repeat", "Disable Repeat", highlight, RepeatMode::none},
    };
    for (const Case& c : cases) {
        // The trace shows the mode's raw value, so a failure names the case.
        SCOPED_TRACE(RepeatMode(c.mode).rawValue());
        ToolbarState state = withDisc(State::playing);
        state.repeatMode = c.mode;
        expectRow(ToolbarContent::button(Command::cycleRepeatMode, state),
                  {Command::cycleRepeatMode, "Repeat Mode", c.help, c.symbol, true, c.color});
        // The repeat button is 32 points wide in every mode.
        EXPECT_EQ(ToolbarContent::button(Command::cycleRepeatMode, state).width, 32.0);
        // Checks that the view model's cycle (none to track to disc to none) agrees with what each
        // help text promises.
        EXPECT_EQ(Plivon::PlayerViewModel::nextRepeatMode(c.mode), c.next);

        // With no disc, the icon and help still follow the mode, but the button cannot act and
        // turns dimmed instead of highlighted.
        state.discLoaded = false;
        state.state = State::stopped;
        expectRow(ToolbarContent::button(Command::cycleRepeatMode, state),
                  {Command::cycleRepeatMode, "Repeat Mode", c.help, c.symbol, false, dimmed});
    }
}

// One flag per case, c.on, drives all four state flags at once, and each case checks only its own
// button. bonusTracksDisabled takes the inverse, so "on" means bonus tracks are enabled. Shuffle
// without a disc is disabled and dimmed even when on. Rate controls and amplifier stay enabled and
// follow their flag with or without a disc.
TEST(ToolbarContent, ShuffleBonusRateAndAmplifierShowTheirFlagsOnTheIcon)
{
    struct Case {
        const char* name;
        bool discLoaded;
        bool on;
        Row row;
    };
    const std::vector<Case> cases{
        {"shuffle off", true, false, {Command::toggleShuffle, "Shuffle", "Shuffle", "shuffle", true, neutral}},
        {"shuffle on", true, true, {Command::toggleShuffle, "Shuffle", "Disable Shuffle", "shuffle", true, highlight}},
        {"shuffle on, no disc", false, true,
         {Command::toggleShuffle, "Shuffle", "Disable Shuffle", "shuffle", false, dimmed}},
        {"bonus tracks enabled", true, true,
         {Command::toggleBonusTracks, "Bonus Tracks", "Disable Bonus Tracks", "star.fill", true, highlight}},
        {"bonus tracks disabled", true, false,
         {Command::toggleBonusTracks, "Bonus Tracks", "Enable Bonus Tracks", "star.fill", true, neutral}},
        {"rate controls on", false, true,
         {Command::toggleRateControls, "Playback Rate Controls", "Disable Playback Rate Controls",
          "gauge.with.dots.needle.67percent", true, highlight}},
        {"rate controls off", true, false,
         {Command::toggleRateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
          "gauge.with.dots.needle.67percent", true, neutral}},
        {"amplifier on", false, true,
         {Command::toggleAmplifier, "Amplifier", "Disable Amplifier", "amplifier", true, highlight}},
        {"amplifier off", true, false,
         {Command::toggleAmplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a disc the state is the default, which has no bonus section.
        ToolbarState state = c.discLoaded ? withDisc(State::stopped) : ToolbarState();
        state.shuffleEnabled = c.on;
        state.bonusTracksDisabled = !c.on;
        state.rateControlsEnabled = c.on;
        state.amplifierEnabled = c.on;
        expectRow(ToolbarContent::button(c.row.command, state), c.row);
    }
}

// The bonus button's presence follows hasBonusSection alone. Without it the toolbar has thirteen
// buttons and rate controls sit at index 11, right after the scope button.
TEST(ToolbarContent, TheBonusButtonIsPresentOnlyForADiscWithABonusSection)
{
    ToolbarState state = withDisc(State::playing);
    EXPECT_TRUE(ToolbarContent::isPresent(Command::toggleBonusTracks, state));
    state.hasBonusSection = false;
    EXPECT_FALSE(ToolbarContent::isPresent(Command::toggleBonusTracks, state));
    // The rate-controls button then follows the time buttons directly.
    const auto buttons = ToolbarContent::buttons(state);
    ASSERT_EQ(buttons.size(), 13u);
    EXPECT_EQ(buttons[10].command, Command::toggleDiscTrackScope);
    EXPECT_EQ(buttons[11].command, Command::toggleRateControls);
    // Every toolbar command except the bonus toggle is present even in the default no-disc state.
    for (Command command : Plivon::toolbarCommands) {
        if (command != Command::toggleBonusTracks) {
            EXPECT_TRUE(ToolbarContent::isPresent(command, ToolbarState())) << Plivon::PlayerActions::name(command);
        }
    }
    // The commands the toolbar has no button of.
    for (Command command : {Command::stopOrEject, Command::cycleTimeDisplayMode, Command::toggleMute}) {
        // These commands exist but have no toolbar button. isPresent reports false, and button()
        // still returns content, with an empty title.
        SCOPED_TRACE(Plivon::PlayerActions::name(command));
        EXPECT_FALSE(ToolbarContent::isPresent(command, withDisc(State::playing)));
        EXPECT_TRUE(ToolbarContent::button(command, withDisc(State::playing)).title.isEmpty());
    }
}

// Each case gives a time mode, the countdown button's help and colour, and the scope button's help
// and icon. The subdivision modes and discCountdownWithoutBonus give both buttons empty help. The
// countdown button is highlighted only in discCountdown and trackCountdown. The scope icon shows
// the track drawing only in the two track modes; every other mode shows the disc drawing.
TEST(ToolbarContent, TheTimeButtonsFollowTheTimeModeWhileADiscPlays)
{
    struct Case {
        TimeDisplayMode mode;
        const char* countdownHelp;
        ToolbarColorRole countdownColor;
        const char* scopeHelp;
        const char* scopeIcon;
    };
    const std::vector<Case> cases{
        {TimeDisplayMode::discElapsed, "Remaining Time Mode", neutral, "Track Time Mode", "ElapsedTime_Disc"},
        {TimeDisplayMode::discCountdown, "Elapsed Time Mode", highlight, "Track Time Mode", "ElapsedTime_Disc"},
        {TimeDisplayMode::discCountdownWithoutBonus, "", neutral, "", "ElapsedTime_Disc"},
        {TimeDisplayMode::trackElapsed, "Remaining Time Mode", neutral, "Disc Time Mode", "ElapsedTime_Track"},
        {TimeDisplayMode::trackCountdown, "Elapsed Time Mode", highlight, "Disc Time Mode", "ElapsedTime_Track"},
        {TimeDisplayMode::subdivisionElapsed, "", neutral, "", "ElapsedTime_Disc"},
        {TimeDisplayMode::subdivisionCountdown, "", neutral, "", "ElapsedTime_Disc"},
    };
    for (const Case& c : cases) {
        // The mode is cast to int so the trace can print it.
        SCOPED_TRACE(static_cast<int>(c.mode));
        ToolbarState state = withDisc(State::paused);
        state.timeDisplayMode = c.mode;
        expectRow(ToolbarContent::button(Command::toggleCountdown, state),
                  {Command::toggleCountdown, "Time Mode", c.countdownHelp, clock, true, c.countdownColor});
        const ToolbarButtonContent scope = ToolbarContent::button(Command::toggleDiscTrackScope, state);
        // While the disc is paused, the scope button is highlighted in every mode.
        expectRow(scope, {Command::toggleDiscTrackScope, "Elapsed Time", c.scopeHelp, c.scopeIcon, true, highlight});
        // The scope icons are assets, not symbol names like the other buttons' icons.
        EXPECT_EQ(scope.icon.source, ToolbarIcon::Source::asset);

        // Stopped, the scope shows the track drawing in neutral and neither button can act.
        state.state = State::stopped;
        // Once stopped, the scope button shows the track drawing in every mode, drawn neutral and
        // disabled. Its help still follows the mode.
        expectRow(ToolbarContent::button(Command::toggleDiscTrackScope, state),
                  {Command::toggleDiscTrackScope, "Elapsed Time", c.scopeHelp, "ElapsedTime_Track", false, neutral});
        EXPECT_FALSE(ToolbarContent::button(Command::toggleCountdown, state).enabled);
    }
}

// Each case gives a command and the axis and length its icon is fitted to. Most fit to a height
// between 12 and 22. Rate controls and amplifier fit to a width of 22. Play/pause has no fit and
// length 0.
TEST(ToolbarContent, IconsHaveTheirFramesAndColoursComeFromTheTheme)
{
    struct Case {
        Command command;
        ToolbarIcon::Fit fit;
        double length;
    };
    const std::vector<Case> cases{
        {Command::eject, ToolbarIcon::Fit::height, 14},
        {Command::previousTrack, ToolbarIcon::Fit::height, 12},
        {Command::playPause, ToolbarIcon::Fit::none, 0},
        {Command::nextTrack, ToolbarIcon::Fit::height, 12},
        {Command::stop, ToolbarIcon::Fit::height, 14},
        {Command::previousSubdivision, ToolbarIcon::Fit::height, 16},
        {Command::nextSubdivision, ToolbarIcon::Fit::height, 16},
        {Command::cycleRepeatMode, ToolbarIcon::Fit::height, 16},
        {Command::toggleShuffle, ToolbarIcon::Fit::height, 16},
        {Command::toggleCountdown, ToolbarIcon::Fit::height, 21},
        {Command::toggleDiscTrackScope, ToolbarIcon::Fit::height, 22},
        {Command::toggleBonusTracks, ToolbarIcon::Fit::height, 16},
        {Command::toggleRateControls, ToolbarIcon::Fit::width, 22},
        {Command::toggleAmplifier, ToolbarIcon::Fit::width, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Plivon::PlayerActions::name(c.command));
        const ToolbarIcon icon = ToolbarContent::button(c.command, withDisc(State::playing)).icon;
        EXPECT_EQ(icon.fit, c.fit);
        EXPECT_EQ(icon.length, c.length);
    }
    // The play/pause button is 24 points wide, narrower than the 32 of the repeat button.
    EXPECT_EQ(ToolbarContent::button(Command::playPause, ToolbarState()).width, 24.0);

    // Neutral maps to the platform gray and dimmed to that gray at a quarter opacity. Only
    // highlight takes its colour from the theme, here the amber accent.
    const Plivon::Theme amber = Plivon::BuiltInTheme(Plivon::BuiltInTheme::amber).theme();
    EXPECT_EQ(Plivon::toolbarColor(neutral, amber), Plivon::Color::Platform::gray);
    EXPECT_EQ(Plivon::toolbarColor(dimmed, amber), Plivon::Color::Platform::gray.withOpacity(0.25));
    EXPECT_EQ(Plivon::toolbarColor(highlight, amber), amber.accentColor);
}

} // namespace
