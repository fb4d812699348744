// Folder grants: access started and stored once per folder, kept across restarts as stored paths, dropped when the
// folder is gone, folders looked up off the GUI thread, and the check of a path against the granted folders.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "tests/support/PathLookupProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/QtPath.h"
#include "tests/support/app/SettingsFile.h"
#include "tests/support/app/SignalCounts.h"

using namespace PlivonTest;
using Plivon::SandboxBookmarkManager;
using PlivonKit::Url;

namespace {

// Settings key under which the grants are stored as a list of folder path texts.
const char* const key = "securityScopedFolderBookmarks";

// The true argument marks the URL as a directory.
Url folderURL(const std::filesystem::path& path) { return Url::fileURL(path.string(), true); }

/// The stored grants as texts; absent when the key is missing.
std::optional<QStringList> storedGrants()
{
    // Reads the settings file directly, the way any other reader of the file would, rather than
    // through the manager.
    QSettings settings("Plivon", "Plivon");
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    QVariant value = settings.value(key);
    // A key that is present but holds no valid value, as an empty list stored as "@Invalid()",
    // reads as an empty list, so it is told apart from a missing key.
    return value.isValid() ? value.toStringList() : QStringList();
}

/// Grants the folder and lets its lookup answer.
void add(SandboxBookmarkManager& manager, const Url& folder)
{
    manager.addFolderAccess(folder);
    // Folder lookups finish asynchronously. A grant takes effect only once answerLookups delivers
    // its lookup, which is why every add is followed by it.
    EXPECT_TRUE(answerLookups());
}

/// Restores the stored grants and lets their lookup answer.
void restore(SandboxBookmarkManager& manager)
{
    manager.restoreFolderAccess();
    EXPECT_TRUE(answerLookups());
}

// Paths of the folders currently under access, in the order the manager lists them.
std::vector<std::string> paths(const SandboxBookmarkManager& manager)
{
    std::vector<std::string> result;
    for (const auto& url : manager.accessedFolders()) {
        result.push_back(url.path());
    }
    return result;
}

struct GrantsTest : testing::Test {
    GrantsTest()
    {
        // Settings are cleared on construction and on destruction so that no test sees grants
        // stored by another.
        clearSettings();
        std::filesystem::create_directories(music);
        std::filesystem::create_directories(jazz);
        // Jazz lies inside Music, and Music2 shares Music's leading characters, which lets the
        // coverage checks tell whole path components from plain prefixes.
        std::filesystem::create_directories(music2);
    }
    ~GrantsTest() override { clearSettings(); }

    TempDir root;
    std::filesystem::path music = root / "Music";
    std::filesystem::path jazz = root / "Music" / "Jazz";
    std::filesystem::path music2 = root / "Music2";
    SandboxBookmarkManager manager{PlivonTest::settingsStore()};
    SignalCounts counts;
};

} // namespace

TEST_F(GrantsTest, AddingAFolderTwiceStartsAndStoresItOnce)
{
    // Watching starts before the first grant, so that grant's notification is counted.
    counts.watch(manager);
    add(manager, folderURL(music));
    // The same folder spelled differently.
    add(manager, Url::fileURL(music.string() + "/./", true));
    // "Music/./" and "Jazz/.." both standardize to Music, so three grants make one notification
    // and one stored entry.
    add(manager, Url::fileURL((jazz / "..").string(), true));
    EXPECT_EQ(counts.take(), (Counts{{"accessedFolders", 1}}));
    EXPECT_EQ(paths(manager), std::vector<std::string>{music.string()});
    EXPECT_EQ(storedGrants(), QStringList{qpath(music)});

    // A folder nested inside a granted one is still granted and stored on its own, after the
    // earlier entries.
    add(manager, folderURL(jazz));
    EXPECT_EQ(counts.take(), (Counts{{"accessedFolders", 1}}));
    EXPECT_EQ(storedGrants(), (QStringList{qpath(music), qpath(jazz)}));

    // A folder that does not exist, or a file, cannot be opened: nothing changes.
    add(manager, folderURL(root / "Nowhere"));
    add(manager, Url::fileURL(root.write("notes.txt", "x").string(), false));
    // An empty Counts means no notification was sent at all.
    EXPECT_EQ(counts.take(), Counts{});
    EXPECT_EQ(storedGrants(), (QStringList{qpath(music), qpath(jazz)}));

    // A folder granted in an earlier run (stored, not restored) is granted again: stored once.
    SandboxBookmarkManager nextRun{PlivonTest::settingsStore()};
    // This manager never restored the stored grants, yet granting Music again still leaves a
    // single stored entry.
    add(nextRun, folderURL(music));
    EXPECT_EQ(storedGrants(), (QStringList{qpath(music), qpath(jazz)}));
}

TEST_F(GrantsTest, AFolderWhoseGrantCannotBeStoredLastsOneRun)
{
    // A name that is not valid UTF-8: the settings file, which holds text, cannot keep it.
    const auto odd = root / std::string("Album \xff");
    std::filesystem::create_directories(odd);
    add(manager, folderURL(music));
    add(manager, folderURL(odd));
    EXPECT_EQ(paths(manager), (std::vector<std::string>{music.string(), odd.string()}));
    EXPECT_TRUE(manager.hasFolderAccess(Url::fileURL((odd / "a.cue").string(), false)));
    // Only Music is written; the odd folder is held in memory alone, which is why the next run
    // restores just Music.
    EXPECT_EQ(storedGrants(), QStringList{qpath(music)});

    SandboxBookmarkManager nextRun{PlivonTest::settingsStore()};
    restore(nextRun);
    EXPECT_EQ(paths(nextRun), std::vector<std::string>{music.string()});
}

TEST_F(GrantsTest, RemovingAFolder)
{
    add(manager, folderURL(music));
    add(manager, folderURL(jazz));
    counts.watch(manager);

    // The trailing slash is standardized away, so this URL matches the granted Music folder.
    manager.removeFolderAccess(Url::fileURL(music.string() + "/", true));
    EXPECT_EQ(counts.take(), (Counts{{"accessedFolders", 1}}));
    EXPECT_EQ(paths(manager), std::vector<std::string>{jazz.string()});
    EXPECT_EQ(storedGrants(), QStringList{qpath(jazz)});
    EXPECT_FALSE(manager.hasFolderAccess(folderURL(music)));
    EXPECT_TRUE(manager.hasFolderAccess(folderURL(jazz)));

    // Stored but not under access (granted in another run): the stored grant still goes, and no observer hears of it.
    SandboxBookmarkManager other{PlivonTest::settingsStore()};
    // The second manager appends Music2 to the stored list, which the first manager holds only in
    // storage and not under access.
    add(other, folderURL(music2));
    EXPECT_EQ(storedGrants(), (QStringList{qpath(jazz), qpath(music2)}));
    // Removing a folder also deletes its stored entry when this manager never had it under access,
    // and it sends no notification.
    manager.removeFolderAccess(folderURL(music2));
    EXPECT_EQ(counts.take(), Counts{});
    EXPECT_EQ(storedGrants(), QStringList{qpath(jazz)});

    // A folder neither granted nor stored changes nothing.
    manager.removeFolderAccess(folderURL(root / "Nowhere"));
    EXPECT_EQ(counts.take(), Counts{});
    EXPECT_EQ(storedGrants(), QStringList{qpath(jazz)});
}

TEST_F(GrantsTest, RestoringDropsFoldersThatAreGone)
{
    add(manager, folderURL(music2));
    add(manager, folderURL(jazz));
    add(manager, folderURL(music));
    // Jazz is deleted from disk after being granted and stored, so the next run finds it gone.
    std::filesystem::remove(jazz);

    SandboxBookmarkManager nextRun{PlivonTest::settingsStore()};
    SignalCounts nextCounts;
    nextCounts.watch(nextRun);
    restore(nextRun);
    // The restored folders keep their stored order with the missing Jazz left out, and the restore
    // sends two notifications.
    EXPECT_EQ(paths(nextRun), (std::vector<std::string>{music2.string(), music.string()}));
    EXPECT_EQ(nextCounts.take(), (Counts{{"accessedFolders", 2}}));
    // The stored list is rewritten without the folder that is gone.
    EXPECT_EQ(storedGrants(), (QStringList{qpath(music2), qpath(music)}));
    // Coverage is decided from the path alone: the Album folder and the file under it were never
    // created.
    EXPECT_TRUE(nextRun.hasFolderAccess(Url::fileURL((music / "Album" / "a.cue").string(), false)));
}

TEST_F(GrantsTest, RemovingAllDeletesTheStoredKey)
{
    add(manager, folderURL(music));
    add(manager, folderURL(music2));
    counts.watch(manager);
    manager.removeAllFolderAccess();
    EXPECT_EQ(counts.take(), (Counts{{"accessedFolders", 1}}));
    EXPECT_TRUE(manager.accessedFolders().empty());
    // Removing every grant deletes the key itself rather than storing an empty list.
    EXPECT_EQ(storedGrants(), std::nullopt);
    // A second removal with nothing granted sends no notification.
    manager.removeAllFolderAccess();
    EXPECT_EQ(counts.take(), Counts{});

    SandboxBookmarkManager nextRun{PlivonTest::settingsStore()};
    restore(nextRun);
    EXPECT_TRUE(nextRun.accessedFolders().empty());
    EXPECT_EQ(storedGrants(), std::nullopt);
}

TEST_F(GrantsTest, WithoutGrantsLeftTheKeyLeavesTheSettingsFile)
{
    // The settings file keeps an empty list as "@Invalid()", which other readers of the file do not take for a list.
    struct Case {
        const char* name;
        std::function<void(GrantsTest&)> act;
    };
    const std::vector<Case> cases{
        {"the last folder removed",
         [](GrantsTest& t) {
             add(t.manager, folderURL(t.music));
             t.manager.removeFolderAccess(folderURL(t.music));
         }},
        {"a stored grant removed that was not under access",
         [](GrantsTest& t) {
             SandboxBookmarkManager other(PlivonTest::settingsStore());
             add(other, folderURL(t.music2));
             t.manager.removeFolderAccess(folderURL(t.music2));
         }},
        {"restored when every folder is gone",
         [](GrantsTest& t) {
             SandboxBookmarkManager other(PlivonTest::settingsStore());
             add(other, folderURL(t.jazz));
             std::filesystem::remove(t.jazz);
             restore(t.manager);
         }},
        {"restored with nothing stored", [](GrantsTest& t) { restore(t.manager); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from clean settings, and Jazz is created again because the restore case
        // deletes it.
        clearSettings();
        std::filesystem::create_directories(jazz);
        {
            QSettings other("Plivon", "Plivon");
            // An unrelated key keeps the settings file in existence, so it can still be opened and
            // searched once the grants key is gone.
            other.setValue("Theme", "Film Noir");
        }
        c.act(*this);
        EXPECT_TRUE(manager.accessedFolders().empty());
        QSettings settings("Plivon", "Plivon");
        // sync writes pending changes and rereads the file, so the checks see what the manager's
        // store left on disk.
        settings.sync();
        EXPECT_FALSE(settings.contains(key));
        QFile file(settings.fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
        const QByteArray text = file.readAll();
        // The file must contain neither the empty-list spelling nor the key name anywhere.
        EXPECT_FALSE(text.contains("@Invalid")) << text.toStdString();
        EXPECT_FALSE(text.contains(key)) << text.toStdString();
    }
}

TEST_F(GrantsTest, StoredValuesOfTheWrongKindCountAsNoGrants)
{
    struct Row {
        const char* name;
        std::string file;
        std::vector<std::string> restored;
    };
    const std::string musicPath = music.string();
    // A bare path text reads as a one-item list. A byte array counts as no grants. The relative
    // "Music" and the empty entry are skipped while the absolute path is kept.
    const std::vector<Row> rows = {
        {"one path", "[General]\nsecurityScopedFolderBookmarks=\"" + musicPath + "\"\n", {musicPath}},
        {"an empty list", "[General]\nsecurityScopedFolderBookmarks=@Invalid()\n", {}},
        {"bytes", "[General]\nsecurityScopedFolderBookmarks=@ByteArray(" + musicPath + ")\n", {}},
        {"a relative path and garbage", "[General]\nsecurityScopedFolderBookmarks=Music, \"\", " + musicPath + "\n",
         {musicPath}},
    };
    for (const auto& row : rows) {
        writeSettingsFile(row.file);
        SandboxBookmarkManager run{PlivonTest::settingsStore()};
        restore(run);
        EXPECT_EQ(paths(run), row.restored) << row.name;
    }

    // Typed values written in this process: a list holding a number is no list of grants.
    clearSettings();
    // The value is a list holding a path and the number 7. The whole value is rejected, not just
    // the number, and the restore then deletes the stored key.
    QSettings("Plivon", "Plivon").setValue(key, QVariantList{QString::fromStdString(musicPath), 7});
    SandboxBookmarkManager run{PlivonTest::settingsStore()};
    restore(run);
    EXPECT_TRUE(run.accessedFolders().empty());
    EXPECT_EQ(storedGrants(), std::nullopt);
}

// A grant's folder is looked up on a worker: one on a share that stopped answering holds up neither a grant, nor a
// restore, nor a removal, and what it finds counts when it answers.
TEST_F(GrantsTest, FoldersAreLookedUpOffTheGUIThread)
{
    add(manager, folderURL(music2));
    {
        PathLookupProbe probe;
        // The lookup for the folder named Music is held on the worker until release.
        probe.hold("Music");
        bool done = false;
        manager.addFolderAccess(folderURL(music), [&](bool granted) { done = granted; });
        SandboxBookmarkManager nextRun{PlivonTest::settingsStore()};
        nextRun.restoreFolderAccess();
        // The restore lists Music2 at once, without waiting for Music's held lookup.
        EXPECT_EQ(paths(nextRun), std::vector<std::string>{music2.string()});
        // The removal goes through while the lookup is held, leaving the manager with no folders.
        manager.removeFolderAccess(folderURL(music2));
        EXPECT_TRUE(paths(manager).empty());
        ASSERT_TRUE(probe.waitUntilHeld());
        // No lookup ran on the test's own thread.
        EXPECT_TRUE(probe.lookupsOnThisThread().empty());
        // The callback has not run while the lookup is held.
        EXPECT_FALSE(done);
        probe.release();
        // After release, answerLookups delivers the result and the callback receives true.
        ASSERT_TRUE(answerLookups());
        EXPECT_TRUE(done);
    }
    // The held grant counts once it answers, even though Music2 was removed in the meantime, and
    // it is the only entry stored.
    EXPECT_EQ(paths(manager), std::vector<std::string>{music.string()});
    EXPECT_EQ(storedGrants(), QStringList{qpath(music)});
}

TEST_F(GrantsTest, AccessCoversWholePathComponents)
{
    // Nothing is covered before any grant.
    EXPECT_FALSE(manager.hasFolderAccess(folderURL(music)));
    add(manager, folderURL(music));
    const std::string base = music.string();
    struct Row {
        std::string path;
        bool covered;
    };
    // Music2 begins with the same characters as Music but is not covered, because coverage goes by
    // whole components. A path that climbs out through ".." is not covered either, nor is any
    // folder above the grant.
    const std::vector<Row> rows = {
        {base, true},
        {base + "/", true},
        {base + "/Album/disc.cue", true},
        {base + "/./Album/../Album/disc.cue", true},
        {base + "//Album", true},
        {music2.string(), false},
        {music2.string() + "/album/disc.cue", false},
        {base + "/../Music2/disc.cue", false},
        {root.path().string(), false},
        {"/", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(manager.hasFolderAccess(Url::fileURL(row.path, false)), row.covered) << row.path;
    }
    // A URL that is not a file URL is never covered, even when its path lies under a granted
    // folder.
    EXPECT_FALSE(manager.hasFolderAccess(*Url::parse("https://example.org" + base + "/disc.cue")));
}

TEST(SandboxBookmarkManager, StandardizedPaths)
{
    // Standardizing drops trailing, doubled and "." components and resolves "..". A ".." at the
    // root stays at "/", and the root itself keeps its slash.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/a/b", "/a/b"}, {"/a/b/", "/a/b"}, {"/a/./b", "/a/b"}, {"/a/c/../b", "/a/b"},
        {"//a//b//", "/a/b"}, {"/", "/"}, {"/..", "/"}, {"/a/b/..", "/a"},
    };
    for (const auto& [path, standardized] : rows) {
        EXPECT_EQ(SandboxBookmarkManager::standardizedPath(Url::fileURL(path, true)), standardized) << path;
    }
}
