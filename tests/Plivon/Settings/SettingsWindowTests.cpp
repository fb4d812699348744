// The settings window: its panes by sandbox, the size of each pane with nothing clipped, the window on a laptop's
// screen, panes built anew at each choice, the one window brought back where it was, Ctrl+Comma from the player
// window, and Esc and Ctrl+W.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QSignalSpy>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <string>
#include <vector>

#include "Plivon/Settings/AppearanceSettingsView.h"
#include "Plivon/Settings/BufferingSettingsView.h"
#include "Plivon/Settings/PermissionsSettingsView.h"
#include "Plivon/Settings/PlaybackSettingsView.h"
#include "Plivon/Platform/WindowFit.h"
#include "Plivon/Settings/PreferencesWindowController.h"
#include "Plivon/Shell/AppDelegate.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/MainWindow.h"
#include "tests/Plivon/Settings/SettingsTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::PreferencesWindowController;
using Pane = PreferencesWindowController::PreferencePane;

namespace {

// Each test starts and ends with the application's stored settings emptied, so a theme, pane or
// window place written by one test cannot show up in the next.
class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

// Describes each toolbar action as "objectName/text", with "*" appended when it is checked, so a
// single vector comparison checks the order, identifiers, labels and which item is checked. For
// example, a checked Appearance item becomes "Appearance/Appearance*".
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

// Outside a sandbox there are three items and Appearance is checked and current. Inside a sandbox
// there are four, with Permissions first, checked and current. availablePanes must report as many
// panes as the toolbar shows, so the static list and the built toolbar agree.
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
        // Each case gets a new harness and controller, so the two cases share no player, view
        // model or settings objects.
        SettingsHarness harness;
        PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(),
                                               harness.bookmarks, harness.desktop, c.sandboxed);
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
    // Every pane's raw value must map back to that same pane.
    for (const Pane pane : Pane::allCases) {
        EXPECT_EQ(Pane::fromRawValue(pane.rawValue()), pane);
    }
    // Lookup is exact: a different letter case, a leading or trailing space, the toolbar's own
    // object name and the empty string all give no pane.
    for (const char* other : {"playback", "PLAYBACK", " Playback", "Playback ", "Settings", ""}) {
        EXPECT_EQ(Pane::fromRawValue(other), std::nullopt) << other;
    }
    EXPECT_STREQ(Pane(Pane::permissions).icon(), "shield.lefthalf.filled");
    EXPECT_STREQ(Pane(Pane::playback).icon(), "play.circle");
    EXPECT_STREQ(Pane(Pane::buffering).icon(), "memorychip");
    EXPECT_STREQ(Pane(Pane::appearance).icon(), "paintbrush");

    SettingsHarness harness;
    PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(),
                                           harness.bookmarks, harness.desktop, false);
    // The QPointer would become null if an unknown identifier deleted the shown view, so the last
    // check also proves that the view was not rebuilt.
    QPointer<QWidget> shown = controller.currentPaneView();
    controller.toolbarItemSelected("playback");
    controller.toolbarItemSelected("SettingsToolbar");
    EXPECT_EQ(controller.currentPane(), Pane::appearance);
    EXPECT_EQ(controller.currentPaneView(), shown.data());
}

TEST_F(SettingsWindow, TakesEachPanesOwnSizeWhereTheScreenHasRoomAtEveryScaleWithNothingClipped)
{
    // The Appearance pane is 740 wide and 672 high (720 with the warning, shown only where the display draws no dot
    // grid); Playback is 680 × 392, Buffering 680 × 440, Permissions 680 × 392.
    EXPECT_EQ(PreferencesWindowController::paneSize(Pane::appearance, 1.0), QSize(740, 672));
    // The pane size is in logical pixels, so a scale of 2.0 gives the same 740 × 672 as 1.0.
    EXPECT_EQ(PreferencesWindowController::paneSize(Pane::appearance, 2.0), QSize(740, 672));
    EXPECT_EQ(PreferencesWindowController::paneSize(Pane::playback, 1.0), QSize(680, 392));
    // Every pair of scale and sandbox is tried on a 1920 × 1080 area, which has room for every
    // pane.
    for (const double scale : {1.0, 2.0}) {
        for (const bool sandboxed : {false, true}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + (sandboxed ? ", sandboxed" : ""));
            SettingsHarness harness;
            PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(),
                                                   harness.bookmarks, harness.desktop, sandboxed);
            // The two overrides replace the real display's scale and available area, so the sizes
            // checked do not depend on the machine running the test.
            controller.setDisplayScaleOverride(scale);
            controller.setScreenAreaOverride(QRect(0, 0, 1920, 1080));
            controller.showWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
            // This is the place after the first show; every later pane switch must leave it
            // unchanged.
            const QPoint place = controller.window()->pos();
            // The pane it opens on shows whole, without a scroll bar.
            EXPECT_EQ(controller.paneArea()->viewport()->size(),
                      PreferencesWindowController::paneSize(controller.currentPane(), scale));
            EXPECT_FALSE(controller.paneArea()->verticalScrollBar()->isVisible());
            EXPECT_FALSE(controller.paneArea()->horizontalScrollBar()->isVisible());

            for (const Pane pane : PreferencesWindowController::availablePanes(sandboxed)) {
                SCOPED_TRACE(std::string(pane.rawValue()));
                // toolbarItemSelected takes the pane's raw value as its identifier, for example
                // "Buffering".
                controller.toolbarItemSelected(QString::fromLatin1(pane.rawValue().data()));
                // Lets posted layout and resize events run before anything is measured.
                processEvents();
                QWidget* view = controller.currentPaneView();
                ASSERT_NE(view, nullptr);
                EXPECT_TRUE(view->isVisible());
                const QSize size = PreferencesWindowController::paneSize(pane, scale);
                EXPECT_EQ(view->size(), size);
                // The pane fills the window below the toolbar: no empty band around it, and nothing to scroll.
                QScrollArea* content = controller.paneArea();
                EXPECT_EQ(controller.window()->centralWidget(), content);
                EXPECT_EQ(content->size(), size);
                EXPECT_EQ(content->viewport()->size(), size);
                EXPECT_EQ(view->geometry(), content->viewport()->rect());
                // The window is the pane plus the toolbar and nothing else. For example, Buffering
                // at 680 × 440 with a toolbar h high gives a window of 680 × (440 + h).
                EXPECT_EQ(controller.window()->size(),
                          QSize(size.width(), size.height() + controller.toolbar()->height()));
                EXPECT_EQ(controller.window()->minimumSize(), controller.window()->size()) << "not resizable";
                EXPECT_EQ(controller.window()->maximumSize(), controller.window()->size()) << "not resizable";
                EXPECT_EQ(controller.window()->pos(), place) << "the corner stays";
                // Nothing in the pane is squeezed below what it needs, or reaches out of it.
                ASSERT_NE(view->layout(), nullptr);
                // The layout's own minimum must fit inside the fixed pane size; otherwise Qt would
                // squeeze its widgets.
                const QSize needed = view->layout()->minimumSize();
                EXPECT_LE(needed.width(), size.width());
                EXPECT_LE(needed.height(), size.height());
                // Hidden descendants are skipped, and so are separate windows such as popups,
                // because their geometry does not lie inside the pane.
                for (QWidget* child : view->findChildren<QWidget*>()) {
                    if (!child->isVisibleTo(view) || child->isWindow()) {
                        continue;
                    }
                    // The child's rectangle is mapped into pane coordinates, so nested widgets are
                    // checked against the pane's own rectangle.
                    const QRect inPane(child->mapTo(view, QPoint(0, 0)), child->size());
                    EXPECT_TRUE(view->rect().contains(inPane))
                        << child->metaObject()->className() << " " << child->objectName().toStdString() << " at "
                        << inPane.x() << "," << inPane.y() << " " << inPane.width() << "x" << inPane.height();
                    const QSize least = child->minimumSizeHint();
                    // A widget must be at least as wide as its minimum size hint, capped by its
                    // maximum width. Widgets with an Ignored horizontal policy are exempt, and so
                    // are widgets whose hint is invalid.
                    if (child->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && least.isValid()) {
                        EXPECT_GE(child->width(), std::min(least.width(), child->maximumWidth()))
                            << child->metaObject()->className() << " " << child->objectName().toStdString();
                    }
                }
            }
        }
    }
}

// On a laptop's screen (1366×768 below a 32-pixel panel, 1280×720) the window and the frame a window manager puts
// around it lie inside the screen's available area, title bar included, on every pane and at every scale; a pane
// taller than the room keeps its size and layout and scrolls, every part of it within reach.
TEST_F(SettingsWindow, FitsALaptopsScreenWithItsTitleBarAndScrollsAPaneTallerThanTheRoom)
{
    // The third screen is 1920 × 1080 at a scale of 1.5, which gives a logical area of 1920 / 1.5
    // × 1080 / 1.5 = 1280 × 720.
    const std::vector<std::pair<std::string, QRect>> screens{
        {"1366x768 with a panel", QRect(0, 0, 1366, 768 - 32)},
        {"1280x720", QRect(0, 0, 1280, 720)},
        {"1920x1080 at 1.5", QRect(0, 0, 1280, 720)},
    };
    // This flag is set only when some pane actually overflows, so the scrolling branch cannot go
    // untested without the test noticing.
    bool scrolledAnywhere = false;
    for (const auto& [name, area] : screens) {
        for (const double scale : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(name + ", scale " + std::to_string(scale));
            SettingsHarness harness;
            // The sandboxed window is used so that all four panes, Permissions included, are
            // checked.
            PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(),
                                                   harness.bookmarks, harness.desktop, true);
            controller.setDisplayScaleOverride(scale);
            controller.setScreenAreaOverride(area);
            controller.showWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
            for (const Pane pane : PreferencesWindowController::availablePanes(true)) {
                SCOPED_TRACE(std::string(pane.rawValue()));
                controller.toolbarItemSelected(QString::fromLatin1(pane.rawValue().data()));
                processEvents();
                QMainWindow* window = controller.window();
                // The window's place is its frame's corner (the frame the platform reports, else the one assumed).
                const QMargins frame = Plivon::WindowFit::frameMargins(*window);
                // The outer rectangle starts at the window's position (the frame's corner) and
                // adds the frame margins to the size. For example, margins of 1, 30, 1 and 1
                // around a 740-wide window give 742 wide and 31 higher.
                const QRect outer(window->pos(), window->size() + QSize(frame.left() + frame.right(),
                                                                        frame.top() + frame.bottom()));
                EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                                  << outer.height();
                const QSize size = PreferencesWindowController::paneSize(pane, scale);
                QWidget* view = controller.currentPaneView();
                EXPECT_EQ(view->size(), size) << "the pane keeps its layout";
                QScrollArea* content = controller.paneArea();
                QScrollBar* bar = content->verticalScrollBar();
                // This is the visible height of the pane; it can be less than the pane's own
                // height.
                const int shown = content->viewport()->height();
                // A pane scrolls exactly when it is taller than the controller's contentRoom, so
                // the controller's idea of the room and the viewport it lays out agree.
                EXPECT_EQ(size.height() > shown, size.height() > controller.contentRoom().height());
                if (size.height() > shown) {
                    scrolledAnywhere = true;
                    EXPECT_TRUE(bar->isVisible());
                    // The scroll range covers exactly the hidden part. For example, a 672-high
                    // pane in a 600-high viewport gives a maximum of 72.
                    EXPECT_EQ(bar->maximum(), size.height() - shown) << "every part can be scrolled to";
                    EXPECT_EQ(content->viewport()->width(), size.width()) << "no sideways scrolling";
                    // Scrolled to the end, the pane's bottom edge must land on the viewport's
                    // bottom edge, so its last row can be reached. The bar is then reset to 0 for
                    // the next pane.
                    bar->setValue(bar->maximum());
                    processEvents();
                    EXPECT_EQ(view->mapTo(content->viewport(), QPoint(0, size.height())).y(), shown);
                    bar->setValue(0);
                } else {
                    EXPECT_EQ(content->viewport()->size(), size);
                }
                EXPECT_FALSE(content->horizontalScrollBar()->isVisible());
            }
        }
    }
    EXPECT_TRUE(scrolledAnywhere) << "Appearance is taller than a laptop's room";
}

TEST_F(SettingsWindow, EscAndCtrlWCloseItWhileItIsActiveOnly)
{
    SettingsHarness harness;
    // The delegate makes the player window at launch and makes the settings window only when it is
    // asked for.
    Plivon::AppDelegate delegate(*harness.player, harness.main, harness.desktop);
    delegate.applicationDidFinishLaunching();
    Plivon::MainWindow* main = delegate.discPlayerWindow();
    ASSERT_NE(main, nullptr);
    // Counts termination requests, to prove that closing the settings window never quits the
    // application.
    QSignalSpy termination(&delegate, &Plivon::AppDelegate::terminationRequested);

    for (const auto& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        // The settings window is shown again on each pass, since the previous key sequence hid it.
        delegate.showSettingsWindow();
        QMainWindow* window = delegate.settingsWindowController()->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Sent to the focused control of the pane, as a person's key press is.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
        QTest::keySequence(target, keys);
        processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(main->isVisible());

        // In the player window the same keys close nothing.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keySequence(main, keys);
        processEvents();
        EXPECT_TRUE(main->isVisible());
    }
    EXPECT_EQ(termination.count(), 0);
}

TEST_F(SettingsWindow, EveryChoiceBuildsThePaneAnewAndDropsWhatItHeld)
{
    SettingsHarness harness;
    PreferencesWindowController controller(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(),
                                           harness.bookmarks, harness.desktop, false);
    // Outside a sandbox the window opens on Appearance.
    auto* appearance = qobject_cast<Plivon::AppearanceSettingsView*>(controller.currentPaneView());
    ASSERT_NE(appearance, nullptr);
    // Choosing a theme without applying it makes the apply control appear.
    appearance->selectTheme(Plivon::BuiltInTheme::filmNoir);
    EXPECT_TRUE(appearance->themeApplyVisible());
    // Guards the old view, so its deletion can be seen after the rebuild.
    QPointer<QWidget> before = appearance;

    // The item of the pane already shown builds it again: the unapplied choice is gone.
    controller.toolbar()->actions().back()->trigger();
    EXPECT_TRUE(before.isNull());
    appearance = qobject_cast<Plivon::AppearanceSettingsView*>(controller.currentPaneView());
    ASSERT_NE(appearance, nullptr);
    // The new view shows the default theme, because the fixture emptied the settings and the
    // earlier choice was never applied.
    EXPECT_EQ(appearance->selectedBuiltInTheme(), Plivon::BuiltInTheme::lumon);
    EXPECT_FALSE(appearance->themeApplyVisible());
    EXPECT_FALSE(stored(Plivon::StoredSettings::themeKey).isValid()) << "nothing was stored";

    // In the unsandboxed order (Playback, Buffering, Appearance), index 1 is Buffering.
    controller.toolbar()->actions().at(1)->trigger();
    EXPECT_EQ(controller.currentPane(), Pane::buffering);
    EXPECT_NE(qobject_cast<Plivon::BufferingSettingsView*>(controller.currentPaneView()), nullptr);
    // Exactly one item stays checked: Buffering gains the check and Appearance loses it.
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
    // The controller does not exist until the first request for settings.
    EXPECT_EQ(delegate.settingsWindowController(), nullptr) << "made at the first request";

    // Ctrl+Comma, from the player window.
    QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
    // The shortcut alone must have created the controller.
    PreferencesWindowController* controller = delegate.settingsWindowController();
    ASSERT_NE(controller, nullptr);
    QPointer<QMainWindow> window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(controller->currentPane(), Pane::appearance);

    // Both the pane and a moved position are set before closing, so the later reopen can be
    // checked against both.
    controller->toolbarItemSelected("Buffering");
    const QPoint place = window->pos() + QPoint(24, 16);
    window->move(place);
    window->close();
    processEvents();
    EXPECT_FALSE(window->isVisible());
    // Closing must only hide the window; the QPointer would be null if the window had been
    // deleted.
    EXPECT_FALSE(window.isNull()) << "closing only hides it";
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // Reopening through the menu's settings action must reuse the same controller and window and
    // keep both the pane and the place.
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
