// The settings window: its panes by sandbox, the size that fits every pane, panes built anew at each choice, the
// one window brought back where it was, and Ctrl+Comma from the player window.

#include <gtest/gtest.h>

#include <QAction>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <string>
#include <vector>

#include "Plivon/Settings/AppearanceSettingsView.h"
#include "Plivon/Settings/BufferingSettingsView.h"
#include "Plivon/Settings/PermissionsSettingsView.h"
#include "Plivon/Settings/PlaybackSettingsView.h"
#include "Plivon/Settings/PreferencesWindowController.h"
#include "Plivon/Shell/AppDelegate.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/MainWindow.h"
#include "tests/Plivon/Settings/SettingsTestSupport.h"

using namespace PlivonTest;
using Plivon::PreferencesWindowController;
using Pane = PreferencesWindowController::PreferencePane;

namespace {

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

std::vector<std::string> toolbarItems(const PreferencesWindowController& controller)
{
    std::vector<std::string> items;
    for (QAction* action : controller.toolbar()->actions()) {
        items.push_back(action->objectName().toStdString() + "/" + action->text().toStdString() +
                        (action->isChecked() ? "*" : ""));
    }
    return items;
}

} // namespace

TEST_F(SettingsWindow, OffersPermissionsOnlyInsideASandboxAndOpensOnItsFirstPane)
{
    struct Case {
        bool sandboxed;
        std::vector<std::string> items;
        Pane first;
    };
    const std::vector<Case> cases{
        {false, {"Playback/Playback", "Buffering/Buffering", "Appearance/Appearance*"}, Pane::appearance},
        {true,
         {"Permissions/Permissions*", "Playback/Playback", "Buffering/Buffering", "Appearance/Appearance"},
         Pane::permissions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sandboxed ? "sandboxed" : "not sandboxed");
        SettingsHarness harness;
        PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, harness.bookmarks,
                                               harness.desktop, c.sandboxed);
        EXPECT_EQ(controller.window()->windowTitle(), "Settings");
        EXPECT_EQ(controller.toolbar()->objectName(), "SettingsToolbar");
        EXPECT_EQ(toolbarItems(controller), c.items);
        EXPECT_EQ(controller.currentPane(), c.first);
        EXPECT_EQ(PreferencesWindowController::availablePanes(c.sandboxed).size(), c.items.size());
        if (c.sandboxed) {
            EXPECT_NE(qobject_cast<Plivon::PermissionsSettingsView*>(controller.currentPaneView()), nullptr);
        } else {
            EXPECT_NE(qobject_cast<Plivon::AppearanceSettingsView*>(controller.currentPaneView()), nullptr);
        }
        EXPECT_FALSE(controller.window()->isVisible()) << "made hidden; showWindow shows it";
    }
}

TEST_F(SettingsWindow, PaneIdentifiersMatchExactlyAndOthersChangeNothing)
{
    for (const Pane pane : Pane::allCases) {
        EXPECT_EQ(Pane::fromRawValue(pane.rawValue()), pane);
    }
    for (const char* other : {"playback", "PLAYBACK", " Playback", "Playback ", "Settings", ""}) {
        EXPECT_EQ(Pane::fromRawValue(other), std::nullopt) << other;
    }
    EXPECT_STREQ(Pane(Pane::permissions).icon(), "shield.lefthalf.filled");
    EXPECT_STREQ(Pane(Pane::playback).icon(), "play.circle");
    EXPECT_STREQ(Pane(Pane::buffering).icon(), "memorychip");
    EXPECT_STREQ(Pane(Pane::appearance).icon(), "paintbrush");

    SettingsHarness harness;
    PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, harness.bookmarks, harness.desktop,
                                           false);
    QPointer<QWidget> shown = controller.currentPaneView();
    controller.toolbarItemSelected("playback");
    controller.toolbarItemSelected("SettingsToolbar");
    EXPECT_EQ(controller.currentPane(), Pane::appearance);
    EXPECT_EQ(controller.currentPaneView(), shown.data());
}

TEST_F(SettingsWindow, IsAsLargeAsItsLargestPaneAtEveryScaleAndKeepsItsSize)
{
    // The Appearance pane is the largest (740 wide; 720 high with the warning of a screen of scale 1, 672 above).
    for (const double scale : {1.0, 2.0}) {
        for (const bool sandboxed : {false, true}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + (sandboxed ? ", sandboxed" : ""));
            SettingsHarness harness;
            PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, harness.bookmarks,
                                                   harness.desktop, sandboxed);
            controller.setDisplayScaleOverride(scale);
            controller.showWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
            const QSize content = PreferencesWindowController::contentSize(sandboxed, scale);
            EXPECT_EQ(content, QSize(740, scale > 1 ? 672 : 720));
            const QSize frame = controller.window()->size();
            EXPECT_EQ(controller.window()->minimumSize(), frame) << "not resizable";
            EXPECT_EQ(controller.window()->maximumSize(), frame) << "not resizable";

            for (const Pane pane : PreferencesWindowController::availablePanes(sandboxed)) {
                SCOPED_TRACE(std::string(pane.rawValue()));
                controller.toolbarItemSelected(QString::fromLatin1(pane.rawValue().data()));
                processEvents();
                QWidget* view = controller.currentPaneView();
                ASSERT_NE(view, nullptr);
                EXPECT_TRUE(view->isVisible());
                EXPECT_EQ(view->size(), PreferencesWindowController::paneSize(pane, scale));
                // The whole pane lies inside the window's content: nothing is clipped.
                const QRect inWindow(view->mapTo(controller.window(), QPoint(0, 0)), view->size());
                EXPECT_TRUE(controller.window()->centralWidget()->geometry().contains(inWindow))
                    << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
                EXPECT_EQ(controller.window()->size(), frame) << "the window keeps its size";
            }
        }
    }
}

TEST_F(SettingsWindow, EveryChoiceBuildsThePaneAnewAndDropsWhatItHeld)
{
    SettingsHarness harness;
    PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, harness.bookmarks, harness.desktop,
                                           false);
    auto* appearance = qobject_cast<Plivon::AppearanceSettingsView*>(controller.currentPaneView());
    ASSERT_NE(appearance, nullptr);
    appearance->selectTheme(Plivon::BuiltInTheme::filmNoir);
    EXPECT_TRUE(appearance->themeApplyVisible());
    QPointer<QWidget> before = appearance;

    // The item of the pane already shown builds it again: the unapplied choice is gone.
    controller.toolbar()->actions().back()->trigger();
    EXPECT_TRUE(before.isNull());
    appearance = qobject_cast<Plivon::AppearanceSettingsView*>(controller.currentPaneView());
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->selectedBuiltInTheme(), Plivon::BuiltInTheme::lumon);
    EXPECT_FALSE(appearance->themeApplyVisible());
    EXPECT_FALSE(stored(Plivon::StoredSettings::themeKey).isValid()) << "nothing was stored";

    controller.toolbar()->actions().at(1)->trigger();
    EXPECT_EQ(controller.currentPane(), Pane::buffering);
    EXPECT_NE(qobject_cast<Plivon::BufferingSettingsView*>(controller.currentPaneView()), nullptr);
    EXPECT_TRUE(controller.toolbar()->actions().at(1)->isChecked());
    EXPECT_FALSE(controller.toolbar()->actions().back()->isChecked());
}

TEST_F(SettingsWindow, SettingsItemOpensOneWindowAndBringsItBackOnThePaneLastShown)
{
    SettingsHarness harness;
    Plivon::AppDelegate delegate(*harness.player, harness.main, harness.desktop);
    delegate.applicationDidFinishLaunching();
    Plivon::MainWindow* main = delegate.discPlayerWindow();
    ASSERT_NE(main, nullptr);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(delegate.settingsWindowController(), nullptr) << "made at the first request";

    // Ctrl+Comma, from the player window.
    QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindowController* controller = delegate.settingsWindowController();
    ASSERT_NE(controller, nullptr);
    QPointer<QMainWindow> window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(controller->currentPane(), Pane::appearance);

    controller->toolbarItemSelected("Buffering");
    const QPoint place = window->pos() + QPoint(24, 16);
    window->move(place);
    window->close();
    processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window.isNull()) << "closing only hides it";
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    delegate.mainMenu()->settingsAction()->trigger();
    EXPECT_EQ(delegate.settingsWindowController(), controller);
    EXPECT_EQ(controller->window(), window.data());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(controller->currentPane(), Pane::buffering);
    EXPECT_NE(qobject_cast<Plivon::BufferingSettingsView*>(controller->currentPaneView()), nullptr);
    EXPECT_EQ(window->pos(), place);

    // Minimized (it has the button), the item brings it back as it was, not still minimized.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    delegate.mainMenu()->settingsAction()->trigger();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}
