#pragma once
// The actions of the player's commands that the window offers: the Playback menu's items, the View menu's two
// toggles, the toolbar's buttons, the display's cells, the track list's bonus header, the rate control's reset and
// the volume dial. Every control of a command triggers its one action, and the action runs the view model's command,
// so a command does the same from wherever it is given. `Command` is the one list of them: the menus and the toolbar
// name their items by it.
//
// The actions carry only the command: their titles, key equivalents and icons belong to the menus that show them.
// Every action stays enabled; a command that cannot act does nothing.
//
// Lifecycle: made by the view model, which owns them (PlayerViewModel::actions()). GUI thread only.

#include <QObject>

#include <array>

class QAction;

namespace Plivon {

class PlayerViewModel;

class PlayerActions final : public QObject {
    Q_OBJECT

public:
    /// Cases are numbered from 0 without gaps: the actions are stored by number.
    enum class Command {
        playPause,            ///< PlayerViewModel::playPause
        stopOrEject,          ///< PlayerViewModel::stopOrEject
        eject,                ///< PlayerViewModel::eject
        stop,                 ///< PlayerViewModel::stop
        previousTrack,        ///< PlayerViewModel::previousTrack
        nextTrack,            ///< PlayerViewModel::nextTrack
        previousSubdivision,  ///< PlayerViewModel::previousSubdivision
        nextSubdivision,      ///< PlayerViewModel::nextSubdivision
        cycleRepeatMode,      ///< PlayerViewModel::cycleRepeatMode
        toggleShuffle,        ///< PlayerViewModel::toggleShuffle
        toggleCountdown,      ///< PlayerViewModel::toggleCountdown
        toggleDiscTrackScope, ///< PlayerViewModel::toggleDiscTrackScope
        cycleTimeDisplayMode, ///< PlayerViewModel::cycleTimeDisplayMode
        toggleBonusTracks,    ///< PlayerViewModel::toggleBonusTracks
        toggleRateControls,   ///< PlayerViewModel::toggleRateControls
        toggleAmplifier,      ///< PlayerViewModel::toggleAmplifier
        increaseSpeed,        ///< the rate up by speedStep hundredths
        increaseSpeedMore,    ///< the rate up by largeSpeedStep hundredths
        decreaseSpeed,        ///< the rate down by speedStep hundredths
        decreaseSpeedMore,    ///< the rate down by largeSpeedStep hundredths
        resetSpeed,           ///< PlayerViewModel::resetPlaybackRate
        increaseVolume,       ///< PlayerViewModel::increaseVolume
        decreaseVolume,       ///< PlayerViewModel::decreaseVolume
        toggleMute,           ///< PlayerViewModel::toggleMute
    };
    /// Every command, in case order (checked where the actions are made).
    static constexpr std::array allCommands{
        Command::playPause,         Command::stopOrEject,          Command::eject,
        Command::stop,              Command::previousTrack,        Command::nextTrack,
        Command::previousSubdivision, Command::nextSubdivision,    Command::cycleRepeatMode,
        Command::toggleShuffle,     Command::toggleCountdown,      Command::toggleDiscTrackScope,
        Command::cycleTimeDisplayMode, Command::toggleBonusTracks, Command::toggleRateControls,
        Command::toggleAmplifier,   Command::increaseSpeed,        Command::increaseSpeedMore,
        Command::decreaseSpeed,     Command::decreaseSpeedMore,    Command::resetSpeed,
        Command::increaseVolume,    Command::decreaseVolume,       Command::toggleMute,
    };

    /// The speed steps, in hundredths.
    static constexpr int speedStep = 1;
    static constexpr int largeSpeedStep = 5;

    /// The command's name in code ("playPause"); also each action's object name. Null for a number that is no case.
    static constexpr const char* name(Command command)
    {
        switch (command) {
        case Command::playPause: return "playPause";
        case Command::stopOrEject: return "stopOrEject";
        case Command::eject: return "eject";
        case Command::stop: return "stop";
        case Command::previousTrack: return "previousTrack";
        case Command::nextTrack: return "nextTrack";
        case Command::previousSubdivision: return "previousSubdivision";
        case Command::nextSubdivision: return "nextSubdivision";
        case Command::cycleRepeatMode: return "cycleRepeatMode";
        case Command::toggleShuffle: return "toggleShuffle";
        case Command::toggleCountdown: return "toggleCountdown";
        case Command::toggleDiscTrackScope: return "toggleDiscTrackScope";
        case Command::cycleTimeDisplayMode: return "cycleTimeDisplayMode";
        case Command::toggleBonusTracks: return "toggleBonusTracks";
        case Command::toggleRateControls: return "toggleRateControls";
        case Command::toggleAmplifier: return "toggleAmplifier";
        case Command::increaseSpeed: return "increaseSpeed";
        case Command::increaseSpeedMore: return "increaseSpeedMore";
        case Command::decreaseSpeed: return "decreaseSpeed";
        case Command::decreaseSpeedMore: return "decreaseSpeedMore";
        case Command::resetSpeed: return "resetSpeed";
        case Command::increaseVolume: return "increaseVolume";
        case Command::decreaseVolume: return "decreaseVolume";
        case Command::toggleMute: return "toggleMute";
        }
        return nullptr;
    }

    /// Makes one action per command, each running its command on `playerVM`, which owns them.
    explicit PlayerActions(PlayerViewModel& playerVM);
    ~PlayerActions() override;

    /// Never null.
    QAction* action(Command command) const { return actions_[static_cast<size_t>(command)]; }
    /// Triggers the command's action, as a control of it does.
    void trigger(Command command) const;

private:
    std::array<QAction*, allCommands.size()> actions_{};
};

} // namespace Plivon
