#pragma once
// What the player window's toolbar shows for one state of the player: for every button its title, help text, icon,
// enabled state and colour role. A pure function of a ToolbarState, which is read from the view model at each change
// the toolbar observes; PlayerToolbar applies the result to its buttons and performs the commands.
//
// The toolbar imitates the button row of a CD player: on the leading side eject/insert, the "Playback" group
// (previous track, play/pause, next track), stop and the "Chapters" group (previous and next subdivision); on the
// trailing side the option buttons (repeat, shuffle; the two time-mode buttons; bonus tracks, playback-rate controls
// and amplifier). A button's colour shows the state, its help text says what pressing it will do.

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Graphics/Color.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace Plivon {

class PlayerViewModel;
struct Theme;

/// The colour a toolbar label is drawn in.
enum class ToolbarColorRole {
    neutral,   ///< the platform's standard grey
    dimmed,    ///< the standard grey at opacity 0.25: cannot act without a disc
    highlight, ///< the theme's accent colour: a mode that is on, or a paused player
};

/// The colour of a role in a theme.
Color toolbarColor(ToolbarColorRole role, const Theme& theme);

/// The toolbar's buttons, named by the command each triggers, in toolbar order: the leading items (eject/insert, the
/// "Playback" group, stop, the "Chapters" group), then the option buttons. The eject/insert button triggers `eject`
/// with a disc and asks for the cue-sheet open panel without one.
inline constexpr std::array toolbarCommands{
    PlayerActions::Command::eject,               PlayerActions::Command::previousTrack,
    PlayerActions::Command::playPause,           PlayerActions::Command::nextTrack,
    PlayerActions::Command::stop,                PlayerActions::Command::previousSubdivision,
    PlayerActions::Command::nextSubdivision,     PlayerActions::Command::cycleRepeatMode,
    PlayerActions::Command::toggleShuffle,       PlayerActions::Command::toggleCountdown,
    PlayerActions::Command::toggleDiscTrackScope, PlayerActions::Command::toggleBonusTracks,
    PlayerActions::Command::toggleRateControls,  PlayerActions::Command::toggleAmplifier,
};
/// A toolbar icon: a symbol of SymbolImage or one of the toolbar's own drawings (ToolbarArtwork), drawn as a
/// template, scaled to fit its frame keeping its aspect ratio.
struct ToolbarIcon {
    enum class Source { symbol, asset };
    /// Which side of the frame is fixed; `none`: the icon only fits the button's box.
    enum class Fit { height, width, none };

    Source source = Source::symbol;
    std::string name;
    Fit fit = Fit::height;
    /// The fixed side's length, in points.
    double length = 16;

    bool operator==(const ToolbarIcon&) const = default;
};

/// What one toolbar button shows.
struct ToolbarButtonContent {
    PlayerActions::Command command = PlayerActions::Command::eject;
    /// Shown as written; the accessible name of the button.
    QString title;
    /// The tooltip; empty for none.
    QString help;
    ToolbarIcon icon;
    bool enabled = true;
    ToolbarColorRole color = ToolbarColorRole::neutral;
    /// The button's own width in points (play/pause, repeat); absent: as wide as its icon.
    std::optional<double> width;

    bool operator==(const ToolbarButtonContent&) const = default;
};

/// The values the toolbar is built from.
struct ToolbarState {
    using State = PlivonKit::AudioDiscPlayer::State;
    using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;
    using TimeDisplayMode = PlivonKit::AudioDisc::TimeDisplayMode;

    bool discLoaded = false;
    State state = State::stopped;
    RepeatMode repeatMode = RepeatMode::none;
    bool shuffleEnabled = false;
    bool bonusTracksDisabled = false;
    TimeDisplayMode timeDisplayMode = TimeDisplayMode::trackElapsed;
    bool rateControlsEnabled = false;
    bool amplifierEnabled = false;
    /// The loaded disc has a bonus section: the disc model's validated first bonus track, not the raw index of
    /// the release metadata, which can name no track.
    bool hasBonusSection = false;

    /// The state of the view model and of its player's disc.
    static ToolbarState of(const PlayerViewModel& playerVM);

    bool operator==(const ToolbarState&) const = default;
};

namespace ToolbarContent {

/// Titles of the two groups of the leading side.
inline const char* const playbackGroupTitle = "Playback";
inline const char* const chaptersGroupTitle = "Chapters";

/// The button of `command` in `state`; for a command the toolbar has no button of, an empty content (no title).
ToolbarButtonContent button(PlayerActions::Command command, const ToolbarState& state);
/// Whether the button is in the toolbar: every one of toolbarCommands but the bonus-tracks button, which needs a disc
/// with a bonus section.
bool isPresent(PlayerActions::Command command, const ToolbarState& state);
/// The buttons present in `state`, in toolbar order.
std::vector<ToolbarButtonContent> buttons(const ToolbarState& state);

} // namespace ToolbarContent

} // namespace Plivon
