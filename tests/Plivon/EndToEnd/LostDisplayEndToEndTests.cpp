// The real program when its display goes away under it (the X server ends, as at the end of a session or with a lost
// remote display): Qt's X plugin ends it with status 1, and it ends so at once, without a crash or a sanitizer's
// report, keeping what Quit keeps: the window where it was left and the disc among the recent documents.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"

using namespace PlivonTest;

namespace {

/// The window's content rectangle on the screen once it is `expected`; the last one read when that does not come.
QRect rectOnceItIs(const PlivonSession& plivon, const QString& window, const QRect& expected)
{
    QElapsedTimer timer;
    timer.start();
    QRect rect = plivon.windowRect(window);
    while (rect != expected && timer.elapsed() < 20000) {
        QThread::msleep(100);
        rect = plivon.windowRect(window);
    }
    return rect;
}

} // namespace

TEST(LostDisplayEndToEnd, TheProgramEndsAtOnceKeepingWhatQuitKeeps)
{
    if (!endToEndToolsAvailable()) {
        GTEST_SKIP() << "xvfb-run, xauth, xdotool and ImageMagick are needed (scripts/install-deps)";
    }
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    PlivonSession plivon(display, "lost-display");
    writeSparseWave(plivon.folder(), "Disc/audio.wav", 60 * 44100);
    const auto sheet = plivon.folder().write("Disc/Disc.cue", "FILE \"audio.wav\" WAVE\n"
                                                              "  TRACK 01 AUDIO\n"
                                                              "    INDEX 01 00:00:00\n");
    ASSERT_TRUE(plivon.start({QString::fromStdString(sheet.string())}));
    QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc")) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.sendKeys(window, {"space"}));
    ASSERT_TRUE(plivon.waitForLog("Playback started.")) << plivon.log().toStdString();

    // The window is moved and made larger, as a person leaves it (there is no window manager: it goes where it is
    // put), with room for the frame a window manager would draw around it.
    const QRect first = plivon.windowRect(window);
    ASSERT_FALSE(first.isEmpty());
    const QRect left(first.x() + 60, first.y() + 80, first.width() + 40, first.height() + 30);
    bool placed = false;
    display.run("xdotool",
                {"windowsize", "--sync", window, QString::number(left.width()), QString::number(left.height())},
                &placed, 20000);
    ASSERT_TRUE(placed);
    display.run("xdotool", {"windowmove", "--sync", window, QString::number(left.x()), QString::number(left.y())},
                &placed, 20000);
    ASSERT_TRUE(placed);
    ASSERT_EQ(rectOnceItIs(plivon, window, left), left);
    // The program takes the display's events in order: once it has taken a key pressed after the move, it knows
    // where the window is.
    ASSERT_TRUE(plivon.sendKeys(window, {"space"}));
    ASSERT_TRUE(plivon.waitForLog("Playback paused.")) << plivon.log().toStdString();

    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(display.endServer());
    const int status = plivon.waitForExit(30000);
    std::printf("the program ended %lld ms after its display, with status %d\n",
                static_cast<long long>(ending.elapsed()), status);
    EXPECT_EQ(status, 1) << "-1: it crashed or did not end\n" << plivon.log().toStdString();
    expectCleanLog(plivon.log());
    const std::string recent = contentsOf(plivon.folder().path() / "data" / "recently-used.xbel");
    EXPECT_NE(recent.find("Disc.cue"), std::string::npos) << recent;

    // The next start, on a display of its own, puts the window where it was left.
    display.restart();
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(plivon.start());
    window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    EXPECT_EQ(rectOnceItIs(plivon, window, left), left);
    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
}
