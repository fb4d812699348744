// The typed settings store: every key's reading of what the settings file holds, what a write leaves there, and the
// signal a change gives.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Platform/StoredSettings.h"

namespace {

using Plivon::SettingsStore;
using AudioBlock = SettingsStore::AudioBlock;
using BufferReserve = SettingsStore::BufferReserve;
using RepeatMode = SettingsStore::RepeatMode;

QSettings settingsFile()
{
    return QSettings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
}

/// Replaces the settings file with this text, as another program (or an older version) would have left it; its time
/// moves forward each time, so that Qt reads it again.
void writeSettingsFile(const std::string& text)
{
    {
        QSettings settings = settingsFile();
        settings.clear();
        settings.sync();
    }
    const std::filesystem::path path = settingsFile().fileName().toStdString();
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }
    static int step = 0;
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++step));
}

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
         &SettingsStore::timeGranularityChanged, 50},
        {"bonus tracks", "DisableBonusTracks", [](SettingsStore& s) { s.setDisableBonusTracks(true); },
         &SettingsStore::disableBonusTracksChanged, true},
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
