// The Permissions pane over the folder-grant manager: the list as it changes, the panel of the add button, removing
// the selected folder and all folders, and the selection that outlives its row.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "Plivon/Settings/PermissionsSettingsView.h"
#include "tests/Plivon/Settings/SettingsTestSupport.h"
#include "tests/support/TempDir.h"

using namespace PlivonTest;
using Plivon::PermissionsSettingsView;

namespace {

// Settings are cleared before and after each test, so grants stored under folderGrantsKey by one
// test never show up in the next.
class PermissionsPane : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

// Turns a filesystem path into the file URL form used for both grants and panel answers, so
// expected folders can be compared through path().
PlivonKit::Url folderURL(const std::filesystem::path& path)
{
    return PlivonKit::Url::fileURL(path.string(), true);
}

// Collects the text of every row in list order; an empty list gives an empty QStringList, so one
// comparison checks both the texts and the count.
QStringList rows(const PermissionsSettingsView& pane)
{
    QStringList texts;
    for (int i = 0; i < pane.folderList()->count(); ++i) {
        texts.append(pane.folderList()->item(i)->text());
    }
    return texts;
}

} // namespace

// With nothing listed there is no selection, so Remove is disabled and has no tooltip, while Add
// and Remove All stay enabled; removing all from an empty list still leaves zero rows.
TEST_F(PermissionsPane, AnEmptyListOffersAddAndRemoveAllOnly)
{
    SettingsHarness harness;
    PermissionsSettingsView pane(harness.bookmarks, harness.desktop);
    EXPECT_EQ(pane.folderList()->count(), 0);
    EXPECT_FALSE(pane.removeButton()->isEnabled());
    EXPECT_EQ(pane.removeButton()->toolTip(), "");
    EXPECT_TRUE(pane.addButton()->isEnabled());
    EXPECT_EQ(pane.addButton()->toolTip(), "Add a new folder");
    EXPECT_TRUE(pane.removeAllButton()->isEnabled());
    EXPECT_EQ(pane.removeAllButton()->toolTip(), "Remove all folders");
    pane.removeAllFolders();
    EXPECT_EQ(pane.folderList()->count(), 0);
}

TEST_F(PermissionsPane, TheAddPanelGrantsTheChosenFolderOnce)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Music/Jazz");
    SettingsHarness harness;
    PermissionsSettingsView pane(harness.bookmarks, harness.desktop);

    // The fake desktop hands out these answers in order: the button click gets Music, the first
    // direct addFolder gets nullopt (cancel), and the second gets Music reached through Jazz/../.
    // as a different path.
    harness.desktop.panelAnswers = {folderURL(dir / "Music"), std::nullopt,
                                    PlivonKit::Url::fileURL((dir / "Music/Jazz/../.").string(), true)};
    QTest::mouseClick(pane.addButton(), Qt::LeftButton);
    // Each grant is followed by a successful answerLookups before the list is read, as every test
    // here does.
    ASSERT_TRUE(answerLookups());
    // One click opens exactly one panel, and it is recorded as modal.
    ASSERT_EQ(harness.desktop.panels.size(), 1u);
    const Plivon::OpenPanelRequest& request = harness.desktop.panels[0].request;
    EXPECT_TRUE(harness.desktop.panels[0].modal);
    EXPECT_EQ(request.title, "Choose a Folder");
    EXPECT_EQ(request.message, "Select a folder containing your cue sheets and audio files.");
    EXPECT_EQ(request.prompt, "Grant Access");
    EXPECT_EQ(request.selects, Plivon::OpenPanelRequest::Selects::folders);
    // A row shows the folder's plain filesystem path, not a URL.
    EXPECT_EQ(rows(pane), QStringList{QString::fromStdString((dir / "Music").string())});

    // Cancelled: nothing; the same folder by another path: listed once.
    pane.addFolder();
    pane.addFolder();
    ASSERT_TRUE(answerLookups());
    // Still one row and one accessed folder: the cancel added nothing, and the dot-dot path was
    // taken as the folder already granted.
    EXPECT_EQ(pane.folderList()->count(), 1);
    EXPECT_EQ(harness.bookmarks.accessedFolders().size(), 1u);
}

TEST_F(PermissionsPane, ShowsGrantsMadeElsewhereAndRemovesTheSelectedFolder)
{
    TempDir dir;
    for (const char* name : {"A", "B", "C"}) {
        std::filesystem::create_directories(dir / name);
    }
    SettingsHarness harness;
    // A is granted before the pane exists, so the pane must list existing grants when it is built.
    harness.bookmarks.addFolderAccess(folderURL(dir / "A"));
    ASSERT_TRUE(answerLookups());
    PermissionsSettingsView pane(harness.bookmarks, harness.desktop);
    EXPECT_EQ(pane.folderList()->count(), 1);
    // A grant from the open panels of the player window shows up in the open pane.
    harness.bookmarks.addFolderAccess(folderURL(dir / "B"));
    ASSERT_TRUE(answerLookups());
    harness.bookmarks.addFolderAccess(folderURL(dir / "C"));
    ASSERT_TRUE(answerLookups());
    ASSERT_EQ(pane.folderList()->count(), 3);

    // Row 1 is B because the rows follow grant order A, B, C.
    pane.folderList()->setCurrentRow(1);
    ASSERT_TRUE(pane.selectedFolder().has_value());
    EXPECT_EQ(pane.selectedFolder()->path(), folderURL(dir / "B").path());
    EXPECT_TRUE(pane.removeButton()->isEnabled());
    EXPECT_EQ(pane.removeButton()->toolTip(), "Remove selected folder");

    // Another grant elsewhere keeps the selection on its folder.
    harness.bookmarks.removeFolderAccess(folderURL(dir / "A"));
    // Removing A moves B from row 1 to row 0, yet the selection stays on B: it follows the folder,
    // not the row index.
    ASSERT_EQ(pane.folderList()->selectedItems().size(), 1);
    EXPECT_EQ(pane.folderList()->selectedItems()[0]->text(), QString::fromStdString((dir / "B").string()));

    // Remove drops only B; the selection is then cleared, Remove is disabled again, and the stored
    // grant list keeps the one entry for C.
    QTest::mouseClick(pane.removeButton(), Qt::LeftButton);
    EXPECT_EQ(rows(pane), QStringList{QString::fromStdString((dir / "C").string())});
    EXPECT_FALSE(pane.selectedFolder().has_value());
    EXPECT_FALSE(pane.removeButton()->isEnabled());
    EXPECT_TRUE(stored(Plivon::StoredSettings::folderGrantsKey).toStringList().size() == 1);
}

TEST_F(PermissionsPane, RemoveAllKeepsASelectionThatRemovesNothing)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "A");
    std::filesystem::create_directories(dir / "B");
    SettingsHarness harness;
    harness.bookmarks.addFolderAccess(folderURL(dir / "A"));
    ASSERT_TRUE(answerLookups());
    PermissionsSettingsView pane(harness.bookmarks, harness.desktop);
    pane.folderList()->setCurrentRow(0);

    // Remove All empties the list and deletes the stored key outright (invalid, not an empty
    // list), but leaves the selection on A and Remove enabled.
    QTest::mouseClick(pane.removeAllButton(), Qt::LeftButton);
    EXPECT_EQ(pane.folderList()->count(), 0);
    EXPECT_TRUE(harness.bookmarks.accessedFolders().empty());
    EXPECT_FALSE(stored(Plivon::StoredSettings::folderGrantsKey).isValid());
    ASSERT_TRUE(pane.selectedFolder().has_value()) << "the selection stays";
    EXPECT_TRUE(pane.removeButton()->isEnabled());

    // B is granted after the wipe, so the list now holds B while the stale selection still names
    // A.
    harness.bookmarks.addFolderAccess(folderURL(dir / "B"));

    ASSERT_TRUE(answerLookups());
    // A is no longer listed, so removing the selection removes nothing, B stays, and the selection
    // is cleared.
    pane.removeSelectedFolder();
    EXPECT_EQ(pane.folderList()->count(), 1) << "the selected folder is no longer listed: nothing is removed";
    EXPECT_FALSE(pane.selectedFolder().has_value());
    EXPECT_FALSE(pane.removeButton()->isEnabled());
}
