// Every road to a disc: the open panels inside and outside the sandbox with the folder-access check and the grant
// panel, drops on the player window, paths from outside (command line, second launch), Open Recent; the alert for
// each family of errors; recent documents on success only; and requests overtaken by newer ones.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/Shell/MainWindow.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/PathLookupProbe.h"

using namespace PlivonTest;
using PlivonKit::Url;

namespace {

// Returns the titles of the panels the recording desktop was asked to show, in the order they
// opened. An empty list means no panel opened.
std::vector<QString> panelTitles(const RecordingDesktopServices& desktop)
{
    std::vector<QString> titles;
    for (const auto& panel : desktop.panels) {
        titles.push_back(panel.request.title);
    }
    return titles;
}

// Returns each granted folder as a standardized path string, in the order accessedFolders gives
// them, so grants compare directly with the Library's path strings.
std::vector<std::string> grantedPaths(const Plivon::SandboxBookmarkManager& bookmarks)
{
    std::vector<std::string> paths;
    for (const Url& folder : bookmarks.accessedFolders()) {
        paths.push_back(Plivon::SandboxBookmarkManager::standardizedPath(folder));
    }
    return paths;
}

// Keeps only the path of each URL, so noted recent documents can be compared with plain path
// strings.
std::vector<std::string> pathsOf(const std::vector<Url>& urls)
{
    std::vector<std::string> paths;
    for (const Url& url : urls) {
        paths.push_back(url.path());
    }
    return paths;
}

// The tests tell the cue-sheet panel, the folder panel and the grant panel apart by these titles.
const QString cuePanel = "Choose a cue sheet file";
const QString folderPanel = "Choose a folder with audio files";
const QString grantPanel = "Grant Folder Access";

/// A disc layout shared by the tables: music/album/Disc.cue (two tracks), music/folder (two WAVE files), other/.
struct Library {
    // Each Library lives in its own TempDir, so tables that make one per row start from fresh
    // files. The other/ folder stays empty and serves as a folder unrelated to the disc.
    Library()
    {
        writeCueDisc(dir, "music/album", "Disc.cue");
        writeFolderDisc(dir, "music/folder");
        std::filesystem::create_directories(dir / "other");
    }
    std::string cue() const { return (dir / "music/album/Disc.cue").string(); }
    std::string album() const { return (dir / "music/album").string(); }
    std::string music() const { return (dir / "music").string(); }
    std::string folder() const { return (dir / "music/folder").string(); }
    std::string other() const { return (dir / "other").string(); }

    TempDir dir;
};

// MARK: - The cue-sheet panel

struct CuePanelFlow {
    // Also used as the test-name suffix through the generator passed to INSTANTIATE_TEST_SUITE_P,
    // so it must be a valid gtest name made of letters and digits.
    const char* name;
    bool sandboxed;
    /// Granted before the panel opens: "", "album" or "music".
    std::string grantedBefore;
    // True when the cue panel answers with Disc.cue, false when it is cancelled.
    bool chooseCue;
    /// The grant panel's answer when it is expected: "cancel", "album" or "other"; "" when it must not open.
    std::string grantAnswer;
    // Says whether Disc.cue ends up loaded. The test also expects it to be noted as a recent
    // document exactly when it loads.
    bool loads;
    /// Granted afterwards.
    std::vector<std::string> grantsAfter;
};

class CuePanelFlows : public ::testing::TestWithParam<CuePanelFlow> {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

TEST_P(CuePanelFlows, EndInTheOpenerOrNowhere)
{
    const CuePanelFlow& flow = GetParam();
    Library library;
    // Maps a folder word to a path: "album" and "music" to their folders, and anything else,
    // "other" included, to other/. For "cancel" a URL is built too, but an empty answer replaces
    // it below.
    auto named = [&](const std::string& name) {
        return name == "album" ? library.album() : name == "music" ? library.music() : library.other();
    };
    ShellHarness shell(flow.sandboxed);
    if (!flow.grantedBefore.empty()) {
        // The grant is added before the panel opens, and its lookup is answered at once, so the
        // access check already sees it.
        shell.delegate->bookmarkManager().addFolderAccess(urlOf(named(flow.grantedBefore), true));
        ASSERT_TRUE(answerLookups());
    }
    // Panel answers are consumed in order: the first goes to the cue panel and the second, if
    // queued, to the grant panel. An empty optional stands for a cancelled panel.
    shell.desktop.panelAnswers.push_back(flow.chooseCue ? std::optional(urlOf(library.cue())) : std::nullopt);
    if (!flow.grantAnswer.empty()) {
        const auto grant = urlOf(named(flow.grantAnswer), true);
        shell.desktop.panelAnswers.push_back(flow.grantAnswer == "cancel" ? std::nullopt : std::optional(grant));
    }

    // openDocument shows the cue panel, and processEvents lets the answer and the access check
    // run. deliverDiscs is called only when a disc is expected, because the rows that load nothing
    // stop at a cancelled panel.
    shell.delegate->openDocument();
    shell.processEvents();
    if (flow.loads) {
        ASSERT_TRUE(shell.deliverDiscs());
    }

    std::vector<QString> expectedPanels{cuePanel};
    if (!flow.grantAnswer.empty()) {
        expectedPanels.push_back(grantPanel);
        // The grant panel starts in the cue sheet's own folder, album, whatever the grant answer
        // points at.
        EXPECT_EQ(shell.desktop.panels[1].request.startDirectory, QString::fromStdString(library.album()));
    }
    EXPECT_EQ(panelTitles(shell.desktop), expectedPanels);
    // An answer left over here would mean a panel the row expected never opened.
    EXPECT_TRUE(shell.desktop.panelAnswers.empty());
    EXPECT_EQ(shell.loadedSource(), flow.loads ? library.cue() : "");
    EXPECT_EQ(pathsOf(shell.desktop.notedRecentDocuments),
              flow.loads ? std::vector<std::string>{library.cue()} : std::vector<std::string>{});
    std::vector<std::string> grants;
    for (const auto& name : flow.grantsAfter) {
        grants.push_back(named(name));
    }
    // Lists the grants after the flow, in the row's order. A cancelled grant leaves none, and an
    // accepted grant is kept even when its folder doesn't hold the sheet.
    EXPECT_EQ(grantedPaths(shell.delegate->bookmarkManager()), grants);
    // No row raises an alert: cancelling either panel ends the flow without one.
    EXPECT_TRUE(shell.desktop.alerts.empty());
}

// In SandboxedBelowAGrantedFolder the grant is music/, which holds music/album/Disc.cue, so no
// grant panel opens. SandboxedUngrantedThenGranted asks, gets album and opens.
// SandboxedGrantOfAnotherFolderStillOpens gets other/, stores that grant and still opens the
// sheet.
INSTANTIATE_TEST_SUITE_P(
    Shell, CuePanelFlows,
    ::testing::Values(
        CuePanelFlow{"OutsideTheSandboxTheChoiceOpensWithoutACheck", false, "", true, "", true, {}},
        CuePanelFlow{"OutsideTheSandboxCancelled", false, "", false, "", false, {}},
        CuePanelFlow{"SandboxedInAGrantedFolder", true, "album", true, "", true, {"album"}},
        CuePanelFlow{"SandboxedBelowAGrantedFolder", true, "music", true, "", true, {"music"}},
        CuePanelFlow{"SandboxedUngrantedThenGranted", true, "", true, "album", true, {"album"}},
        CuePanelFlow{"SandboxedUngrantedGrantCancelled", true, "", true, "cancel", false, {}},
        CuePanelFlow{"SandboxedGrantOfAnotherFolderStillOpens", true, "", true, "other", true, {"other"}},
        CuePanelFlow{"SandboxedCancelled", true, "", false, "", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: - The folder panel

TEST(FolderPanel, AChosenFolderIsBuiltAndInsertedWithoutAnyCheckOrRecentDocument)
{
    // Each pass makes its own Library and harness. Sandboxed or not, a chosen folder needs no
    // grant, is inserted stopped, and is not noted as a recent document.
    clearAppSettings();
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "not sandboxed");
        Library library;
        ShellHarness shell(sandboxed);
        shell.desktop.panelAnswers.push_back(urlOf(library.folder()));
        shell.delegate->openFolderAsDisc();
        shell.processEvents();
        ASSERT_TRUE(shell.deliverDiscs());
        EXPECT_EQ(panelTitles(shell.desktop), std::vector<QString>{folderPanel});
        // The folder panel is asked to select folders, not files.
        EXPECT_EQ(shell.desktop.panels[0].request.selects, Plivon::OpenPanelRequest::Selects::folders);
        EXPECT_EQ(shell.loadedSource(), library.folder());
        EXPECT_EQ(shell.player->state(), PlivonKit::AudioDiscPlayer::State::stopped);
        EXPECT_TRUE(shell.desktop.notedRecentDocuments.empty());
        EXPECT_TRUE(grantedPaths(shell.delegate->bookmarkManager()).empty());
    }
}

TEST(OpenPanels, StartInTheFolderTheLastChoiceLayInAlsoAfterARestart)
{
    clearAppSettings();
    Library library;
    struct Step {
        const char* name;
        bool cuePanel;
        /// Absent: cancelled.
        std::optional<std::string> choice;
        bool folderChoice;
        /// Where the panel started.
        std::string start;
    };
    // Each step is a new run that reads the folder the run before stored. Nothing is stored at
    // first, so the first start is "". The chosen cue sheet stores album, where the folder panel
    // then starts, and the chosen folder stores its parent, music. The cancelled step keeps music,
    // the next cue choice stores album again, and the last panel starts there.
    const std::vector<Step> steps{
        {"the first panel starts where the panel likes", true, library.cue(), false, ""},
        {"a cue sheet's folder", false, library.folder(), true, library.album()},
        {"the folder that holds a folder disc", true, std::nullopt, false, library.music()},
        {"a cancelled panel changes nothing", true, library.cue(), false, library.music()},
        {"the cue sheet's folder again", false, std::nullopt, true, library.album()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Every step is another run of the application: the folder is stored.
        ShellHarness shell;
        // urlOf's second argument is true for folder choices.
        shell.desktop.panelAnswers.push_back(step.choice ? std::optional(urlOf(*step.choice, step.folderChoice))
                                                         : std::nullopt);
        if (step.cuePanel) {
            shell.delegate->openDocument();
        } else {
            shell.delegate->openFolderAsDisc();
        }
        shell.processEvents();
        ASSERT_EQ(shell.desktop.panels.size(), 1u);
        EXPECT_EQ(shell.desktop.panels[0].request.startDirectory.toStdString(), step.start);
        if (step.choice) {
            EXPECT_TRUE(shell.deliverDiscs());
        }
    }

    // A folder that is gone: the panel starts where it likes.
    std::filesystem::remove_all(library.album());
    ShellHarness shell;
    shell.desktop.panelAnswers.push_back(std::nullopt);
    shell.delegate->openDocument();
    shell.processEvents();
    ASSERT_EQ(shell.desktop.panels.size(), 1u);
    EXPECT_EQ(shell.desktop.panels[0].request.startDirectory, "");
    clearAppSettings();
}

// Cancelling numbers no open request, posts nothing to the main executor and loads nothing.
TEST(FolderPanel, CancellingBuildsNothing)
{
    ShellHarness shell;
    shell.desktop.panelAnswers.push_back(std::nullopt);
    shell.delegate->openFolderAsDisc();
    shell.processEvents();
    EXPECT_EQ(shell.delegate->openRequest(), 0u);
    EXPECT_EQ(shell.main->pendingCount(), 0u);
    EXPECT_EQ(shell.loadedSource(), "");
}

// An empty folder still yields a build result to deliver. It ends in one alert with a non-empty
// message and no disc.
TEST(FolderPanel, AFolderWithoutAudioFilesEndsInTheAlert)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    ShellHarness shell;
    shell.desktop.panelAnswers.push_back(urlOf(dir / "empty", true));
    shell.delegate->openFolderAsDisc();
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs());
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_FALSE(shell.desktop.alerts[0].messageText.isEmpty());
    EXPECT_EQ(shell.loadedSource(), "");
}

/// Sends a drop of these URLs to the widget; answers whether it was accepted.
bool drop(QWidget& target, const QList<QUrl>& urls)
{
    // The mime data lives only for this call, which is as long as the event needs it.
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // QEvent starts out accepted, so clearing the flag first makes the returned value mean that
    // the widget's handler accepted the drop.
    event.setAccepted(false);
    // Delivered to the widget itself: the application routes drops only within a drag it knows of.
    static_cast<QObject&>(target).event(&event);
    return event.isAccepted();
}

QUrl fileUrl(const std::string& path)
{
    // Builds a local-file QUrl, as a drag would carry. The delegate calls take urlOf's URL type
    // instead.
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// The panels start in the folder of the disc last inserted, however it came in: by a panel, from the command line,
// dropped, from Open Recent. A disc that fails to open changes nothing.
TEST(OpenPanels, StartInTheFolderOfTheDiscLastInsertedWhicheverWayItCame)
{
    // Each step is one run that inserts a disc and ends, then a second run opens the cue panel to
    // see where it starts. Settings are cleared only around the loop, so a failing step leaves the
    // previous step's folder in place. Traced: the command-line cue gives album, the dropped
    // folder its parent music, Open Recent other/elsewhere, the dropped cue album, and the missing
    // Gone.cue builds nothing, so album stays.
    clearAppSettings();
    Library library;
    writeCueDisc(library.dir, "other/elsewhere", "Else.cue");
    const std::string elsewhere = (library.dir / "other/elsewhere/Else.cue").string();
    struct Step {
        const char* name;
        std::function<void(ShellHarness&)> insert;
        /// A disc is built (the path is there).
        bool builds;
        /// Where the next panel starts.
        std::string start;
    };
    const std::vector<Step> steps{
        {"a cue sheet from the command line",
         [&](ShellHarness& shell) { shell.delegate->openPaths({QByteArray::fromStdString(library.cue())}); }, true,
         library.album()},
        {"a folder dropped on the window",
         [&](ShellHarness& shell) { drop(*shell.delegate->playerView(), {fileUrl(library.folder())}); }, true,
         library.music()},
        {"a cue sheet from Open Recent",
         [&](ShellHarness& shell) { shell.delegate->openRecentDocument(urlOf(elsewhere)); }, true,
         (library.dir / "other/elsewhere").string()},
        {"a cue sheet dropped on the window",
         [&](ShellHarness& shell) { drop(*shell.delegate->playerView(), {fileUrl(library.cue())}); }, true,
         library.album()},
        {"a cue sheet that fails to open",
         [&](ShellHarness& shell) {
             shell.delegate->openPaths({QByteArray::fromStdString((library.dir / "other/Gone.cue").string())});
         },
         false, library.album()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        {
            // The first run lives only inside this block, so it has ended before the next run
            // starts and reads what it stored.
            ShellHarness shell;
            shell.delegate->applicationDidFinishLaunching();
            step.insert(shell);
            shell.processEvents();
            if (step.builds) {
                ASSERT_TRUE(shell.deliverDiscs());
            }
        }
        // The next run of the application: the folder was stored.
        ShellHarness shell;
        shell.desktop.panelAnswers.push_back(std::nullopt);
        shell.delegate->openDocument();
        shell.processEvents();
        ASSERT_EQ(shell.desktop.panels.size(), 1u);
        EXPECT_EQ(shell.desktop.panels[0].request.startDirectory.toStdString(), step.start);
    }
    clearAppSettings();
}

// MARK: - Album folders

TEST(AlbumFolders, AFolderWithOneCueSheetOpensTheSheetOnEveryRoad)
{
    // When a folder holds exactly one cue sheet, that sheet opens instead of the folder, whether
    // the folder came by the folder panel, a drop or a path from outside, and the sheet is noted
    // as recent. With a second sheet the folder itself opens and nothing is noted. The log line
    // naming the single sheet is counted to show which way was taken.
    clearAppSettings();
    struct Row {
        const char* name;
        /// Cue sheets written beside the album's audio.wav, besides Disc.cue: none, or another one.
        bool secondSheet;
        /// "panel", "drop" or "path".
        std::string road;
    };
    const std::vector<Row> rows{
        {"one sheet, folder panel", false, "panel"}, {"one sheet, dropped", false, "drop"},
        {"one sheet, from outside", false, "path"},  {"two sheets, folder panel", true, "panel"},
        {"two sheets, dropped", true, "drop"},       {"two sheets, from outside", true, "path"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Library library;
        if (row.secondSheet) {
            writeCueDisc(library.dir, "music/album", "Other.cue");
        }
        // Captures log lines at info level for this pass, and lines("AppDelegate") picks out that
        // category.
        PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
        ShellHarness shell;
        if (row.road == "panel") {
            shell.desktop.panelAnswers.push_back(urlOf(library.album()));
            shell.delegate->openFolderAsDisc();
        } else if (row.road == "drop") {
            // The drop needs the launched window's player view; the panel and path roads work
            // without a launch.
            shell.delegate->applicationDidFinishLaunching();
            EXPECT_TRUE(drop(*shell.delegate->playerView(), {fileUrl(library.album())}));
        } else {
            shell.delegate->openPaths({QByteArray::fromStdString(library.album())});
        }
        shell.processEvents();
        ASSERT_TRUE(shell.deliverDiscs());
        if (row.secondSheet) {
            EXPECT_EQ(shell.loadedSource(), library.album());
            EXPECT_TRUE(shell.desktop.notedRecentDocuments.empty());
        } else {
            ASSERT_EQ(shell.loadedSource(), library.cue());
            EXPECT_EQ(shell.player->disc()->tracks().size(), 2u);
            EXPECT_EQ(pathsOf(shell.desktop.notedRecentDocuments), std::vector<std::string>{library.cue()});
        }
        size_t noted = 0;
        for (const auto& line : log.sink().lines("AppDelegate")) {
            noted += line.find("holds one cue sheet, 'Disc.cue': opening it instead") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(noted, row.secondSheet ? 0u : 1u);
        EXPECT_TRUE(shell.desktop.alerts.empty());
    }
    clearAppSettings();
}

// MARK: - Drops on the player window

struct DropFlow {
    const char* name;
    bool sandboxed;
    std::string grantedBefore; // "" or "album"
    /// The dropped files: "cue", "folder", "wav", "png", "txt", "web", "second-cue".
    std::vector<std::string> dropped;
    /// The grant panel's answer when it is expected: "cancel" or "album"; "" when it must not open.
    std::string grantAnswer;
    /// What is loaded afterwards: "", "cue", "folder" or "second-cue".
    std::string loads;
};

class DropFlows : public ::testing::TestWithParam<DropFlow> {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

TEST_P(DropFlows, OpenTheFirstFolderOrCueSheetAndIgnoreTheRest)
{
    const DropFlow& flow = GetParam();
    Library library;
    // Adds a .wav and a .png holding only a few bytes, and a .txt whose text has a cue sheet's
    // FILE line. This shows that text alone doesn't make a file open as a cue sheet. Second.cue
    // gets its own folder.
    library.dir.write("music/track.wav", "RIFF");
    library.dir.write("music/cover.png", "\x89PNG\r\n\x1a\n");
    library.dir.write("music/notes.txt", "FILE \"audio.wav\" WAVE\n");
    writeCueDisc(library.dir, "second", "Second.cue");
    const std::string second = (library.dir / "second/Second.cue").string();
    // Maps each word to a URL. Any word not handled above falls through to a file in music/:
    // track.wav for "wav", cover.png for "png", and notes.txt otherwise.
    auto urlFor = [&](const std::string& name) {
        if (name == "cue") return fileUrl(library.cue());
        if (name == "second-cue") return fileUrl(second);
        if (name == "folder") return fileUrl(library.folder());
        if (name == "web") return QUrl("https://example.org/Disc.cue");
        return fileUrl((library.dir / "music").string() + "/" +
                       (name == "wav" ? "track.wav" : name == "png" ? "cover.png" : "notes.txt"));
    };

    ShellHarness shell(flow.sandboxed);
    if (!flow.grantedBefore.empty()) {
        shell.delegate->bookmarkManager().addFolderAccess(urlOf(library.album(), true));
        ASSERT_TRUE(answerLookups());
    }
    if (!flow.grantAnswer.empty()) {
        const auto grant = urlOf(library.album(), true);
        shell.desktop.panelAnswers.push_back(flow.grantAnswer == "cancel" ? std::nullopt : std::optional(grant));
    }
    shell.delegate->applicationDidFinishLaunching();
    QList<QUrl> urls;
    for (const auto& name : flow.dropped) {
        urls.append(urlFor(name));
    }

    // A drop whose first URL is a local path is taken; what it names is looked up off the GUI thread, and what is
    // neither a folder nor a cue sheet gets the alert.
    const bool local = !flow.dropped.empty() && flow.dropped.front() != "web";
    const bool opens = local && (flow.dropped.front() == "cue" || flow.dropped.front() == "folder" ||
                                 flow.dropped.front() == "second-cue");
    // Acceptance is decided at once, before the lookup off the GUI thread. So a .wav or .png is
    // accepted here, and only the later lookup raises the alert.
    EXPECT_EQ(drop(*shell.delegate->playerView(), urls), local);
    shell.processEvents();
    // Only a row that loads something has a disc to deliver.
    if (!flow.loads.empty()) {
        ASSERT_TRUE(shell.deliverDiscs());
    }

    EXPECT_EQ(panelTitles(shell.desktop),
              flow.grantAnswer.empty() ? std::vector<QString>{} : std::vector<QString>{grantPanel});
    const std::string expected = flow.loads == "cue"        ? library.cue()
                                 : flow.loads == "second-cue" ? second
                                 : flow.loads == "folder"     ? library.folder()
                                                              : "";
    EXPECT_EQ(shell.loadedSource(), expected);
    if (local && !opens) {
        ASSERT_EQ(shell.desktop.alerts.size(), 1u);
        // Every refused kind of file gets the same message ending.
        EXPECT_TRUE(shell.desktop.alerts[0].messageText.endsWith("couldn't be opened because it is not a cue sheet."))
            << shell.desktop.alerts[0].messageText.toStdString();
    } else {
        EXPECT_TRUE(shell.desktop.alerts.empty());
    }
}

// A dropped folder opens with no grant panel even when sandboxed, while a dropped cue sheet goes
// through the same grant check as the cue panel.
INSTANTIATE_TEST_SUITE_P(
    Shell, DropFlows,
    ::testing::Values(
        DropFlow{"AFolderOpensWithoutTheGrantPanelEvenSandboxed", true, "", {"folder"}, "", "folder"},
        DropFlow{"ACueSheetOutsideTheSandboxOpensWithoutACheck", false, "", {"cue"}, "", "cue"},
        DropFlow{"ACueSheetInAGrantedFolderOpens", true, "album", {"cue"}, "", "cue"},
        DropFlow{"ACueSheetOutsideTheGrantsAsksThenOpens", true, "", {"cue"}, "album", "cue"},
        DropFlow{"CancellingTheGrantPanelOpensNothing", true, "", {"cue"}, "cancel", ""},
        DropFlow{"OfTwoCueSheetsOnlyTheFirstOpens", false, "", {"second-cue", "cue"}, "", "second-cue"},
        DropFlow{"AnAudioFileIsToldOf", false, "", {"wav"}, "", ""},
        DropFlow{"AnImageIsToldOf", true, "", {"png"}, "", ""},
        DropFlow{"ATextFileIsToldOf", false, "", {"txt"}, "", ""},
        DropFlow{"AWebAddressDoesNothing", false, "", {"web"}, "", ""},
        DropFlow{"NothingDoesNothing", false, "", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A drop that opens nothing in the end says why, in the alert the open panels' road shows for the same file.
TEST(Drops, ADropThatFailsSaysWhyAsTheOpenPanelsDo)
{
    // Both roads fail on the same path, and the two recorded alerts must be equal as whole
    // AlertText values. On the panel road a folder is passed with urlOf's folder flag.
    clearAppSettings();
    TempDir dir;
    // The sheet names missing.wav, which is never written, so its build fails; empty/ holds no
    // audio files.
    dir.write("broken/Disc.cue", "FILE \"missing.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    std::filesystem::create_directories(dir / "empty");
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder without audio files" : "a cue sheet whose audio file is missing");
        const std::string path = folder ? (dir / "empty").string() : (dir / "broken/Disc.cue").string();
        ShellHarness byPanel;
        byPanel.desktop.panelAnswers.push_back(urlOf(path, folder));
        if (folder) {
            byPanel.delegate->openFolderAsDisc();
        } else {
            byPanel.delegate->openDocument();
        }
        byPanel.processEvents();
        ASSERT_TRUE(byPanel.deliverDiscs());
        ASSERT_EQ(byPanel.desktop.alerts.size(), 1u);

        ShellHarness byDrop;
        byDrop.delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(drop(*byDrop.delegate->playerView(), {fileUrl(path)}));
        byDrop.processEvents();
        ASSERT_TRUE(byDrop.deliverDiscs());
        ASSERT_EQ(byDrop.desktop.alerts.size(), 1u);
        EXPECT_EQ(byDrop.desktop.alerts[0], byPanel.desktop.alerts[0]);
        EXPECT_EQ(byDrop.loadedSource(), "");
    }
    clearAppSettings();
}

// Sandboxed, with a single grant answer queued. The first drop asks and gets album. After the
// eject, the second drop of the same sheet finds the grant and asks nothing, so one panel title is
// recorded. The grant is also written to the stored settings as a one-entry string list under
// folderGrantsKey.
TEST(Drops, AGrantIsAskedForAndStoredOnce)
{
    clearAppSettings();
    Library library;
    ShellHarness shell(true);
    shell.delegate->applicationDidFinishLaunching();
    shell.desktop.panelAnswers.push_back(urlOf(library.album(), true));
    drop(*shell.delegate->playerView(), {fileUrl(library.cue())});
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs());
    shell.delegate->playerViewModel().eject();
    drop(*shell.delegate->playerView(), {fileUrl(library.cue())});
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs());

    EXPECT_EQ(panelTitles(shell.desktop), std::vector<QString>{grantPanel});
    EXPECT_EQ(shell.loadedSource(), library.cue());
    EXPECT_EQ(grantedPaths(shell.delegate->bookmarkManager()), std::vector<std::string>{library.album()});
    const QSettings settings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
    EXPECT_EQ(settings.value(Plivon::StoredSettings::folderGrantsKey).toStringList(),
              QStringList{QString::fromStdString(library.album())});
    clearAppSettings();
}

// MARK: - Paths from outside and Open Recent

TEST(OutsidePaths, EachIsCheckedBeforeItIsReadThenOpenedInOrder)
{
    // Each path from outside is checked before anything reads it, and the paths are then opened in
    // the order given; the last one that opens stays loaded.
    Library library;
    library.dir.write("music/notes.txt", "FILE \"audio.wav\" WAVE\n");
    // A named pipe that looks like a cue sheet: reading it would wait for ever.
    const std::string pipe = (library.dir / "music/Pipe.cue").string();
    // mkfifo returns 0 on success; 0600 gives the owner read and write. A read would block until a
    // writer appears, so this row only finishes because the check turns the pipe away before
    // reading.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Names from an old archive, in Latin-1 bytes: opened by those bytes.
    const std::string latin = writeCueDisc(library.dir, "music/Caf\xe9", "D\xedsc.cue").string();

    struct Row {
        const char* name;
        std::vector<std::string> paths;
        std::string loads;
        size_t alerts;
        /// The discs built: one for each path that passes its check.
        size_t builds;
    };
    // builds counts only the paths that pass their check. In the last row, cue builds, pipe alerts
    // and folder builds: 2 builds and 1 alert, with the folder loaded last.
    const std::vector<Row> rows{
        {"a cue sheet", {library.cue()}, library.cue(), 0, 1},
        {"a cue sheet whose names are not UTF-8", {latin}, latin, 0, 1},
        {"a folder", {library.folder()}, library.folder(), 0, 1},
        {"a text file", {(library.dir / "music/notes.txt").string()}, "", 1, 0},
        {"a pipe named as a cue sheet", {pipe}, "", 1, 0},
        {"nothing there", {(library.dir / "music/Gone.cue").string()}, "", 1, 0},
        {"a folder, then a cue sheet: the cue sheet stays", {library.folder(), library.cue()}, library.cue(), 0, 2},
        {"a bad one between two good ones", {library.cue(), pipe, library.folder()}, library.folder(), 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShellHarness shell;
        QByteArrayList paths;
        for (const auto& path : row.paths) {
            paths.append(QByteArray::fromStdString(path));
        }
        shell.delegate->openPaths(paths);
        shell.processEvents();
        if (row.builds > 0) {
            // deliverDiscs is given the number of built discs to deliver.
            ASSERT_TRUE(shell.deliverDiscs(row.builds));
        }
        EXPECT_EQ(shell.loadedSource(), row.loads);
        EXPECT_EQ(shell.desktop.alerts.size(), row.alerts);
    }

    // A fresh run handles the single failures. The pipe's alert names its file, and the text file
    // gets the exact "not a cue sheet" message with curly quotes.
    ShellHarness shell;
    shell.delegate->openPaths({QByteArray::fromStdString(pipe)});
    shell.processEvents();
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_TRUE(shell.desktop.alerts[0].messageText.contains("Pipe.cue"))
        << shell.desktop.alerts[0].messageText.toStdString();
    shell.desktop.alerts.clear();
    shell.delegate->openPaths({QByteArray::fromStdString((library.dir / "music/notes.txt").string())});
    shell.processEvents();
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.desktop.alerts[0].messageText,
              "The file \u201Cnotes.txt\u201D couldn't be opened because it is not a cue sheet.");
}

namespace {

/// Waits for a folder build to post its disc, without running the event loop (which would give paths their turn).
bool builtWithoutTheEventLoop(const ShellHarness& shell)
{
    // Polls the main executor's pending count every 5 ms for up to 20000 ms, which is 4000 polls.
    // It returns true as soon as anything is posted and false on timeout. Sleeping, rather than
    // processing events, keeps the path's turn from coming.
    for (int waited = 0; waited < 20000; waited += 5) {
        if (shell.main->pendingCount() > 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

// openPaths numbers the request at once, as 1, and the worker that checked the folder starts its
// build straight away. In the second pass the built disc's task runs before the turn and inserts
// nothing. Either way the turn, numbered 2, takes the build over: the folder loads and "Building
// the disc" is logged only once.
TEST(OutsidePaths, AFoldersDiscIsBuiltAheadOfItsTurnWhichTakesTheBuildOver)
{
    Library library;
    for (const bool builtBeforeTheTurn : {false, true}) {
        SCOPED_TRACE(builtBeforeTheTurn ? "built before its turn" : "built after its turn");
        PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
        ShellHarness shell;
        shell.delegate->openPaths({QByteArray::fromStdString(library.folder())});
        // The request is taken at once; the build, started by the worker that checked the path, runs before the
        // event loop has given the folder its turn.
        EXPECT_EQ(shell.delegate->openRequest(), 1u);
        ASSERT_TRUE(builtWithoutTheEventLoop(shell));
        if (builtBeforeTheTurn) {
            shell.main->runUntilIdle();
            EXPECT_FALSE(shell.player->disc());
        }
        shell.processEvents();
        shell.main->runUntilIdle();
        EXPECT_EQ(shell.loadedSource(), library.folder());
        EXPECT_EQ(shell.delegate->openRequest(), 2u);
        const auto lines = log.sink().lines("AppDelegate");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.starts_with("Building the disc"); }),
                  1);
        EXPECT_TRUE(shell.desktop.alerts.empty());
    }

    // A folder gone by the time its lookup answers gets the alert, and no disc is built ahead.
    const std::string moving = writeFolderDisc(library.dir, "music/moving").string();
    PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
    ShellHarness shell;
    {
        PathLookupProbe probe;
        probe.hold("moving");
        shell.delegate->openPaths({QByteArray::fromStdString(moving)});
        ASSERT_TRUE(probe.waitUntilHeld());
        std::filesystem::rename(moving, moving + " moved");
    }
    shell.processEvents();
    shell.main->runUntilIdle();
    EXPECT_FALSE(shell.player->disc());
    EXPECT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_TRUE(log.sink().lines("AppDelegate").empty());
}

// 1024 missing paths give one alert: ten lines naming files, then a count, 1024 - 10 = 1014 more.
// A second launch's two paths arrive while that alert is up. They get their own alert only after
// it closes, so deepestAlert stays 1.
TEST(OutsidePaths, ManyFailuresShareOneAlertAndNoAlertOpensOnTopOfAnother)
{
    Library library;
    library.dir.write("music/notes.txt", "FILE \"audio.wav\" WAVE\n");
    QByteArrayList missing;
    for (int index = 0; index < 1024; ++index) {
        missing.append(
            QByteArray::fromStdString((library.dir / ("gone/Disc " + std::to_string(index) + ".cue")).string()));
    }
    ShellHarness shell;
    // The real alert runs the event loop until it is dismissed: a second launch's paths arrive meanwhile.
    bool secondLaunch = false;
    // This runs while the recording alert is up, as a modal alert's loop would. std::exchange
    // returns the old flag and sets it, so activate is called during the first alert only, and
    // processEvents then runs what that call queued.
    shell.desktop.whileAlertIsUp = [&] {
        if (!std::exchange(secondLaunch, true)) {
            shell.delegate->activate({QByteArray::fromStdString((library.dir / "music/notes.txt").string()),
                                      QByteArray::fromStdString((library.dir / "music/Gone.cue").string())});
        }
        ShellHarness::processEvents();
    };
    shell.delegate->openPaths(missing);
    shell.processEvents();

    ASSERT_EQ(shell.desktop.alerts.size(), 2u);
    EXPECT_EQ(shell.desktop.deepestAlert, 1);
    const Plivon::AlertText& first = shell.desktop.alerts[0];
    EXPECT_EQ(first.messageText, "1024 files or folders couldn't be opened.");
    const QStringList lines = first.informativeText.split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "The file \u201CDisc 0.cue\u201D couldn't be opened because there is no such file.");
    EXPECT_EQ(lines[9], "The file \u201CDisc 9.cue\u201D couldn't be opened because there is no such file.");
    EXPECT_EQ(lines[10], "1014 more couldn't be opened either.");
    // The second launch's failures, after the first alert closed.
    const Plivon::AlertText& second = shell.desktop.alerts[1];
    EXPECT_EQ(second.messageText, "2 files or folders couldn't be opened.");
    EXPECT_EQ(second.informativeText,
              "The file \u201Cnotes.txt\u201D couldn't be opened because it is not a cue sheet.\n"
              "The file \u201CGone.cue\u201D couldn't be opened because there is no such file.");

    // One failure among good paths is its own alert; a cue sheet's error gets the sheet's name.
    library.dir.write("music/Broken.cue", "");
    shell.desktop.alerts.clear();
    shell.desktop.whileAlertIsUp = nullptr;
    shell.delegate->openPaths({QByteArray::fromStdString(library.cue()),
                               QByteArray::fromStdString((library.dir / "music/Broken.cue").string())});
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs(2));
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.desktop.alerts[0].messageText, "The cue sheet names no audio file.");
    shell.desktop.alerts.clear();
    // Two failures, one of which needs a built disc. No alert appears after the events run. Once
    // the sheet's build is delivered, both failures go into one alert, with the sheet's error
    // prefixed by its name.
    shell.delegate->openPaths({QByteArray::fromStdString((library.dir / "music/Broken.cue").string()),
                               QByteArray::fromStdString((library.dir / "music/Gone.cue").string())});
    shell.processEvents();
    // The alert waits for the sheet's disc, built on a worker, to tell of both in one.
    EXPECT_TRUE(shell.desktop.alerts.empty());
    ASSERT_TRUE(shell.deliverDiscs());
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.desktop.alerts[0].informativeText,
              "\u201CBroken.cue\u201D: The cue sheet names no audio file.\n"
              "The file \u201CGone.cue\u201D couldn't be opened because there is no such file.");
}

// Open Recent goes through the same checks as a path from outside: a missing entry alerts, and the
// loaded disc stays.
TEST(OpenRecent, AnEntryIsOpenedLikeAPathFromOutside)
{
    Library library;
    ShellHarness shell;
    shell.delegate->openRecentDocument(urlOf(library.cue()));
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs());
    EXPECT_EQ(shell.loadedSource(), library.cue());
    shell.delegate->openRecentDocument(urlOf((library.dir / "music/Gone.cue").string()));
    shell.processEvents();
    EXPECT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.loadedSource(), library.cue());
}

// A second launch while the window is minimized: activate clears the minimized state, shows the
// window and opens the given path.
TEST(SecondLaunch, BringsTheMinimizedWindowBackAndOpensItsPaths)
{
    clearAppSettings();
    Library library;
    ShellHarness shell;
    shell.delegate->applicationDidFinishLaunching();
    Plivon::MainWindow* window = shell.delegate->discPlayerWindow();
    ASSERT_NE(window, nullptr);
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    shell.delegate->activate({QByteArray::fromStdString(library.cue())});
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shell.loadedSource(), library.cue());
    clearAppSettings();
}

// MARK: - Alerts

struct AlertCase {
    const char* name;
    /// The cue sheet text, over audio.wav (a good WAVE file) and broken.flac (not FLAC) beside it.
    const char* sheet;
    // True when the harness gets a device that refuses to start audio output.
    bool refusingDevice;
    /// Parts of the alert's texts.
    std::vector<std::string> messageContains;
    std::vector<std::string> informativeContains;
};

class ErrorAlerts : public ::testing::TestWithParam<AlertCase> {};

// Each case opens one Disc.cue by URL and expects exactly one alert, whose texts contain the
// listed parts; an empty informative list means empty informative text. No disc may remain in the
// player or the view model, and nothing may be noted as recent.
TEST_P(ErrorAlerts, ShowTheErrorsTextsAndLeaveNoDiscThatCannotPlay)
{
    const AlertCase& row = GetParam();
    TempDir dir;
    writeSparseWave(dir, "audio.wav", discFrames);
    dir.write("broken.flac", "fLaC but nothing a decoder can read");
    dir.write("Disc.cue", row.sheet);
    // When refusingDevice is false the pointer stays empty and is passed to the harness as it is.
    std::shared_ptr<PlivonKit::AudioDevice> device;
    if (row.refusingDevice) {
        device = std::make_shared<RefusingAudioDevice>();
    }
    ShellHarness shell(false, device);

    shell.delegate->openDiscURL(urlOf(dir / "Disc.cue"));
    ASSERT_TRUE(shell.deliverDiscs());

    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    const Plivon::AlertText& alert = shell.desktop.alerts[0];
    for (const auto& part : row.messageContains) {
        EXPECT_TRUE(alert.messageText.contains(QString::fromStdString(part))) << alert.messageText.toStdString();
    }
    for (const auto& part : row.informativeContains) {
        EXPECT_TRUE(alert.informativeText.contains(QString::fromStdString(part)))
            << alert.informativeText.toStdString();
    }
    if (row.informativeContains.empty()) {
        EXPECT_EQ(alert.informativeText, "");
    }
    EXPECT_FALSE(alert.informativeText.startsWith("\n")) << "an empty line above the text";
    EXPECT_EQ(shell.player->disc(), nullptr);
    EXPECT_EQ(shell.delegate->playerViewModel().loadedDiscID(), std::nullopt);
    EXPECT_TRUE(shell.desktop.notedRecentDocuments.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ErrorAlerts,
    ::testing::Values(
        AlertCase{"CueSheetSyntax",
                  "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:0x:00\n", false,
                  {"The cue sheet has an error on line 3."},
                  {"The time of an INDEX, PREGAP or POSTGAP line must be minutes, seconds and blocks"}},
        AlertCase{"MissingAudioFile",
                  "FILE \"missing.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", false,
                  {"Couldn't find the audio file."}, {"The audio file 'missing.wav' isn't in the same directory"}},
        AlertCase{"UnreadableFlac",
                  "FILE \"broken.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", false,
                  {"The file \u201Cbroken.flac\u201D couldn't be opened as FLAC audio."},
                  {"Its FLAC header is missing or damaged"}},
        // No failure reason, a recovery suggestion: the informative text is the suggestion.
        AlertCase{"AudioDeviceDoesNotStart",
                  "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", true,
                  {"The audio output couldn't be started: refusing: the device is busy"},
                  {"Check that an audio output device is connected"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A broken sheet opened after a good one: the alert shows, the very same disc object stays in the
// player, and only the good sheet is in the recent documents.
TEST(ErrorAlerts, ACueSheetThatFailsLeavesTheLoadedDiscInPlace)
{
    Library library;
    library.dir.write("music/Broken.cue", "FILE \"missing.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ShellHarness shell;
    shell.delegate->openDiscURL(urlOf(library.cue()));
    ASSERT_TRUE(shell.deliverDiscs());
    ASSERT_EQ(shell.loadedSource(), library.cue());
    const auto loaded = shell.player->disc();

    shell.delegate->openDiscURL(urlOf((library.dir / "music/Broken.cue").string()));
    ASSERT_TRUE(shell.deliverDiscs());
    EXPECT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.player->disc(), loaded);
    EXPECT_EQ(pathsOf(shell.desktop.notedRecentDocuments), std::vector<std::string>{library.cue()});
}

// MARK: - Requests overtaken by newer ones

TEST(OpenRequests, AFolderDiscThatArrivesAfterANewerRequestIsDropped)
{
    // Every request is made before any disc is delivered, and each is numbered, so openRequest
    // ends at their count. A folder's disc that arrives after a newer request is dropped and
    // logged. Folder then cue keeps the cue and drops 1; cue then folder keeps the folder and
    // drops 0. A broken cue after a folder still drops the folder's disc and leaves only its own
    // alert.
    struct Row {
        const char* name;
        /// "folder", "second-folder", "cue", "broken-cue", in the order they are asked for.
        std::vector<std::string> requests;
        std::string loads;
        size_t alerts;
        /// Folder discs dropped as overtaken.
        size_t dropped;
    };
    Library library;
    writeFolderDisc(library.dir, "second-folder");
    const std::string secondFolder = (library.dir / "second-folder").string();
    library.dir.write("music/Broken.cue", "FILE \"missing.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const std::vector<Row> rows{
        {"a cue sheet asked for after a folder stays", {"folder", "cue"}, library.cue(), 0, 1},
        {"of two folders the later one stays, whichever is built first", {"folder", "second-folder"}, secondFolder,
         0, 1},
        {"a failed cue sheet still overtakes the folder", {"folder", "broken-cue"}, "", 1, 1},
        {"a folder asked for after a cue sheet replaces it", {"cue", "folder"}, library.folder(), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
        ShellHarness shell;
        for (const auto& request : row.requests) {
            if (request == "folder") {
                shell.delegate->openFolder(urlOf(library.folder(), true));
            } else if (request == "second-folder") {
                shell.delegate->openFolder(urlOf(secondFolder, true));
            } else if (request == "cue") {
                shell.delegate->openDiscURL(urlOf(library.cue()));
            } else {
                shell.delegate->openDiscURL(urlOf((library.dir / "music/Broken.cue").string()));
            }
        }
        // deliverDiscs waits for one result per request.
        ASSERT_TRUE(shell.deliverDiscs(row.requests.size()));
        EXPECT_EQ(shell.loadedSource(), row.loads);
        EXPECT_EQ(shell.desktop.alerts.size(), row.alerts);
        EXPECT_EQ(shell.delegate->openRequest(), row.requests.size());
        size_t dropped = 0;
        for (const auto& line : log.sink().lines("AppDelegate")) {
            dropped += line.find("Dropped the disc of the folder") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(dropped, row.dropped);
    }
}

} // namespace
