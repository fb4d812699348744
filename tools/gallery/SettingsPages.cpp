// The settings window with each of its panes (inside a sandbox, so the Permissions pane is there too, with two
// granted folders) on a screen with room for them, Appearance also on a laptop's 1280×720 screen, and the Appearance
// pane's preview column in a theme. The panes read the stored settings: the
// gallery points the settings at an empty folder of its own first, so the pages show the defaults whatever the
// developer has stored. The window is drawn in the application's dark look, which these pages set for the gallery.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Settings/AppearancePreview.h"
#include "Plivon/Settings/PreferencesWindowController.h"
#include "Plivon/Shell/DarkAppearance.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryDesktopServices.h"

namespace {

using Pane = Plivon::PreferencesWindowController::PreferencePane;

/// Empty settings of the gallery's own, and the application's dark look, set up once.
void prepare()
{
    static QTemporaryDir folder;
    static bool done = false;
    if (!done) {
        done = true;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            Plivon::applyDarkAppearance(*application);
        }
    }
}

/// The available area of a screen with room for every pane, and of a laptop's 1280×720 screen.
const QRect wideScreen(0, 0, 1920, 1200);
const QRect laptopScreen(0, 0, 1280, 720);

QImage renderPane(const Gallery::Context& context, Pane pane, const QRect& screen = wideScreen)
{
    prepare();
    auto player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::SettingsStore settingsStore;
    Plivon::PlayerViewModel playerVM(*player, settingsStore);
    Plivon::UserSettings settings{settingsStore};
    Plivon::SandboxBookmarkManager bookmarks{settingsStore};
    Gallery::NoDesktopServices desktop;
    if (pane == Pane::permissions) {
        bookmarks.addFolderAccess(PlivonKit::Url::fileURL("/usr/share/icons/Adwaita/scalable/actions", true));
        bookmarks.addFolderAccess(PlivonKit::Url::fileURL("/usr/share", true));
    }
    Plivon::PreferencesWindowController controller(playerVM, settings, settingsStore, bookmarks, desktop, true);
    controller.setDisplayScaleOverride(context.ratio);
    controller.setScreenAreaOverride(screen);
    controller.showPane(pane);
    controller.window()->show();
    QImage image = Gallery::renderWidget(*controller.window(), context.ratio);
    if (pane == Pane::permissions) {
        bookmarks.removeAllFolderAccess();
    }
    return image;
}

const Gallery::Registration permissions{{
    .name = "settings-permissions",
    .description = "the settings window on its Permissions pane, two folders granted",
    .themed = false,
    .render = [](const Gallery::Context& context) { return renderPane(context, Pane::permissions); },
}};

const Gallery::Registration playback{{
    .name = "settings-playback",
    .description = "the settings window on its Playback pane",
    .themed = false,
    .render = [](const Gallery::Context& context) { return renderPane(context, Pane::playback); },
}};

const Gallery::Registration buffering{{
    .name = "settings-buffering",
    .description = "the settings window on its Buffering pane",
    .themed = false,
    .render = [](const Gallery::Context& context) { return renderPane(context, Pane::buffering); },
}};

const Gallery::Registration appearance{{
    .name = "settings-appearance",
    .description = "the settings window on its Appearance pane",
    .themed = false,
    .render = [](const Gallery::Context& context) { return renderPane(context, Pane::appearance); },
}};

const Gallery::Registration appearanceOnALaptop{{
    .name = "settings-appearance-laptop",
    .description = "the settings window on its Appearance pane on a 1280x720 screen: the pane scrolls",
    .themed = false,
    .render = [](const Gallery::Context& context) { return renderPane(context, Pane::appearance, laptopScreen); },
}};

const Gallery::Registration preview{{
    .name = "appearance-preview",
    .description = "the Appearance pane's preview of a theme: toolbar row, display, sample rows",
    .themed = true,
    .render =
        [](const Gallery::Context& context) {
            Plivon::AppearancePreviewView view(context.theme, Plivon::DotFont::Family::ibmVGA8x14);
            view.resize(470, 298);
            return Gallery::renderWidget(view, context.ratio);
        },
}};

} // namespace
