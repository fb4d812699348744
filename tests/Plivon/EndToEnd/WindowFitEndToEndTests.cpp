// The real program on a laptop's screen under a window manager: on a 1366×768 screen whose bottom 32 pixels a panel
// keeps, and on a 1280×720 screen, the player window opens with its frame inside the screen's work area and its
// bottom bar drawn on the screen; with the tallest dot font, the amplifier's dial and the rate controls switched on
// (the tallest the window's parts get), it still does. The settings window, on its tallest pane, opens with its
// frame, title bar included, inside the work area as well.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"

using namespace PlivonTest;

namespace {

struct Screen {
    const char* name;
    QSize size;
    int panelHeight;
};

/// The bottom bar is drawn along the bottom of the window's content: brushed metal, lighter in the middle (its sheen)
/// than at the left edge, below the readout and the meters.
bool showsBottomBar(const QImage& screen, const QRect& content)
{
    const int y = content.bottom() - 6;
    if (content.isEmpty() || y >= screen.height() || content.right() >= screen.width() || content.left() < 0) {
        return false;
    }
    const QColor edge = screen.pixelColor(content.left() + 8, y);
    const QColor middle = screen.pixelColor(content.center().x(), y);
    return middle.lightness() > edge.lightness() + 20 && edge.lightness() > 25 && edge.lightness() < 90;
}

class WindowOnALaptop : public ::testing::TestWithParam<Screen> {};

TEST_P(WindowOnALaptop, FitsWithItsFrameAndShowsTheBottomBar)
{
    if (!endToEndToolsAvailable() || !windowManagerAvailable()) {
        GTEST_SKIP() << "xvfb-run, xdotool, ImageMagick, openbox and x11-utils are needed (scripts/install-deps)";
    }
    const Screen screen = GetParam();
    XvfbDisplay display(screen.size);
    ASSERT_TRUE(display.isRunning());
    WindowManager windowManager(display, screen.panelHeight);
    ASSERT_TRUE(windowManager.isRunning()) << windowManager.log().toStdString();
    const QRect workArea(0, 0, screen.size.width(), screen.size.height() - screen.panelHeight);

    PlivonSession plivon(display, QString("laptop-") + screen.name);
    // The tallest dot font makes the tallest display.
    plivon.folder().write("config/Plivon/Plivon.conf", "[General]\nDotFont=PxPlus_Rainbow100_re.80\n");
    writeSparseWave(plivon.folder(), "Disc/audio.wav", 60 * 44100);
    const auto disc = plivon.folder().write("Disc/Two.cue", "TITLE \"Two\"\n"
                                                            "FILE \"audio.wav\" WAVE\n"
                                                            "  TRACK 01 AUDIO\n"
                                                            "    INDEX 01 00:00:00\n"
                                                            "  TRACK 02 AUDIO\n"
                                                            "    INDEX 01 00:30:00\n");
    ASSERT_TRUE(plivon.start({QString::fromStdString(disc.string())}));
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet")) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();

    QRect content;
    const auto expectOnScreen = [&](const char* label) {
        QMargins frame;
        const QImage image = plivon.screenshot(label, [&](const QImage& shot) {
            content = plivon.windowRect(window);
            frame = plivon.frameExtents(window);
            return !frame.isNull() && showsBottomBar(shot, content);
        });
        EXPECT_GT(frame.top(), 0) << "the window manager frames the window";
        EXPECT_TRUE(workArea.contains(content.marginsAdded(frame)))
            << label << ": the frame " << content.marginsAdded(frame).x() << "," << content.marginsAdded(frame).y()
            << " " << content.marginsAdded(frame).width() << "×" << content.marginsAdded(frame).height()
            << " leaves the work area";
        EXPECT_TRUE(showsBottomBar(image, content)) << label << ": no bottom bar at the foot of the window";
    };
    expectOnScreen("opened");

    // The amplifier's dial and the rate controls make the middle bar taller: the window grows to its new smallest
    // size, which still fits, and stays on the screen.
    const int openedHeight = content.height();
    ASSERT_TRUE(plivon.sendKeys(window, {"ctrl+shift+a", "ctrl+shift+p"}));
    QElapsedTimer timer;
    timer.start();
    while (plivon.windowRect(window).height() <= openedHeight && timer.elapsed() < 30000) {
        QThread::msleep(100);
    }
    EXPECT_GT(plivon.windowRect(window).height(), openedHeight) << "the middle bar did not grow";
    expectOnScreen("dial-and-rate");

    // The settings window, on its tallest pane (Appearance, which it opens on), fits with its title bar too.
    ASSERT_TRUE(plivon.sendKeys(window, {"ctrl+comma"}));
    const QString settings = plivon.findWindow("Settings");
    ASSERT_FALSE(settings.isEmpty()) << plivon.log().toStdString();
    QRect settingsContent;
    QMargins settingsFrame;
    plivon.screenshot("settings", [&](const QImage&) {
        settingsContent = plivon.windowRect(settings);
        settingsFrame = plivon.frameExtents(settings);
        return !settingsFrame.isNull() && workArea.contains(settingsContent.marginsAdded(settingsFrame));
    });
    EXPECT_GT(settingsFrame.top(), 0) << "the window manager frames the settings window";
    const QRect settingsOuter = settingsContent.marginsAdded(settingsFrame);
    EXPECT_TRUE(workArea.contains(settingsOuter))
        << "the settings window's frame " << settingsOuter.x() << "," << settingsOuter.y() << " "
        << settingsOuter.width() << "×" << settingsOuter.height() << " leaves the work area";
    ASSERT_TRUE(plivon.sendKeys(settings, {"Escape"}));

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowOnALaptop,
                         ::testing::Values(Screen{"1366x768-panel", QSize(1366, 768), 32},
                                           Screen{"1280x720", QSize(1280, 720), 0}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
