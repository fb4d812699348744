/*
 * Builds one QAction per command in a child tree of the view model, and wires each action's
 * triggered signal to the matching view model call. Compile-time checks keep allCommands in step
 * with the Command cases, so the actions can be stored and found by case number.
 */
#include "Plivon/ViewModel/PlayerActions.h"

#include <QAction>

#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

// True only when each entry of allCommands equals its own index; for example, allCommands[3] is
// Command::stop, numbered 3. action() relies on this to index actions_.
constexpr bool listedInOrder()
{
    for (size_t i = 0; i < PlayerActions::allCommands.size(); ++i) {
        if (static_cast<size_t>(PlayerActions::allCommands[i]) != i) {
            return false;
        }
    }
    return true;
}
static_assert(listedInOrder(), "the actions are stored by command");
// name() covers every case (the compiler warns of a case its switch leaves out), so a case after the last listed one
// has a name: the list would be too short for the actions stored by number.
static_assert(PlayerActions::name(static_cast<PlayerActions::Command>(PlayerActions::allCommands.size())) == nullptr,
              "allCommands lists every command");

} // namespace

PlayerActions::PlayerActions(PlayerViewModel& playerVM) : QObject(&playerVM)
{
    // Captures the view model by reference. It outlives the lambda, because the actions and their
    // connections are its descendants and are destroyed with it.
    auto run = [&playerVM](Command command) {
        PlayerViewModel& vm = playerVM;
        // The switch has no default case, so a new Command left out here draws the compiler's
        // switch warning.
        switch (command) {
        case Command::playPause: vm.playPause(); break;
        case Command::stopOrEject: vm.stopOrEject(); break;
        case Command::eject: vm.eject(); break;
        case Command::stop: vm.stop(); break;
        case Command::previousTrack: vm.previousTrack(); break;
        case Command::nextTrack: vm.nextTrack(); break;
        case Command::previousSubdivision: vm.previousSubdivision(); break;
        case Command::nextSubdivision: vm.nextSubdivision(); break;
        case Command::cycleRepeatMode: vm.cycleRepeatMode(); break;
        case Command::toggleShuffle: vm.toggleShuffle(); break;
        case Command::toggleCountdown: vm.toggleCountdown(); break;
        case Command::toggleDiscTrackScope: vm.toggleDiscTrackScope(); break;
        case Command::cycleTimeDisplayMode: vm.cycleTimeDisplayMode(); break;
        case Command::toggleBonusTracks: vm.toggleBonusTracks(); break;
        case Command::toggleRateControls: vm.toggleRateControls(); break;
        case Command::toggleAmplifier: vm.toggleAmplifier(); break;
        case Command::increaseSpeed: vm.increasePlaybackRate(speedStep); break;
        case Command::increaseSpeedMore: vm.increasePlaybackRate(largeSpeedStep); break;
        case Command::decreaseSpeed: vm.decreasePlaybackRate(speedStep); break;
        case Command::decreaseSpeedMore: vm.decreasePlaybackRate(largeSpeedStep); break;
        case Command::resetSpeed: vm.resetPlaybackRate(); break;
        case Command::increaseVolume: vm.increaseVolume(); break;
        case Command::decreaseVolume: vm.decreaseVolume(); break;
        case Command::toggleMute: vm.toggleMute(); break;
        }
    };
    // Each action is a child of this object, which the constructor parents to the view model, so
    // the view model deletes them all.
    for (Command command : allCommands) {
        auto* made = new QAction(this);
        made->setObjectName(QString::fromLatin1(name(command)));
        // With this object as context, the connection ends when the actions object is destroyed.
        connect(made, &QAction::triggered, this, [run, command] { run(command); });
        actions_[static_cast<size_t>(command)] = made;
    }
}

PlayerActions::~PlayerActions() = default;

// QAction::trigger emits triggered at once, so the command runs before this returns.
void PlayerActions::trigger(Command command) const
{
    action(command)->trigger();
}

} // namespace Plivon
