#pragma once
// What the settings tests share: the stored settings emptied or written, and the objects the settings window works
// with (a player of its own, the view model, the interface settings, the folder grants and the recording desktop
// services).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QVariant>

#include <memory>
#include <string>

#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "Plivon/Platform/StoredSettings.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

namespace PlivonTest {

inline QSettings appSettings()
{
    return QSettings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
}

/// Empties the application's settings.
inline void clearAppSettings()
{
    QSettings settings = appSettings();
    settings.clear();
    settings.sync();
}

inline void store(const char* key, const QVariant& value)
{
    QSettings settings = appSettings();
    settings.setValue(key, value);
    settings.sync();
}

/// The stored value of a key; invalid when absent.
inline QVariant stored(const char* key)
{
    const QSettings settings = appSettings();
    return settings.value(key);
}

/// Runs the work queued on Qt's event loop until none is left.
inline void processEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

/// The objects a settings window is made with, over a player on the null device whose queues never run (unless a
/// device is given).
struct SettingsHarness {
    explicit SettingsHarness(std::shared_ptr<PlivonKit::AudioDevice> device = nullptr)
    {
        player = PlivonKit::AudioDiscPlayer::make(
            {main, device ? device : std::make_shared<PlivonKit::NullAudioDevice>(),
             std::make_shared<PlivonKit::ManualSerialQueue>("io"),
             std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
        playerVM = std::make_unique<Plivon::PlayerViewModel>(*player, PlivonTest::settingsStore());
    }

    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player;
    std::unique_ptr<Plivon::PlayerViewModel> playerVM;
    Plivon::UserSettings uiSettings{PlivonTest::settingsStore()};
    Plivon::SandboxBookmarkManager bookmarks{PlivonTest::settingsStore()};
    RecordingDesktopServices desktop;
};

} // namespace PlivonTest
