// The real program under a window manager (openbox, whose title bar is 20 pixels tall) on a 1280×720 screen, at
// pixel ratio 1 and 2: the player window comes back where it was left, to the pixel, start after start, whether it
// was left where it first opened or sized to fill the screen.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"

using namespace PlivonTest;

namespace {

struct Case {
    const char* name;
    int scale;
    /// Whether the window is sized to fill the screen before the first quit.
    bool fillsTheScreen;
};

/// The window's content rectangle (in the screen's pixels) once the window manager has framed it and it has stopped
/// moving; `frame` is set to the frame around it. Empty when that does not happen in time.
QRect settledRect(const PlivonSession& plivon, const QString& window, QMargins& frame)
{
    QRect last;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        QThread::msleep(300);
        const QRect rect = plivon.windowRect(window);
        frame = plivon.frameExtents(window);
        if (!frame.isNull() && !rect.isEmpty() && rect == last) {
            return rect;
        }
        last = rect;
    }
    return {};
}

/// Every edge and both lengths of `actual` within a pixel of `expected`'s.
bool withinAPixel(const QRect& actual, const QRect& expected)
{
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    return near(actual.left(), expected.left()) && near(actual.top(), expected.top()) &&
           near(actual.right(), expected.right()) && near(actual.bottom(), expected.bottom()) &&
           near(actual.width(), expected.width()) && near(actual.height(), expected.height());
}

std::string describe(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "×" +
           std::to_string(rect.height());
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WindowPlace : public ::testing::TestWithParam<Case> {};

TEST_P(WindowPlace, ComesBackWhereItWasLeft)
{
    if (!endToEndToolsAvailable() || !windowManagerAvailable()) {
        GTEST_SKIP() << "xvfb-run, xdotool, ImageMagick, openbox and x11-utils are needed (scripts/install-deps)";
    }
    const Case c = GetParam();
    const QRect screen(0, 0, 1280 * c.scale, 720 * c.scale);
    XvfbDisplay display(screen.size());
    ASSERT_TRUE(display.isRunning());
    WindowManager windowManager(display, 0);
    ASSERT_TRUE(windowManager.isRunning()) << windowManager.log().toStdString();

    PlivonSession plivon(display, QString("place-") + c.name);
    plivon.setEnvironmentVariable("QT_SCALE_FACTOR", QString::number(c.scale));
    ASSERT_TRUE(plivon.start());
    QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    QMargins frame;
    QRect left = settledRect(plivon, window, frame);
    ASSERT_FALSE(left.isEmpty()) << "the window manager did not frame the window";
    EXPECT_TRUE(screen.contains(left.marginsAdded(frame))) << describe(left.marginsAdded(frame));

    if (c.fillsTheScreen) {
        // As a person drags its corner out: the window manager keeps the frame on the screen.
        const QSize filling = screen.size().shrunkBy(frame);
        bool sized = false;
        display.run("xdotool",
                    {"windowsize", "--sync", window, QString::number(filling.width()),
                     QString::number(filling.height())},
                    &sized, 20000);
        ASSERT_TRUE(sized);
        left = settledRect(plivon, window, frame);
        ASSERT_TRUE(withinAPixel(left.marginsAdded(frame), screen))
            << "the frame " << describe(left.marginsAdded(frame)) << " does not fill the screen";
    }
    ASSERT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("restart " + std::to_string(start));
        ASSERT_TRUE(plivon.start());
        window = plivon.findWindow("Plivon");
        ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
        const QRect back = settledRect(plivon, window, frame);
        EXPECT_TRUE(withinAPixel(back, left)) << "left at " << describe(left) << ", back at " << describe(back);
        plivon.screenshot(QString("restart-%1").arg(start));
        ASSERT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlace,
                         ::testing::Values(Case{"first_place_ratio1", 1, false},
                                           Case{"fills_the_screen_ratio1", 1, true},
                                           Case{"first_place_ratio2", 2, false},
                                           Case{"fills_the_screen_ratio2", 2, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
