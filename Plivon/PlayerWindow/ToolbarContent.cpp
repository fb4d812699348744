/*
 * Turns a snapshot of the player's state into the contents of the toolbar's buttons.
 * ToolbarState::of reads the view model; button switches on the command to choose title, help
 * text, icon, enabled state and colour role, with help text naming what a press would do next;
 * buttons walks toolbarCommands in order and keeps those isPresent allows. Colours stay as roles
 * in the content and are resolved against a theme by toolbarColor only when a button is shown, so
 * the contents compare equal across themes.
 */
#include "Plivon/PlayerWindow/ToolbarContent.h"

#include <algorithm>

#include "Plivon/Themes/Theme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

using Command = PlayerActions::Command;
using State = ToolbarState::State;
using RepeatMode = ToolbarState::RepeatMode;
using TimeDisplayMode = ToolbarState::TimeDisplayMode;

Color toolbarColor(ToolbarColorRole role, const Theme& theme)
{
    switch (role) {
    case ToolbarColorRole::neutral: return Color::controlGray;
    case ToolbarColorRole::dimmed: return Color::controlGray.withOpacity(0.25);
    case ToolbarColorRole::highlight: return theme.accentColor;
    }
    // Reached only for a value outside the three declared roles.
    return Color::controlGray;
}

ToolbarState ToolbarState::of(const PlayerViewModel& playerVM)
{
    ToolbarState state;
    state.discLoaded = playerVM.loadedDiscID().has_value();
    state.state = playerVM.state();
    state.repeatMode = playerVM.repeatMode();
    state.shuffleEnabled = playerVM.shuffleEnabled();
    state.bonusTracksDisabled = playerVM.bonusTracksDisabled();
    state.timeDisplayMode = playerVM.timeDisplayMode();
    state.rateControlsEnabled = playerVM.rateControlsEnabled();
    state.amplifierEnabled = playerVM.amplifierEnabled();
    const auto& disc = playerVM.disc();
    // A bonus section needs a loaded disc and a disc model with a first bonus track index; a null
    // disc counts as none.
    state.hasBonusSection = state.discLoaded && disc && disc->firstBonusTrackIndex().has_value();
    return state;
}

namespace ToolbarContent {

namespace {

ToolbarIcon symbol(std::string name, ToolbarIcon::Fit fit, double length)
{
    return ToolbarIcon{ToolbarIcon::Source::symbol, std::move(name), fit, length};
}

ToolbarIcon asset(std::string name, double height)
{
    // Assets are always fitted by height; symbols choose their fit.
    return ToolbarIcon{ToolbarIcon::Source::asset, std::move(name), ToolbarIcon::Fit::height, height};
}

ToolbarButtonContent make(Command command, const char* title, const char* help, ToolbarIcon icon,
                          bool enabled, ToolbarColorRole color)
{
    ToolbarButtonContent content;
    content.command = command;
    content.title = QString::fromUtf8(title);
    content.help = QString::fromUtf8(help);
    content.icon = std::move(icon);
    content.enabled = enabled;
    content.color = color;
    return content;
}

ToolbarColorRole neutralOrDimmed(bool neutral)
{
    return neutral ? ToolbarColorRole::neutral : ToolbarColorRole::dimmed;
}

ToolbarColorRole highlightOrNeutral(bool on)
{
    return on ? ToolbarColorRole::highlight : ToolbarColorRole::neutral;
}

bool isCountdown(TimeDisplayMode mode)
{
    return mode == TimeDisplayMode::discCountdown || mode == TimeDisplayMode::trackCountdown;
}

const char* countdownHelp(TimeDisplayMode mode)
{
    switch (mode) {
    case TimeDisplayMode::discElapsed:
    // Help names the mode a press switches to: an elapsed mode offers remaining time, a countdown
    // mode offers elapsed time.
    case TimeDisplayMode::trackElapsed: return "Remaining Time Mode";
    case TimeDisplayMode::discCountdown:
    case TimeDisplayMode::trackCountdown: return "Elapsed Time Mode";
    // Any other time mode gets empty help, which the button shows as no tooltip.
    default: return "";
    }
}

const char* scopeHelp(TimeDisplayMode mode)
{
    switch (mode) {
    case TimeDisplayMode::discElapsed:
    case TimeDisplayMode::discCountdown: return "Track Time Mode";
    case TimeDisplayMode::trackElapsed:
    case TimeDisplayMode::trackCountdown: return "Disc Time Mode";
    default: return "";
    }
}

const char* repeatHelp(RepeatMode mode)
{
    switch (mode) {
    // Each mode's help names the following one: none offers track repeat, track offers disc
    // repeat, disc offers turning repeat off.
    case RepeatMode::none: return "Repeat Track";
    case RepeatMode::track: return "Repeat Disc";
    case RepeatMode::disc: return "Disable Repeat";
    }
    return "";
}

} // namespace

ToolbarButtonContent button(Command command, const ToolbarState& s)
{
    using Fit = ToolbarIcon::Fit;
    const bool disc = s.discLoaded;
    const bool stopped = s.state == State::stopped;
    // With no disc the player is always stopped, so "active" means "a disc is loaded" in practice.
    const bool active = !stopped || disc;
    // The buttons that move within a playing disc.
    const bool running = disc && !stopped;

    switch (command) {
    case Command::eject:
        // Always enabled and neutral: with a disc it ejects, without one it offers to insert a
        // disc.
        return make(command, disc ? "Eject" : "Open", disc ? "Eject Disc" : "Insert Disc",
                    symbol("eject.fill", Fit::height, 14), true, ToolbarColorRole::neutral);
    case Command::previousTrack:
        // Track skips need only a disc, so they stay enabled while a loaded disc is stopped; with
        // no disc they are disabled and dimmed.
        return make(command, "Previous Track", "Previous Track", symbol("backward.end.fill", Fit::height, 12), disc,
                    neutralOrDimmed(disc));
    case Command::playPause: {
        const bool paused = s.state == State::paused;
        // No disc: dimmed; a paused disc: highlight; playing or stopped with a disc: neutral.
        // Title and symbol follow stopped alone, so a paused player shows Pause with the help
        // "Resume Playback".
        ToolbarColorRole color = ToolbarColorRole::dimmed;
        if (disc) {
            color = paused ? ToolbarColorRole::highlight : ToolbarColorRole::neutral;
        }
        ToolbarButtonContent content =
            make(command, stopped ? "Play" : "Pause", stopped ? "Play" : (paused ? "Resume Playback" : "Pause"),
                 symbol(stopped ? "play.fill" : "pause.fill", Fit::none, 0), disc, color);
        // With Fit::none the icon fits the 16-point box, so the fixed 24 sets the button's width
        // for both the play and the pause symbol.
        content.width = 24;
        return content;
    }
    case Command::nextTrack:
        return make(command, "Next Track", "Next Track", symbol("forward.end.fill", Fit::height, 12), disc,
                    neutralOrDimmed(disc));
    case Command::stop:
        // Traced: a loaded, stopped disc gives running false and active true, so the button is
        // disabled but neutral; no disc gives both false, so disabled and dimmed.
        return make(command, "Stop", "Stop", symbol("stop.fill", Fit::height, 14), running, neutralOrDimmed(active));
    case Command::previousSubdivision:
        return make(command, "Previous Subdivision", "Previous Subdivision", symbol("chevron.left", Fit::height, 16),
                    running, neutralOrDimmed(active));
    case Command::nextSubdivision:
        return make(command, "Next Subdivision", "Next Subdivision", symbol("chevron.right", Fit::height, 16), running,
                    neutralOrDimmed(active));
    case Command::cycleRepeatMode: {
        // With a disc the button is highlighted for track or disc repeat; the repeat.1 symbol
        // marks track repeat only.
        ToolbarColorRole color = ToolbarColorRole::dimmed;
        if (disc) {
            color = highlightOrNeutral(s.repeatMode != RepeatMode::none);
        }
        ToolbarButtonContent content =
            make(command, "Repeat Mode", repeatHelp(s.repeatMode),
                 symbol(s.repeatMode == RepeatMode::track ? "repeat.1" : "repeat", Fit::height, 16), disc, color);
        content.width = 32;
        return content;
    }
    case Command::toggleShuffle:
        return make(command, "Shuffle", s.shuffleEnabled ? "Disable Shuffle" : "Shuffle",
                    symbol("shuffle", Fit::height, 16), disc,
                    disc ? highlightOrNeutral(s.shuffleEnabled) : ToolbarColorRole::dimmed);
    case Command::toggleCountdown: {
        ToolbarColorRole color = ToolbarColorRole::dimmed;
        // Colour follows active while enabling follows running, so a loaded but stopped disc shows
        // its countdown state on a button that cannot be pressed.
        if (active) {
            color = highlightOrNeutral(isCountdown(s.timeDisplayMode));
        }
        return make(command, "Time Mode", countdownHelp(s.timeDisplayMode),
                    symbol("clock.arrow.trianglehead.counterclockwise.rotate.90", Fit::height, 21), running, color);
    }
    case Command::toggleDiscTrackScope: {
        // Stopped or without a disc the track drawing is shown in neutral or dimmed; while a disc
        // runs the drawing shows the current scope and is always highlighted.
        const char* artwork = "ElapsedTime_Track";
        ToolbarColorRole color = neutralOrDimmed(active);
        if (!stopped && disc) {
            const bool track = s.timeDisplayMode == TimeDisplayMode::trackElapsed ||
                               s.timeDisplayMode == TimeDisplayMode::trackCountdown;
            artwork = track ? "ElapsedTime_Track" : "ElapsedTime_Disc";
            color = ToolbarColorRole::highlight;
        }
        return make(command, "Elapsed Time", scopeHelp(s.timeDisplayMode), asset(artwork, 22), running, color);
    }
    case Command::toggleBonusTracks:
        // Always enabled, and highlighted while bonus tracks play; the button is only in the
        // toolbar when isPresent finds a bonus section.
        return make(command, "Bonus Tracks", s.bonusTracksDisabled ? "Enable Bonus Tracks" : "Disable Bonus Tracks",
                    symbol("star.fill", Fit::height, 16), true, highlightOrNeutral(!s.bonusTracksDisabled));
    case Command::toggleRateControls:
        return make(command, "Playback Rate Controls",
                    s.rateControlsEnabled ? "Disable Playback Rate Controls" : "Enable Playback Rate Controls",
                    symbol("gauge.with.dots.needle.67percent", Fit::width, 22), true,
                    highlightOrNeutral(s.rateControlsEnabled));
    case Command::toggleAmplifier:
        return make(command, "Amplifier", s.amplifierEnabled ? "Disable Amplifier" : "Enable Amplifier",
                    symbol("amplifier", Fit::width, 22), true, highlightOrNeutral(s.amplifierEnabled));
    // Given by the menus, the display and the other controls of the window.
    case Command::stopOrEject:
    case Command::cycleTimeDisplayMode:
    case Command::increaseSpeed:
    case Command::increaseSpeedMore:
    case Command::decreaseSpeed:
    case Command::decreaseSpeedMore:
    case Command::resetSpeed:
    case Command::increaseVolume:
    case Command::decreaseVolume:
    case Command::toggleMute: break;
    }
    // Commands without a button fall through to a content carrying only the command: empty title
    // and help, the default icon.
    ToolbarButtonContent none;
    none.command = command;
    return none;
}

bool isPresent(Command command, const ToolbarState& state)
{
    // A command outside toolbarCommands is never present, whatever the state.
    if (std::find(toolbarCommands.begin(), toolbarCommands.end(), command) == toolbarCommands.end()) {
        return false;
    }
    // The bonus-tracks button is the only one whose presence depends on state.
    return command != Command::toggleBonusTracks || state.hasBonusSection;
}

std::vector<ToolbarButtonContent> buttons(const ToolbarState& state)
{
    std::vector<ToolbarButtonContent> result;
    // Walking toolbarCommands keeps toolbar order; a disc without a bonus section yields 13 of the
    // 14 buttons.
    for (Command command : toolbarCommands) {
        if (isPresent(command, state)) {
            result.push_back(button(command, state));
        }
    }
    return result;
}

} // namespace ToolbarContent

} // namespace Plivon
