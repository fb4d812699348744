// Openings that meet slow or many files: a cue sheet whose reads hang (as on a network share that stopped
// answering) never holds up the window, and a newer request wins over it; many folders asked for at once, or one
// after another, under a low limit on open files all build without running out of descriptors.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Platform/Logger.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/OpenFileLimit.h"
#include "tests/support/SystemReadProbe.h"

using namespace PlivonTest;

namespace {

/// Lets a held read go when the test has not done so after a long while, so that a test of code that waits on the
/// read fails instead of hanging; says whether it had to.
class HeldReadWatchdog {
public:
    explicit HeldReadWatchdog(SystemReadProbe& probe)
        : thread_([this, &probe] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                  expired_ = true;
                  lock.unlock();
                  probe.release();
              }
          })
    {
    }
    ~HeldReadWatchdog()
    {
        finish();
        thread_.join();
    }
    /// The test got on without it.
    void finish()
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    bool expired() const
    {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    mutable std::mutex mutex_; // protects done_ and expired_
    std::condition_variable changed_;
    bool done_ = false;
    bool expired_ = false;
    std::thread thread_;
};

size_t linesContaining(PlivonKit::ScopedLogCapture& log, const std::string& text)
{
    const auto lines = log.sink().lines("AppDelegate");
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

} // namespace

TEST(SlowDiscs, ACueSheetWhoseReadsHangHoldsUpNothingAndANewerRequestWins)
{
    struct Row {
        const char* name;
        /// The file whose next read hangs.
        std::string held;
        /// The sheet is asked for through its album folder.
        bool throughFolder;
    };
    const std::vector<Row> rows{
        {"the sheet's own read", "Disc.cue", false},
        {"its audio file's header", "audio.wav", false},
        {"the sheet of an album folder", "Disc.cue", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const auto cue = writeCueDisc(dir, "album", "Disc.cue");
        const auto folder = writeFolderDisc(dir, "folder");
        PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
        FolderWatch watch(dir / "album");
        SystemReadProbe probe;
        probe.holdNextRead(row.held);
        ShellHarness shell;
        shell.delegate->applicationDidFinishLaunching();
        {
            HeldReadWatchdog watchdog(probe);
            if (row.throughFolder) {
                shell.delegate->openFolder(urlOf(dir / "album", true));
            } else {
                shell.delegate->openDiscURL(urlOf(cue));
            }
            watchdog.finish();
            ASSERT_FALSE(watchdog.expired()) << "the opener waited for the read";
        }
        // The read hangs on a worker meanwhile; the window goes on, without a disc.
        probe.waitUntilHeld();
        ShellHarness::processEvents();
        EXPECT_EQ(shell.loadedSource(), "");
        EXPECT_TRUE(shell.desktop.alerts.empty());

        // A newer request is served at once; the sheet's build is dropped without waiting for its read.
        shell.delegate->openFolder(urlOf(folder, true));
        ASSERT_TRUE(shell.deliverDiscs(2));
        EXPECT_EQ(shell.loadedSource(), folder.string());
        EXPECT_TRUE(probe.isHolding());
        EXPECT_EQ(linesContaining(log, "Dropped the disc of the"), 1u);

        // When the read answers at last, the worker closes the file and nothing comes of it.
        probe.release();
        FolderWatch::Counts counts;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& [name, times] : watch.take().closed) {
                    counts.closed[name] += times;
                }
                return counts.closed[row.held] > 0;
            },
            20000));
        ShellHarness::processEvents();
        EXPECT_EQ(shell.main->runUntilIdle(), 0u);
        EXPECT_EQ(shell.loadedSource(), folder.string());
        EXPECT_TRUE(shell.desktop.alerts.empty());
        EXPECT_TRUE(shell.desktop.notedRecentDocuments.empty());
    }
}

namespace {

struct ManyFolders {
    static constexpr int count = 8;
    static constexpr int filesPerFolder = 32;

    ManyFolders()
    {
        for (int folder = 0; folder < count; ++folder) {
            for (int index = 0; index < filesPerFolder; ++index) {
                writeSparseWave(dir, name(folder) + "/" + std::to_string(index + 10) + " t.wav", 588);
            }
        }
    }
    std::string name(int folder) const { return "album " + std::to_string(folder); }
    std::filesystem::path path(int folder) const { return dir / name(folder); }

    TempDir dir;
};

/// A limit under which each folder's files could all be kept open (a quarter of it), but not every folder's at
/// once beside what the process has open.
rlim_t lowLimit()
{
    return std::max<rlim_t>(4 * ManyFolders::filesPerFolder, 2 * openDescriptorCount() + 48);
}

} // namespace

TEST(SlowDiscs, FoldersAskedForOneAfterAnotherUnderALowFileLimitEachGiveTheirFilesBack)
{
    ManyFolders folders;
    ShellHarness shell;
    OpenFileLimit limit(lowLimit());
    // Each is asked for once the one before is built and waits to be handed over.
    for (int folder = 0; folder < ManyFolders::count; ++folder) {
        shell.delegate->openFolder(urlOf(folders.path(folder), true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.main->pendingCount() >= size_t(folder) + 1; }, 20000));
    }
    shell.main->runUntilIdle();
    ShellHarness::processEvents();
    EXPECT_EQ(shell.loadedSource(), folders.path(ManyFolders::count - 1).string());
    for (const auto& alert : shell.desktop.alerts) {
        ADD_FAILURE() << alert.messageText.toStdString() << " " << alert.informativeText.toStdString();
    }
}

TEST(SlowDiscs, ManyFoldersHandedOverAtOnceUnderALowFileLimitOpenTheLastOne)
{
    ManyFolders folders;
    ShellHarness shell;
    OpenFileLimit limit(lowLimit());
    QByteArrayList paths;
    for (int folder = 0; folder < ManyFolders::count; ++folder) {
        paths.append(QByteArray::fromStdString(folders.path(folder).string()));
    }
    shell.delegate->openPaths(paths);
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs(ManyFolders::count));
    EXPECT_EQ(shell.loadedSource(), folders.path(ManyFolders::count - 1).string());
    for (const auto& alert : shell.desktop.alerts) {
        ADD_FAILURE() << alert.messageText.toStdString() << " " << alert.informativeText.toStdString();
    }
}
