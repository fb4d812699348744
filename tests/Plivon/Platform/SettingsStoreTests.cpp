// The typed settings store: every key's reading of what the settings file holds, what a write leaves there, the
// signal a change gives, and a write that fails (a really full disk, a folder that cannot be written, another
// program's lock, the seam that fails writes): the file stays whole, the failure is handed on with its cause, and
// the value lasts the session. The wait for a lock runs on a manual clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Platform/AtomicFile.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Platform/StoredSettings.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/FullFilesystem.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/SettingsFile.h"

namespace {

using Plivon::SettingsStore;
using PlivonTest::writeSettingsFile;
using AudioBlock = SettingsStore::AudioBlock;
using BufferReserve = SettingsStore::BufferReserve;
using RepeatMode = SettingsStore::RepeatMode;

QSettings settingsFile()
{
    return QSettings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
}

std::string readFileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string settingsFileText()
{
    return readFileText(settingsFile().fileName().toStdString());
}

/// The settings files that failed to be written while it lives.
struct WriteFailures {
    WriteFailures()
    {
        Plivon::StoredSettings::setWriteFailureHandler([this](const QString& fileName) { files.append(fileName); });
    }
    ~WriteFailures() { Plivon::StoredSettings::setWriteFailureHandler(nullptr); }
    WriteFailures(const WriteFailures&) = delete;
    WriteFailures& operator=(const WriteFailures&) = delete;

    QStringList files;
};

std::filesystem::path settingsLockPath()
{
    return settingsFile().fileName().toStdString() + ".lock";
}

/// Leaves a lock file of the settings file as a process would have left it.
void writeSettingsLock(const QByteArray& bytes)
{
    std::ofstream file(settingsLockPath(), std::ios::binary | std::ios::trunc);
    file.write(bytes.constData(), bytes.size());
}

/// The lock wait on a clock of its own, which each pause moves on instead of sleeping; `onPause` runs after each.
struct LockWait {
    LockWait()
        : clock(std::make_shared<PlivonKit::ManualTickClock>()),
          start(clock->now()),
          scope(clock, [this](PlivonKit::TickClock::Duration duration) {
              clock->advance(duration);
              if (onPause) {
                  onPause(waited());
              }
          })
    {
    }

    std::chrono::milliseconds waited() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - start);
    }

    std::shared_ptr<PlivonKit::ManualTickClock> clock;
    PlivonKit::TickClock::TimePoint start;
    std::function<void(std::chrono::milliseconds waited)> onPause;
    Plivon::StoredSettings::ScopedLockWaitClock scope;
};

/// What every reader answers.
struct Reading {
    RepeatMode repeatMode = RepeatMode::none;
    BufferReserve reserve = BufferReserve::fifteenSeconds;
    AudioBlock block = AudioBlock::twentyFivePerSecond;
    bool disableBonusTracks = false;
    std::optional<QString> theme;
    std::optional<QString> dotFont;
    QStringList folderGrants;
    QString lastOpenedFolder;
    bool hasWindowFrame = false;

    bool operator==(const Reading&) const = default;
};

Reading read(const SettingsStore& store)
{
    return {store.repeatMode(),
            store.bufferReserve(),
            store.timeGranularity(),
            store.disableBonusTracks(),
            store.theme(),
            store.dotFont(),
            store.folderGrants(),
            store.lastOpenedFolder(),
            store.windowFrame().has_value()};
}

} // namespace

TEST(SettingsStore, EachKeyReadsWhatItNamesAndItsDefaultForAnythingElse)
{
    struct Case {
        const char* name;
        std::string file;
        Reading reading;
    };
    const Reading defaults;
    const std::vector<Case> cases{
        {"nothing stored", "", defaults},
        {"every key",
         "[General]\nRepeatMode=Entire Disc\nBufferReserve=1:00\nTimeGranularity=75\nDisableBonusTracks=true\n"
         "Theme=Amber\nDotFont=PxPlus_IBM_CGAthin\nsecurityScopedFolderBookmarks=/music, /more music\n"
         "LastOpenedFolder=/music/Albums\nMainPlivonWindow=@ByteArray(frame)\n",
         {RepeatMode::disc, BufferReserve::oneMinute, AudioBlock::seventyFivePerSecond, true, "Amber",
          "PxPlus_IBM_CGAthin", {"/music", "/more music"}, "/music/Albums", true}},
        {"numbers and Booleans as text", "[General]\nTimeGranularity=\"5\"\nDisableBonusTracks=FALSE\n",
         {RepeatMode::none, BufferReserve::fifteenSeconds, AudioBlock::fivePerSecond, false, {}, {}, {}, {}, false}},
        {"texts that name nothing are left to whoever knows the names",
         "[General]\nRepeatMode=Entire disc\nBufferReserve=01:00\nTheme=Film Noir\nDotFont=IBM CGA thin\n",
         {RepeatMode::none, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond, false, "Film Noir",
          "IBM CGA thin", {}, {}, false}},
        {"granularities that are no block",
         "[General]\nTimeGranularity=30\n", defaults},
        {"a negative granularity", "[General]\nTimeGranularity=-75\n", defaults},
        {"a granularity past 32 bits that would wrap to 75", "[General]\nTimeGranularity=4294967371\n", defaults},
        {"a granularity in words", "[General]\nTimeGranularity=seventy-five\n", defaults},
        {"values of another kind",
         "[General]\nRepeatMode=Entire Disc, Current Track\nBufferReserve=60\nDisableBonusTracks=1\n"
         "Theme=Amber, Beach\nDotFont=@ByteArray(PxPlus_IBM_CGAthin)\n"
         "securityScopedFolderBookmarks=@ByteArray(/music)\n"
         "LastOpenedFolder=/a, /b\nMainPlivonWindow=not a frame\n",
         defaults},
        {"one grant is a list of one", "[General]\nsecurityScopedFolderBookmarks=/music\n",
         {RepeatMode::none, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond, false, {}, {},
          {"/music"}, {}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsFile(c.file);
        SettingsStore store;
        EXPECT_EQ(read(store), c.reading);
        // Another store reads the same file the same way.
        SettingsStore other;
        EXPECT_EQ(read(other), c.reading);
    }
}

TEST(SettingsStore, AWriteStoresTheKeysFormAndTellsOfARealChangeOnce)
{
    struct Case {
        const char* name;
        const char* key;
        std::function<void(SettingsStore&)> write;
        void (SettingsStore::*signal)();
        QVariant stored;
    };
    const std::vector<Case> cases{
        {"repeat mode", "RepeatMode", [](SettingsStore& s) { s.setRepeatMode(RepeatMode::track); },
         &SettingsStore::repeatModeChanged, QString("Current Track")},
        {"buffer reserve", "BufferReserve", [](SettingsStore& s) { s.setBufferReserve(BufferReserve::fiveMinutes); },
         &SettingsStore::bufferReserveChanged, QString("5:00")},
        {"time granularity", "TimeGranularity",
         [](SettingsStore& s) { s.setTimeGranularity(AudioBlock::fiftyPerSecond); },
         &SettingsStore::timeGranularityChanged, QString("50")},
        {"bonus tracks", "DisableBonusTracks", [](SettingsStore& s) { s.setDisableBonusTracks(true); },
         &SettingsStore::disableBonusTracksChanged, QString("true")},
        {"theme", "Theme", [](SettingsStore& s) { s.setTheme("Winamp"); }, &SettingsStore::themeChanged,
         QString("Winamp")},
        {"dot font", "DotFont", [](SettingsStore& s) { s.setDotFont("PxPlus_ToshibaTxL2_8x16"); },
         &SettingsStore::dotFontChanged, QString("PxPlus_ToshibaTxL2_8x16")},
        {"folder grants", "securityScopedFolderBookmarks",
         [](SettingsStore& s) { s.setFolderGrants({"/music", "/more"}); }, &SettingsStore::folderGrantsChanged,
         QStringList{"/music", "/more"}},
        {"last opened folder", "LastOpenedFolder", [](SettingsStore& s) { s.setLastOpenedFolder("/music"); },
         &SettingsStore::lastOpenedFolderChanged, QString("/music")},
        {"window frame", "MainPlivonWindow", [](SettingsStore& s) { s.setWindowFrame("frame"); },
         &SettingsStore::windowFrameChanged, QByteArray("frame")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsFile("");
        SettingsStore store;
        QSignalSpy changed(&store, c.signal);
        c.write(store);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(settingsFile().value(c.key), c.stored);
        // Saved at once: the file on disk holds it.
        EXPECT_NE(QString::fromStdString([] {
                      std::ifstream file(settingsFile().fileName().toStdString());
                      return std::string(std::istreambuf_iterator<char>(file), {});
                  }()).indexOf(c.key),
                  -1);

        // The same value again, by this store or another, is no change.
        c.write(store);
        SettingsStore other;
        QSignalSpy otherChanged(&other, c.signal);
        c.write(other);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(otherChanged.count(), 0);
    }

    // The same reading from another stored form is no change either.
    writeSettingsFile("[General]\nTimeGranularity=\"50\"\n");
    SettingsStore store;
    QSignalSpy changed(&store, &SettingsStore::timeGranularityChanged);
    store.setTimeGranularity(AudioBlock::fiftyPerSecond);
    EXPECT_EQ(changed.count(), 0);
}

TEST(SettingsStore, NoFolderGrantsLeaveNoKey)
{
    writeSettingsFile("[General]\nsecurityScopedFolderBookmarks=/music, /more\n");
    SettingsStore store;
    QSignalSpy changed(&store, &SettingsStore::folderGrantsChanged);
    store.setFolderGrants({});
    EXPECT_FALSE(settingsFile().contains("securityScopedFolderBookmarks"));
    EXPECT_TRUE(store.folderGrants().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST(SettingsStore, OnAFullDiskTheFileStaysWholeAndAChoiceLastsTheSession)
{
    struct Case {
        const char* name;
        std::size_t room;
        const char* reason;
    };
    // Each block of room lets the write get one step further: past its lock, then past the lock of Qt's writer
    // of the text, which then writes a file cut short and reports success.
    const std::size_t block = ::getpagesize();
    const Case cases[] = {{"full to the last byte", 0, "its lock file cannot be made"},
                          {"room for one lock file", block, "no file can be made beside it"},
                          {"room for two lock files", 2 * block, "the settings did not fit on its disk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlivonTest::FullFilesystem disk(
            std::filesystem::path(settingsFile().fileName().toStdString()).parent_path());
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.whyNot();
        }
        SettingsStore store;
        store.setTheme("Winamp");
        store.setWindowFrame("frame");
        const std::string before = settingsFileText();
        ASSERT_NE(before.find("Theme=Winamp"), std::string::npos) << before;
        disk.fill(c.room);

        WriteFailures failures;
        PlivonKit::ScopedLogCapture capture;
        QSignalSpy changed(&store, &SettingsStore::themeChanged);
        store.setTheme("Classic LCD");
        EXPECT_EQ(settingsFileText(), before);
        EXPECT_EQ(failures.files, QStringList{settingsFile().fileName()});
        const auto lines = capture.lines("StoredSettings");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("the settings file cannot be written: "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        // Until the application quits, the choice holds, for this store and any other.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(store.theme(), "Classic LCD");
        EXPECT_EQ(SettingsStore().theme(), "Classic LCD");

        // With room again, the next write stores what could not be stored before.
        disk.free();
        store.setDotFont("PxPlus_IBM_CGAthin");
        EXPECT_EQ(failures.files.size(), 1);
        const std::string after = settingsFileText();
        EXPECT_NE(after.find("Theme=Classic LCD"), std::string::npos) << after;
        EXPECT_NE(after.find("DotFont=PxPlus_IBM_CGAthin"), std::string::npos) << after;
        EXPECT_NE(after.find("MainPlivonWindow=@ByteArray(frame)"), std::string::npos) << after;
    }
}

TEST(SettingsStore, ALockIsTakenOverWaitedForOrReportedWithItsCause)
{
    // What may stand beside the settings file when a write comes: nothing; what a crash leaves (a lock cut short
    // while it was written, or the lock of a process that has ended), which nobody holds; or the lock of another
    // program that is writing the settings, which this process stands for by its pid and the name it runs under.
    // In a folder that can be written, a lock nobody holds is taken over at once; in one that cannot, nothing can
    // be written and the write says so at once, whatever lock is there. Only a running holder is waited for.
    using namespace std::chrono_literals;
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray running = QByteArray::number(::getpid()) + "\n" +
                               QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n" + host +
                               "\n";
    struct Lock {
        const char* name;
        std::optional<QByteArray> bytes;
        bool held;
    };
    const Lock locks[] = {
        {"no lock", std::nullopt, false},
        {"an empty lock", "", false},
        {"a garbage lock", "not a lock file\n", false},
        {"a lock of no process", "0\nplivon\n" + host + "\n", false},
        {"the lock of a process that has ended", QByteArray::number(ended) + "\nplivon\n" + host + "\n", false},
        {"the lock of a running program", running, true},
    };
    const auto folder = settingsLockPath().parent_path();
    for (const bool readOnly : {false, true}) {
        for (const Lock& lock : locks) {
            SCOPED_TRACE(std::string(readOnly ? "a read-only folder, " : "a writable folder, ") + lock.name);
            writeSettingsFile("[General]\nTheme=Amber\n");
            if (lock.bytes) {
                writeSettingsLock(*lock.bytes);
            }
            WriteFailures failures;
            SettingsStore store;
            {
                std::optional<PlivonTest::ReadOnlyFolder> unwritable;
                if (readOnly) {
                    unwritable.emplace(folder);
                    if (!unwritable->readOnly()) {
                        GTEST_SKIP() << unwritable->whyNot();
                    }
                }
                LockWait wait;
                PlivonKit::ScopedLogCapture capture;
                store.setTheme("Winamp");
                const auto lines = capture.lines("StoredSettings");
                if (!readOnly && !lock.held) {
                    EXPECT_TRUE(failures.files.isEmpty());
                    EXPECT_TRUE(lines.empty());
                    EXPECT_EQ(settingsFileText(), "[General]\nTheme=Winamp\n");
                    EXPECT_FALSE(std::filesystem::exists(settingsLockPath()));
                } else {
                    EXPECT_EQ(failures.files, QStringList{settingsFile().fileName()});
                    EXPECT_EQ(settingsFileText(), "[General]\nTheme=Amber\n");
                    EXPECT_EQ(lock.bytes.has_value(), std::filesystem::exists(settingsLockPath()));
                    if (lock.bytes) {
                        EXPECT_EQ(QByteArray::fromStdString(readFileText(settingsLockPath())), *lock.bytes);
                    }
                    EXPECT_EQ(lines.size(), 1u);
                    const std::string line = lines.empty() ? std::string() : lines[0];
                    EXPECT_NE(line.find("the settings file cannot be written: "), std::string::npos) << line;
                    EXPECT_NE(line.find(lock.held ? "another program holds its lock" : "its folder cannot be written"),
                              std::string::npos)
                        << line;
                    if (!lock.held) {
                        EXPECT_EQ(line.find("another program"), std::string::npos) << line;
                    }
                }
                EXPECT_EQ(wait.waited(), lock.held ? Plivon::StoredSettings::lockWait : 0ms);
                EXPECT_EQ(store.theme(), "Winamp");
            }
            // Once the folder can be written and the program is done, the next write stores what waited.
            if (lock.held) {
                std::filesystem::remove(settingsLockPath());
            }
            store.setRepeatMode(RepeatMode::disc);
            EXPECT_EQ(settingsFileText(), "[General]\nRepeatMode=Entire Disc\nTheme=Winamp\n");
            EXPECT_FALSE(std::filesystem::exists(settingsLockPath()));
            std::filesystem::remove(settingsLockPath());
        }
    }
}

TEST(SettingsStore, AWriteWaitsForARunningProgramsLockUntilItLetsGo)
{
    using namespace std::chrono_literals;
    writeSettingsFile("[General]\nTheme=Amber\n");
    writeSettingsLock(QByteArray::number(::getpid()) + "\n" +
                      QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n" +
                      QSysInfo::machineHostName().toUtf8() + "\n");
    WriteFailures failures;
    SettingsStore store;
    LockWait wait;
    wait.onPause = [](std::chrono::milliseconds waited) {
        if (waited >= 1s) {
            std::filesystem::remove(settingsLockPath());
        }
    };
    store.setTheme("Winamp");
    EXPECT_TRUE(failures.files.isEmpty());
    EXPECT_EQ(settingsFileText(), "[General]\nTheme=Winamp\n");
    // Tried again at least every step.
    EXPECT_GE(wait.waited(), 1s);
    EXPECT_LE(wait.waited(), 1s + Plivon::StoredSettings::lockWaitStep);
}

TEST(SettingsStore, AWriteThatFailsLeavesTheFileAsItWasAndIsHandedOn)
{
    writeSettingsFile("[General]\nsecurityScopedFolderBookmarks=/music, /more\nTheme=Amber\n");
    const std::string before = settingsFileText();
    SettingsStore store;
    WriteFailures failures;
    {
        const Plivon::AtomicFile::ScopedWriteFailure failing;
        store.setFolderGrants({});
        store.setTimeGranularity(AudioBlock::fivePerSecond);
        EXPECT_EQ(settingsFileText(), before);
        EXPECT_EQ(failures.files, (QStringList{settingsFile().fileName(), settingsFile().fileName()}));
        EXPECT_TRUE(store.folderGrants().isEmpty());
        EXPECT_EQ(store.timeGranularity(), AudioBlock::fivePerSecond);
        EXPECT_EQ(store.theme(), "Amber");
    }
    store.setRepeatMode(RepeatMode::disc);
    EXPECT_EQ(failures.files.size(), 2);
    EXPECT_EQ(settingsFileText(), "[General]\nRepeatMode=Entire Disc\nTheme=Amber\nTimeGranularity=5\n");
}
