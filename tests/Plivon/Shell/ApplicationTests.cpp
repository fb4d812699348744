// The application around the player: start-up (folder grants restored only in the sandbox, the dark appearance, the
// main window titled "Plivon" with its minimum size and remembered frame), the menu bar found by exact titles with
// its key equivalents, and the end: only closing the main window ends the application, after the close, and the
// disc is ejected on the way out.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Platform/AtomicFile.h"
#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Platform/StoredSettings.h"
#include "Plivon/Platform/WindowFit.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/MainWindow.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::MainMenu;
using Plivon::MainWindow;
using Plivon::PlayerView;

namespace {

class Application : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }

    /// Launches and waits until the main window is active, so that key equivalents reach it.
    static MainWindow& launch(ShellHarness& shell)
    {
        shell.delegate->applicationDidFinishLaunching();
        MainWindow* window = shell.delegate->discPlayerWindow();
        EXPECT_NE(window, nullptr);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }
};

TEST_F(Application, FolderGrantsAreRestoredAtLaunchOnlyInTheSandbox)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "music");
    {
        Plivon::SandboxBookmarkManager manager{PlivonTest::settingsStore()};
        manager.addFolderAccess(urlOf(dir / "music", true));
        ASSERT_TRUE(answerLookups());
    }
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "not sandboxed");
        ShellHarness shell(sandboxed);
        EXPECT_EQ(shell.delegate->isSandboxed(), sandboxed);
        shell.delegate->applicationDidFinishLaunching();
        EXPECT_EQ(shell.delegate->bookmarkManager().accessedFolders().size(), sandboxed ? 1u : 0u);
        ASSERT_TRUE(answerLookups());
        EXPECT_EQ(shell.delegate->bookmarkManager().accessedFolders().size(), sandboxed ? 1u : 0u);
    }
}

TEST_F(Application, TheMainWindowIsDarkTitledPlivonAndHostsThePlayerView)
{
    ShellHarness shell;
    MainWindow& window = launch(shell);
    EXPECT_EQ(window.windowTitle(), "Plivon");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.centralWidget(), shell.delegate->playerView());
    EXPECT_EQ(QApplication::style()->name(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(30, 30, 30));
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(40, 40, 40));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST_F(Application, TheWindowIsNeverSmallerThanThePlayerViewAllows)
{
    ShellHarness shell;
    MainWindow& window = launch(shell);
    const PlayerView& view = *shell.delegate->playerView();
    for (QSize asked : {QSize(800, 600), QSize(1280, 780), QSize(1500, 1000)}) {
        window.resize(asked);
        QTest::qWait(0);
        const QSize stack = view.stack()->size();
        EXPECT_GE(stack.width(), PlayerView::minimumStackWidth) << asked.width();
        // The details give up their height, the display and the bars keep theirs.
        EXPECT_GE(view.detailsArea()->height(), Plivon::PlayerDetailsView::smallestHeight) << asked.height();
        EXPECT_EQ(view.displayArea()->height(), view.displayArea()->sizeHint().height());
        EXPECT_EQ(view.bottomBar()->height(), 48);
    }
    window.resize(400, 300);
    QTest::qWait(0);
    EXPECT_EQ(window.size(), window.minimumSizeHint());
}

TEST_F(Application, TheFrameIsSavedOnCloseAndRestoredAtTheNextLaunch)
{
    // A window of small content, whose frame fits the test's screen.
    const QRect frame(40, 80, 500, 300);
    {
        MainWindow window(PlivonTest::settingsStore(), new QWidget);
        window.setGeometry(frame);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.close();
    }
    MainWindow window(PlivonTest::settingsStore(), new QWidget);
    EXPECT_EQ(window.geometry(), frame);

    // A stored frame that is not one is ignored: the window takes its first size.
    clearAppSettings();
    {
        QSettings settings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
        settings.setValue(MainWindow::frameAutosaveName, "not a frame");
    }
    ShellHarness another;
    MainWindow& fresh = launch(another);
    EXPECT_EQ(fresh.size(), fresh.firstSize());
}

/// A frame as QWidget::saveGeometry keeps it (version 3): the window's frame and content, the screen's number and
/// logical width, and whether the window was maximized.
QByteArray savedFrame(const QRect& content, int screenWidth, const QMargins& frame = {1, 24, 1, 1},
                      bool maximized = false)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << content.marginsAdded(frame) << content << qint32(0)
           << quint8(maximized ? 1 : 0) << quint8(0) << qint32(screenWidth) << content;
    return bytes;
}

// The frame is kept in logical pixels with the frame the window manager drew: on the same screen the window comes
// back where it was left, to the pixel; a change of the screen's scale factor brings it back where it was, as far as
// the screen has room for it, and otherwise on the screen with its title bar, never below its smallest size.
TEST_F(Application, AFrameComesBackInItsPlace)
{
    const QSize minimum(1200, 640);
    // openbox's frame: a title bar of 20 pixels, borders of 1 and a foot of 5.
    const QMargins openbox(1, 20, 1, 5);
    const MainWindow::Screen laptop{QRect(0, 0, 1280, 720), 1280};
    struct Case {
        const char* name;
        QByteArray stored;
        MainWindow::Screen screen;
        std::optional<MainWindow::RestoredFrame> expected;
    };
    const std::vector<Case> cases{
        {"where it first opened", savedFrame(QRect(8, 39, 1264, 656), 1280, openbox), laptop,
         MainWindow::RestoredFrame{QRect(8, 39, 1264, 656), false, false}},
        {"filling the screen", savedFrame(QRect(1, 20, 1278, 695), 1280, openbox), laptop,
         MainWindow::RestoredFrame{QRect(1, 20, 1278, 695), false, false}},
        {"saved without a window manager: a tall title bar assumed", savedFrame(QRect(1, 20, 1278, 695), 1280, {}),
         laptop, MainWindow::RestoredFrame{QRect(8, 56, 1264, 656), false, false}},
        {"a screen as wide but less tall: made to fit with the frame drawn",
         savedFrame(QRect(1, 20, 1278, 999), 1280, openbox), laptop,
         MainWindow::RestoredFrame{QRect(1, 20, 1278, 695), false, false}},
        // At 2× the logical lengths are rounded: the frame of a window filling 2560×1440 pixels is a pixel too wide
        // and too tall for 1280×720 points, which at 1× means it does not fit.
        {"filling the screen at 2x", savedFrame(QRect(1, 11, 1279, 707), 1280, QMargins(1, 10, 1, 3)),
         MainWindow::Screen{QRect(0, 0, 1280, 720), 1280, 2},
         MainWindow::RestoredFrame{QRect(1, 11, 1279, 707), false, false}},
        {"a pixel over at 1x", savedFrame(QRect(1, 11, 1279, 707), 1280, QMargins(1, 10, 1, 3)), laptop,
         MainWindow::RestoredFrame{QRect(1, 10, 1278, 707), false, false}},
        {"two pixels over at 2x", savedFrame(QRect(2, 12, 1280, 708), 1280, QMargins(1, 10, 1, 3)),
         MainWindow::Screen{QRect(0, 0, 1280, 720), 1280, 2},
         MainWindow::RestoredFrame{QRect(1, 10, 1278, 707), false, false}},
        // A session at 2× on a 2732×1536 screen is 1366×768 points; the same screen at 1× is 2732×1536.
        {"saved at 2x, opened at 1x", savedFrame(QRect(75, 80, 1250, 700), 1366),
         MainWindow::Screen{QRect(0, 0, 2732, 1536 - 32), 2732},
         MainWindow::RestoredFrame{QRect(75, 80, 1250, 700), false, false}},
        {"saved at 1x, opened at 2x: made to fit", savedFrame(QRect(1300, 700, 1400, 760), 2732),
         MainWindow::Screen{QRect(0, 0, 1366, 768 - 32), 1366, 2},
         MainWindow::RestoredFrame{QRect(8, 56, 1350, 672), false, false}},
        {"maximized", savedFrame(QRect(100, 100, 1250, 700), 1366, {1, 24, 1, 1}, true),
         MainWindow::Screen{QRect(0, 0, 1920, 1080), 1920},
         MainWindow::RestoredFrame{QRect(100, 100, 1250, 700), true, false}},
        {"never below the smallest size", savedFrame(QRect(300, 300, 400, 200), 1920),
         MainWindow::Screen{QRect(0, 0, 1280, 700), 1280},
         MainWindow::RestoredFrame{QRect(72, 56, 1200, 640), false, false}},
        {"not a frame", QByteArray("not a frame"), laptop, std::nullopt},
        {"cut short", savedFrame(QRect(75, 80, 1250, 700), 1366).left(20), laptop, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindow::restoredFrame(c.stored, c.screen, minimum), c.expected);
    }

    // What QWidget::saveGeometry writes is read back as it is.
    QWidget probe;
    probe.setGeometry(60, 90, 320, 200);
    const auto roundTrip =
        MainWindow::restoredFrame(probe.saveGeometry(), MainWindow::Screen{QRect(0, 0, 1920, 1080), 1920}, {});
    ASSERT_TRUE(roundTrip.has_value());
    EXPECT_EQ(roundTrip->geometry, QRect(60, 90, 320, 200));

    // The window itself: a frame saved on a screen twice as wide in points (the scale halved since) comes back.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect saved(screen.left() + 30, screen.top() + 70, 400, 250);
    PlivonTest::settingsStore().setWindowFrame(savedFrame(saved, 2 * screen.width()));
    MainWindow window(PlivonTest::settingsStore(), new QWidget);
    EXPECT_EQ(window.geometry(), saved);

    // On the same screen, a window left at the top comes back there, under the title bar that was drawn.
    const QRect atTop(screen.left() + 1, screen.top() + 20, 400, 250);
    PlivonTest::settingsStore().setWindowFrame(
        savedFrame(atTop, QGuiApplication::primaryScreen()->geometry().width(), openbox));
    MainWindow again(PlivonTest::settingsStore(), new QWidget);
    EXPECT_EQ(again.geometry(), atTop);
}

// Without a stored frame the window opens at the player's preferred size where the screen has room for it and its
// frame, smaller on a smaller screen, but never below its smallest size.
TEST_F(Application, TheFirstSizeFitsTheScreen)
{
    ShellHarness shell;
    MainWindow& window = launch(shell);
    const QSize room = window.screen()->availableSize() - MainWindow::frameRoom;
    const QSize first = window.firstSize();
    EXPECT_EQ(window.size(), first);
    EXPECT_GE(first.width(), window.minimumSizeHint().width());
    EXPECT_GE(first.height(), window.minimumSizeHint().height());
    EXPECT_LE(first.width(), std::max(room.width(), window.minimumSizeHint().width()));
    EXPECT_LE(first.height(), std::max(room.height(), window.minimumSizeHint().height()));
    EXPECT_LE(first.width(), window.sizeHint().width());
    EXPECT_LE(first.height(), window.sizeHint().height());
    // The preferred size: the stack at 1280 by 780 points under the toolbar.
    EXPECT_EQ(shell.delegate->playerView()->sizeHint(), QSize(1280, 780 + PlayerView::toolbarHeight));
}

TEST_F(Application, TheMenuBarHasItsMenusByExactTitle)
{
    ShellHarness shell;
    MainWindow& window = launch(shell);
    std::vector<QString> titles;
    for (QAction* action : window.menuBar()->actions()) {
        titles.push_back(action->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Plivon", "File", "View", "Playback", "Window"}));
    for (const QString& title : titles) {
        ASSERT_NE(MainMenu::menuTitled(*window.menuBar(), title), nullptr) << title.toStdString();
        EXPECT_EQ(MainMenu::menuTitled(*window.menuBar(), title)->title(), title);
    }
    EXPECT_EQ(MainMenu::menuTitled(*window.menuBar(), "view"), nullptr);
    EXPECT_EQ(MainMenu::menuTitled(*window.menuBar(), "Help"), nullptr);

    struct Item {
        QString menu;
        QString title;
        QKeySequence keys;
        bool enabled;
    };
    const std::vector<Item> items{
        {"Plivon", "About Plivon", {}, true},
        {"Plivon", "Settings\u2026", QKeySequence("Ctrl+,"), true},
        {"Plivon", "Quit Plivon", QKeySequence("Ctrl+Q"), true},
        {"File", "Open\u2026", QKeySequence("Ctrl+O"), true},
        {"File", "Open Folder as Disc\u2026", QKeySequence("Ctrl+Shift+O"), true},
        {"File", "Open Recent", {}, true},
        // F11 alone, whatever the desktop's standard full-screen keys are (none on a plain X session).
        {"View", "Enter Full Screen", QKeySequence("F11"), true},
        {"Window", "Minimize", QKeySequence("Ctrl+M"), true},
        {"Window", "Zoom", {}, true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.title.toStdString());
        QAction* found = nullptr;
        for (QAction* action : MainMenu::menuTitled(*window.menuBar(), item.menu)->actions()) {
            if (action->text() == item.title) {
                found = action;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->shortcuts(), item.keys.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{item.keys});
        EXPECT_EQ(found->isEnabled(), item.enabled);
    }
    // The Playback menu is filled by its own part of the application.
    const QList<QAction*> playback = MainMenu::menuTitled(*window.menuBar(), "Playback")->actions();
    ASSERT_FALSE(playback.isEmpty());
    EXPECT_EQ(playback.front()->text(), "Play");
}

TEST_F(Application, KeyEquivalentsReachTheirActions)
{
    ShellHarness shell;
    MainWindow& window = launch(shell);
    QSignalSpy termination(shell.delegate.get(), &Plivon::AppDelegate::terminationRequested);

    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(shell.desktop.panels.size(), 2u);
    EXPECT_EQ(shell.desktop.panels[0].request.title, "Choose a cue sheet file");
    EXPECT_EQ(shell.desktop.panels[1].request.title, "Choose a folder with audio files");
    EXPECT_EQ(termination.count(), 0);

    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    shell.processEvents();
    EXPECT_EQ(termination.count(), 1);
}

TEST_F(Application, OnlyClosingTheMainWindowEndsTheApplicationAfterTheClose)
{
    ShellHarness shell;
    MainWindow& window = launch(shell);
    QSignalSpy termination(shell.delegate.get(), &Plivon::AppDelegate::terminationRequested);

    // Another window of the application (the About or settings window) opens first and closes.
    QWidget other;
    other.setWindowTitle("Settings");
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.close();
    shell.processEvents();
    EXPECT_EQ(termination.count(), 0);

    window.close();
    EXPECT_EQ(termination.count(), 0) << "asked for inside the close";
    shell.processEvents();
    EXPECT_EQ(termination.count(), 1);
}

TEST_F(Application, TerminationEjectsTheDisc)
{
    TempDir dir;
    const auto cue = writeCueDisc(dir, "", "Disc.cue");
    PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
    ShellHarness shell;
    launch(shell);
    shell.delegate->openDiscURL(urlOf(cue));
    ASSERT_TRUE(shell.deliverDiscs());
    ASSERT_NE(shell.player->disc(), nullptr);
    shell.player->play();

    shell.delegate->applicationWillTerminate();
    EXPECT_EQ(shell.player->disc(), nullptr);
    EXPECT_EQ(shell.player->state(), PlivonKit::AudioDiscPlayer::State::stopped);
    EXPECT_EQ(shell.delegate->playerViewModel().loadedDiscID(), std::nullopt);
    const auto lines = log.lines("AppDelegate");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Quitting: the disc is ejected"), lines.end());
}

TEST_F(Application, OpenRecentListsTheCueSheetsThatLoaded)
{
    TempDir dir;
    const auto first = writeCueDisc(dir, "one", "First & Best.cue");
    const auto second = writeCueDisc(dir, "two", "Second.cue");
    ShellHarness shell;
    launch(shell);
    MainMenu& menu = *shell.delegate->mainMenu();
    shell.delegate->openDiscURL(urlOf(first));
    ASSERT_TRUE(shell.deliverDiscs());
    shell.delegate->openDiscURL(urlOf(second));
    ASSERT_TRUE(shell.deliverDiscs());
    menu.rebuildOpenRecentMenu();

    std::vector<QString> texts;
    for (QAction* action : menu.openRecentMenu()->actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"Second.cue", "First && Best.cue", "-", "Clear Menu"}));

    menu.openRecentMenu()->actions()[1]->trigger();
    shell.processEvents();
    ASSERT_TRUE(shell.deliverDiscs());
    EXPECT_EQ(shell.loadedSource(), first.string());

    menu.openRecentMenu()->actions().back()->trigger();
    EXPECT_EQ(shell.desktop.recentDocumentsClears, 1);
    ASSERT_EQ(menu.openRecentMenu()->actions().size(), 2);
    EXPECT_FALSE(menu.openRecentMenu()->actions().back()->isEnabled());
}

TEST_F(Application, SettingsThatCannotBeWrittenAreToldOnce)
{
    TempDir dir;
    // A file where the settings folder would be: no one, root included, can make the settings file there.
    dir.write("config", "not a folder");
    // The usual folder comes back however the test ends.
    struct SettingsPath {
        explicit SettingsPath(const QString& path) { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path); }
        ~SettingsPath() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, usual); }
        const QString usual = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    };
    {
        const SettingsPath unwritable(QString::fromStdString((dir / "config").string()));
        ShellHarness shell;
        launch(shell);
        shell.processEvents();
        ASSERT_EQ(shell.desktop.alerts.size(), 1u);
        EXPECT_EQ(shell.desktop.alerts[0], Plivon::AppDelegate::settingsUnwritableAlert(
                                               QString::fromStdString((dir / "config/Plivon/Plivon.conf").string())));
        EXPECT_TRUE(shell.desktop.alerts[0].informativeText.contains("last only until Plivon quits"));

        // Later writes that fail, of a folder grant and of the window's frame, are not told again.
        shell.delegate->bookmarkManager().addFolderAccess(urlOf(dir.path(), true));
        shell.delegate->discPlayerWindow()->saveFrame();
        shell.processEvents();
        EXPECT_EQ(shell.desktop.alerts.size(), 1u);
    }

    // A settings file that can be written is never mentioned.
    ShellHarness shell;
    launch(shell);
    shell.delegate->discPlayerWindow()->saveFrame();
    shell.processEvents();
    EXPECT_TRUE(shell.desktop.alerts.empty());
}

TEST_F(Application, SettingsThatDoNotFitOnTheDiskAreToldOnceAndLastTheSession)
{
    ShellHarness shell;
    launch(shell);
    shell.processEvents();
    ASSERT_TRUE(shell.desktop.alerts.empty());
    Plivon::SettingsStore& settings = shell.delegate->settings();
    {
        const Plivon::AtomicFile::ScopedWriteFailure fullDisk;
        settings.setDisableBonusTracks(true);
        settings.setTheme("Winamp");
        shell.processEvents();
    }
    const QString fileName =
        QSettings(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName).fileName();
    ASSERT_EQ(shell.desktop.alerts.size(), 1u);
    EXPECT_EQ(shell.desktop.alerts[0], Plivon::AppDelegate::settingsUnwritableAlert(fileName));
    EXPECT_TRUE(settings.disableBonusTracks());
    EXPECT_EQ(settings.theme(), "Winamp");

    // With room again, the next change stores them all, without a word.
    settings.setRepeatMode(Plivon::SettingsStore::RepeatMode::disc);
    shell.processEvents();
    EXPECT_EQ(shell.desktop.alerts.size(), 1u);
    const QSettings stored(fileName, QSettings::IniFormat);
    EXPECT_EQ(stored.value("DisableBonusTracks").toString(), "true");
    EXPECT_EQ(stored.value("Theme").toString(), "Winamp");
}

} // namespace
