// The player window's root view at its smallest size: the brushed-aluminium background with its sheen and the areas
// of the window, over a player with no disc.

#include <memory>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryDesktopServices.h"
#include "tools/gallery/GalleryDiscOpenActions.h"

namespace {

QImage render(const Gallery::Context& context)
{
    // Nothing here drains the manual executor or queues, and no disc is inserted, so the view
    // shows a player with no disc.
    auto player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    // The store is declared before the view model and the settings that take it, so it outlives
    // both; locals are destroyed in reverse order, the view first.
    Plivon::SettingsStore settingsStore;
    Plivon::PlayerViewModel playerVM(*player, settingsStore);
    Plivon::UserSettings settings{settingsStore};
    settings.setTheme(context.theme);
    Gallery::NoDiscOpenActions actions;
    Gallery::NoDesktopServices desktop;
    // The view takes the settings, view model, actions and desktop services, all of which are
    // declared above it.
    Plivon::PlayerView view(settings, playerVM, actions, desktop);
    // Resizing to the minimum size hint before rendering gives the page the window's smallest
    // size.
    view.resize(view.minimumSizeHint());
    return Gallery::renderWidget(view, context.ratio);
}

const Gallery::Registration registration{{
    .name = "player-view",
    .description = "the player window's root view at its smallest size, with no disc",
    .themed = false,
    .render = render,
}};

} // namespace
