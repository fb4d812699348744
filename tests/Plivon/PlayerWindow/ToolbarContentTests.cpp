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
using Plivon::ToolbarCommand;
using Plivon::ToolbarIcon;
using Plivon::ToolbarState;
namespace ToolbarContent = Plivon::ToolbarContent;

using State = ToolbarState::State;
using RepeatMode = ToolbarState::RepeatMode;
using TimeDisplayMode = ToolbarState::TimeDisplayMode;

namespace {

constexpr auto neutral = ToolbarColorRole::neutral;
constexpr auto dimmed = ToolbarColorRole::dimmed;
constexpr auto highlight = ToolbarColorRole::highlight;

const char* const clock = "clock.arrow.trianglehead.counterclockwise.rotate.90";

struct Row {
    ToolbarCommand command;
    const char* title;
    const char* help;
    const char* icon;
    bool enabled;
    ToolbarColorRole color;
};

const char* roleName(ToolbarColorRole role)
{
    switch (role) {
    case ToolbarColorRole::neutral: return "neutral";
    case ToolbarColorRole::dimmed: return "dimmed";
    case ToolbarColorRole::highlight: return "highlight";
    }
    return "?";
}

void expectRow(const ToolbarButtonContent& content, const Row& row)
{
    SCOPED_TRACE(Plivon::toolbarCommandName(row.command));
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
    const std::vector<ToolbarButtonContent> buttons = ToolbarContent::buttons(state);
    ASSERT_EQ(buttons.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        expectRow(buttons[i], rows[i]);
    }
}

ToolbarState withDisc(State state)
{
    ToolbarState s;
    s.discLoaded = true;
    s.state = state;
    s.hasBonusSection = true;
    return s;
}

TEST(ToolbarContent, WithoutADiscOnlyEjectRateAndAmplifierCanAct)
{
    expectButtons(ToolbarState(), {
        {ToolbarCommand::ejectOrInsert, "Open", "Insert Disc", "eject.fill", true, neutral},
        {ToolbarCommand::previousTrack, "Previous Track", "Previous Track", "backward.end.fill", false, dimmed},
        {ToolbarCommand::playPause, "Play", "Play", "play.fill", false, dimmed},
        {ToolbarCommand::nextTrack, "Next Track", "Next Track", "forward.end.fill", false, dimmed},
        {ToolbarCommand::stop, "Stop", "Stop", "stop.fill", false, dimmed},
        {ToolbarCommand::previousSubdivision, "Previous Subdivision", "Previous Subdivision", "chevron.left", false,
         dimmed},
        {ToolbarCommand::nextSubdivision, "Next Subdivision", "Next Subdivision", "chevron.right", false, dimmed},
        {ToolbarCommand::repeat, "Repeat Mode", "Repeat Track", "repeat", false, dimmed},
        {ToolbarCommand::shuffle, "Shuffle", "Shuffle", "shuffle", false, dimmed},
        {ToolbarCommand::countdown, "Time Mode", "Remaining Time Mode", clock, false, dimmed},
        {ToolbarCommand::scope, "Elapsed Time", "Disc Time Mode", "ElapsedTime_Track", false, dimmed},
        // No bonus-tracks button.
        {ToolbarCommand::rateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
         "gauge.with.dots.needle.67percent", true, neutral},
        {ToolbarCommand::amplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral},
    });
}

TEST(ToolbarContent, AStoppedDiscCanPlayButNotStopOrMoveByChapterYetIsDrawnNeutral)
{
    expectButtons(withDisc(State::stopped), {
        {ToolbarCommand::ejectOrInsert, "Eject", "Eject Disc", "eject.fill", true, neutral},
        {ToolbarCommand::previousTrack, "Previous Track", "Previous Track", "backward.end.fill", true, neutral},
        {ToolbarCommand::playPause, "Play", "Play", "play.fill", true, neutral},
        {ToolbarCommand::nextTrack, "Next Track", "Next Track", "forward.end.fill", true, neutral},
        {ToolbarCommand::stop, "Stop", "Stop", "stop.fill", false, neutral},
        {ToolbarCommand::previousSubdivision, "Previous Subdivision", "Previous Subdivision", "chevron.left", false,
         neutral},
        {ToolbarCommand::nextSubdivision, "Next Subdivision", "Next Subdivision", "chevron.right", false, neutral},
        {ToolbarCommand::repeat, "Repeat Mode", "Repeat Track", "repeat", true, neutral},
        {ToolbarCommand::shuffle, "Shuffle", "Shuffle", "shuffle", true, neutral},
        {ToolbarCommand::countdown, "Time Mode", "Remaining Time Mode", clock, false, neutral},
        {ToolbarCommand::scope, "Elapsed Time", "Disc Time Mode", "ElapsedTime_Track", false, neutral},
        {ToolbarCommand::bonusTracks, "Bonus Tracks", "Disable Bonus Tracks", "star.fill", true, highlight},
        {ToolbarCommand::rateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
         "gauge.with.dots.needle.67percent", true, neutral},
        {ToolbarCommand::amplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral},
    });
}

TEST(ToolbarContent, PlayingAndPausedEnableEveryTransportButtonAndPausedHighlightsThePauseSymbol)
{
    for (State state : {State::playing, State::paused}) {
        const bool paused = state == State::paused;
        SCOPED_TRACE(paused ? "paused" : "playing");
        expectButtons(withDisc(state), {
            {ToolbarCommand::ejectOrInsert, "Eject", "Eject Disc", "eject.fill", true, neutral},
            {ToolbarCommand::previousTrack, "Previous Track", "Previous Track", "backward.end.fill", true, neutral},
            {ToolbarCommand::playPause, "Pause", paused ? "Resume Playback" : "Pause", "pause.fill", true,
             paused ? highlight : neutral},
            {ToolbarCommand::nextTrack, "Next Track", "Next Track", "forward.end.fill", true, neutral},
            {ToolbarCommand::stop, "Stop", "Stop", "stop.fill", true, neutral},
            {ToolbarCommand::previousSubdivision, "Previous Subdivision", "Previous Subdivision", "chevron.left", true,
             neutral},
            {ToolbarCommand::nextSubdivision, "Next Subdivision", "Next Subdivision", "chevron.right", true, neutral},
            {ToolbarCommand::repeat, "Repeat Mode", "Repeat Track", "repeat", true, neutral},
            {ToolbarCommand::shuffle, "Shuffle", "Shuffle", "shuffle", true, neutral},
            {ToolbarCommand::countdown, "Time Mode", "Remaining Time Mode", clock, true, neutral},
            {ToolbarCommand::scope, "Elapsed Time", "Disc Time Mode", "ElapsedTime_Track", true, highlight},
            {ToolbarCommand::bonusTracks, "Bonus Tracks", "Disable Bonus Tracks", "star.fill", true, highlight},
            {ToolbarCommand::rateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
             "gauge.with.dots.needle.67percent", true, neutral},
            {ToolbarCommand::amplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral},
        });
    }
}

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
        SCOPED_TRACE(RepeatMode(c.mode).rawValue());
        ToolbarState state = withDisc(State::playing);
        state.repeatMode = c.mode;
        expectRow(ToolbarContent::button(ToolbarCommand::repeat, state),
                  {ToolbarCommand::repeat, "Repeat Mode", c.help, c.symbol, true, c.color});
        EXPECT_EQ(ToolbarContent::button(ToolbarCommand::repeat, state).width, 32.0);
        EXPECT_EQ(Plivon::PlayerViewModel::nextRepeatMode(c.mode), c.next);

        state.discLoaded = false;
        state.state = State::stopped;
        expectRow(ToolbarContent::button(ToolbarCommand::repeat, state),
                  {ToolbarCommand::repeat, "Repeat Mode", c.help, c.symbol, false, dimmed});
    }
}

TEST(ToolbarContent, ShuffleBonusRateAndAmplifierShowTheirFlagsOnTheIcon)
{
    struct Case {
        const char* name;
        bool discLoaded;
        bool on;
        Row row;
    };
    const std::vector<Case> cases{
        {"shuffle off", true, false, {ToolbarCommand::shuffle, "Shuffle", "Shuffle", "shuffle", true, neutral}},
        {"shuffle on", true, true, {ToolbarCommand::shuffle, "Shuffle", "Disable Shuffle", "shuffle", true, highlight}},
        {"shuffle on, no disc", false, true,
         {ToolbarCommand::shuffle, "Shuffle", "Disable Shuffle", "shuffle", false, dimmed}},
        {"bonus tracks enabled", true, true,
         {ToolbarCommand::bonusTracks, "Bonus Tracks", "Disable Bonus Tracks", "star.fill", true, highlight}},
        {"bonus tracks disabled", true, false,
         {ToolbarCommand::bonusTracks, "Bonus Tracks", "Enable Bonus Tracks", "star.fill", true, neutral}},
        {"rate controls on", false, true,
         {ToolbarCommand::rateControls, "Playback Rate Controls", "Disable Playback Rate Controls",
          "gauge.with.dots.needle.67percent", true, highlight}},
        {"rate controls off", true, false,
         {ToolbarCommand::rateControls, "Playback Rate Controls", "Enable Playback Rate Controls",
          "gauge.with.dots.needle.67percent", true, neutral}},
        {"amplifier on", false, true,
         {ToolbarCommand::amplifier, "Amplifier", "Disable Amplifier", "amplifier", true, highlight}},
        {"amplifier off", true, false,
         {ToolbarCommand::amplifier, "Amplifier", "Enable Amplifier", "amplifier", true, neutral}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarState state = c.discLoaded ? withDisc(State::stopped) : ToolbarState();
        state.shuffleEnabled = c.on;
        state.bonusTracksDisabled = !c.on;
        state.rateControlsEnabled = c.on;
        state.amplifierEnabled = c.on;
        expectRow(ToolbarContent::button(c.row.command, state), c.row);
    }
}

TEST(ToolbarContent, TheBonusButtonIsPresentOnlyForADiscWithABonusSection)
{
    ToolbarState state = withDisc(State::playing);
    EXPECT_TRUE(ToolbarContent::isPresent(ToolbarCommand::bonusTracks, state));
    state.hasBonusSection = false;
    EXPECT_FALSE(ToolbarContent::isPresent(ToolbarCommand::bonusTracks, state));
    // The rate-controls button then follows the time buttons directly.
    const auto buttons = ToolbarContent::buttons(state);
    ASSERT_EQ(buttons.size(), 13u);
    EXPECT_EQ(buttons[10].command, ToolbarCommand::scope);
    EXPECT_EQ(buttons[11].command, ToolbarCommand::rateControls);
    for (ToolbarCommand command : Plivon::allToolbarCommands) {
        if (command != ToolbarCommand::bonusTracks) {
            EXPECT_TRUE(ToolbarContent::isPresent(command, ToolbarState())) << Plivon::toolbarCommandName(command);
        }
    }
}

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
        SCOPED_TRACE(static_cast<int>(c.mode));
        ToolbarState state = withDisc(State::paused);
        state.timeDisplayMode = c.mode;
        expectRow(ToolbarContent::button(ToolbarCommand::countdown, state),
                  {ToolbarCommand::countdown, "Time Mode", c.countdownHelp, clock, true, c.countdownColor});
        const ToolbarButtonContent scope = ToolbarContent::button(ToolbarCommand::scope, state);
        expectRow(scope, {ToolbarCommand::scope, "Elapsed Time", c.scopeHelp, c.scopeIcon, true, highlight});
        EXPECT_EQ(scope.icon.source, ToolbarIcon::Source::asset);

        // Stopped, the scope shows the track drawing in neutral and neither button can act.
        state.state = State::stopped;
        expectRow(ToolbarContent::button(ToolbarCommand::scope, state),
                  {ToolbarCommand::scope, "Elapsed Time", c.scopeHelp, "ElapsedTime_Track", false, neutral});
        EXPECT_FALSE(ToolbarContent::button(ToolbarCommand::countdown, state).enabled);
    }
}

TEST(ToolbarContent, IconsHaveTheirFramesAndColoursComeFromTheTheme)
{
    struct Case {
        ToolbarCommand command;
        ToolbarIcon::Fit fit;
        double length;
    };
    const std::vector<Case> cases{
        {ToolbarCommand::ejectOrInsert, ToolbarIcon::Fit::height, 14},
        {ToolbarCommand::previousTrack, ToolbarIcon::Fit::height, 12},
        {ToolbarCommand::playPause, ToolbarIcon::Fit::none, 0},
        {ToolbarCommand::nextTrack, ToolbarIcon::Fit::height, 12},
        {ToolbarCommand::stop, ToolbarIcon::Fit::height, 14},
        {ToolbarCommand::previousSubdivision, ToolbarIcon::Fit::height, 16},
        {ToolbarCommand::nextSubdivision, ToolbarIcon::Fit::height, 16},
        {ToolbarCommand::repeat, ToolbarIcon::Fit::height, 16},
        {ToolbarCommand::shuffle, ToolbarIcon::Fit::height, 16},
        {ToolbarCommand::countdown, ToolbarIcon::Fit::height, 21},
        {ToolbarCommand::scope, ToolbarIcon::Fit::height, 22},
        {ToolbarCommand::bonusTracks, ToolbarIcon::Fit::height, 16},
        {ToolbarCommand::rateControls, ToolbarIcon::Fit::width, 22},
        {ToolbarCommand::amplifier, ToolbarIcon::Fit::width, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Plivon::toolbarCommandName(c.command));
        const ToolbarIcon icon = ToolbarContent::button(c.command, withDisc(State::playing)).icon;
        EXPECT_EQ(icon.fit, c.fit);
        EXPECT_EQ(icon.length, c.length);
    }
    EXPECT_EQ(ToolbarContent::button(ToolbarCommand::playPause, ToolbarState()).width, 24.0);

    const Plivon::Theme amber = Plivon::BuiltInTheme(Plivon::BuiltInTheme::amber).theme();
    EXPECT_EQ(Plivon::toolbarColor(neutral, amber), Plivon::Color::Platform::gray);
    EXPECT_EQ(Plivon::toolbarColor(dimmed, amber), Plivon::Color::Platform::gray.withOpacity(0.25));
    EXPECT_EQ(Plivon::toolbarColor(highlight, amber), amber.accentColor);
}

} // namespace
