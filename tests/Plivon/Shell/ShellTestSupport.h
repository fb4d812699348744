#pragma once
// What the shell tests share: an application delegate over a player of its own (null or refusing audio device,
// manual queues that never run, so nothing plays), the recording desktop services, discs written as users have
// them (a two-track cue sheet over one WAVE file, a folder of two WAVE files, broken ones), and ways to let the
// lookups of paths, the event loop and the disc builds finish.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Plivon/Platform/StoredSettings.h"
#include "Plivon/Shell/AppDelegate.h"
#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAudioDevices.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

namespace PlivonTest {

/// Empties the application's settings (folder grants, the window's frame).
inline void clearAppSettings()
{
    QSettings settings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
    settings.clear();
    settings.sync();
}

/// A file URL of a path.
inline PlivonKit::Url urlOf(const std::filesystem::path& path, bool isDirectory = false)
{
    return PlivonKit::Url::fileURL(path.string(), isDirectory);
}

/// Four seconds of CD-DA frames: two tracks of two seconds.
inline constexpr int64_t discFrames = 4 * 44100;

/// A cue sheet "<folder>/<name>" over one silent WAVE file beside it, two tracks.
inline std::filesystem::path writeCueDisc(const TempDir& dir, const std::string& folder, const std::string& name)
{
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    writeSparseWave(dir, prefix + "audio.wav", discFrames);
    return dir.write(prefix + name, "TITLE \"Test Disc\"\n"
                                    "FILE \"audio.wav\" WAVE\n"
                                    "  TRACK 01 AUDIO\n"
                                    "    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n"
                                    "    INDEX 01 00:02:00\n");
}

/// A folder of two silent WAVE files.
inline std::filesystem::path writeFolderDisc(const TempDir& dir, const std::string& folder)
{
    writeSparseWave(dir, folder + "/01 First.wav", discFrames / 2);
    writeSparseWave(dir, folder + "/02 Second.wav", discFrames / 2);
    return dir / folder;
}

/// A delegate over a player of its own, with the recording desktop services. The delegate and the player share one
/// manual main executor, on which built discs come back.
class ShellHarness {
public:
    /// `sandboxed`: APP_SANDBOX_CONTAINER_ID is set in the environment the delegate sees. `device`: the player's
    /// output, the null device when absent.
    explicit ShellHarness(bool sandboxed = false, std::shared_ptr<PlivonKit::AudioDevice> device = nullptr)
    {
        if (sandboxed) {
            desktop.environment[Plivon::AppDelegate::sandboxVariable] = QString();
        }
        player = PlivonKit::AudioDiscPlayer::make(
            {main, device ? device : std::make_shared<PlivonKit::NullAudioDevice>(),
             std::make_shared<PlivonKit::ManualSerialQueue>("io"),
             std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
        delegate = std::make_unique<Plivon::AppDelegate>(*player, main, desktop);
    }
    ~ShellHarness() { delegate.reset(); }

    /// Runs the work queued on Qt's event loop (queued openers, panel completions), repeatedly, until none is left,
    /// letting the lookups of paths answer first (see runEvents where one is held).
    static void processEvents()
    {
        for (int i = 0; i < 5; ++i) {
            answerLookups();
            runEvents();
        }
    }

    /// The same without waiting for lookups: for tests that hold one.
    static void runEvents()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    /// Lets the lookups of paths answer, then waits until `count` disc builds (of cue sheets and folders; a cancelled
    /// one counts too) have posted their results, and delivers them (and what they queue).
    bool deliverDiscs(size_t count = 1)
    {
        if (!answerLookups()) {
            return false;
        }
        if (!QTest::qWaitFor([&] { return main->pendingCount() >= count; }, 20000)) {
            return false;
        }
        main->runUntilIdle();
        processEvents();
        return true;
    }

    /// The path of the loaded disc's source (cue sheet or folder); empty without a disc.
    std::string loadedSource() const
    {
        const auto& disc = player->disc();
        if (!disc) {
            return {};
        }
        return disc->source().url().path();
    }

    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player;
    RecordingDesktopServices desktop;
    std::unique_ptr<Plivon::AppDelegate> delegate;
};

} // namespace PlivonTest
