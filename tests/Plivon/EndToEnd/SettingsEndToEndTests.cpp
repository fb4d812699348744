// The settings window in the real program under Xvfb: Ctrl+Comma in the player window opens it on the Appearance
// pane; a theme chosen in its list with the mouse and the keyboard and applied with Return is stored and repaints the
// player window at once; Esc and Ctrl+W close the window.

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "Plivon/Settings/AppearanceSettingsView.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;

namespace {

/// How much redder than blue the lit pixels of the display's left part are, on average; absent while nothing there
/// is lit. (The settings window, centred on the screen, covers the display's middle.)
std::optional<double> displayRedOverBlue(const QImage& screen)
{
    int64_t sum = 0;
    int count = 0;
    for (int y = 70; y < std::min(screen.height(), 330); y += 2) {
        for (int x = 16; x < std::min(screen.width(), 400); x += 2) {
            const QColor colour = screen.pixelColor(x, y);
            if (std::max({colour.red(), colour.green(), colour.blue()}) > 150) {
                sum += colour.red() - colour.blue();
                ++count;
            }
        }
    }
    if (count < 20) {
        return std::nullopt;
    }
    return double(sum) / count;
}

/// The size of a window as xdotool reports it.
std::optional<QSize> windowSize(const XvfbDisplay& display, const QString& window)
{
    bool ok = false;
    const QString text = display.run("xdotool", {"getwindowgeometry", window}, &ok);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
    if (!ok || !match.hasMatch()) {
        return std::nullopt;
    }
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

/// Waits until a window titled exactly `title` is visible or not, as `visible` asks; false when it is not so in time.
bool waitForVisibility(const XvfbDisplay& display, const QString& title, bool visible)
{
    const QString pattern = "^" + QRegularExpression::escape(title) + "$";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        const bool found = !display.run("xdotool", {"search", "--onlyvisible", "--name", pattern}).trimmed().isEmpty();
        if (found == visible) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace

TEST(SettingsEndToEnd, CtrlCommaOpensSettingsWhereAnAppliedThemeRepaintsThePlayerWindow)
{
    if (!endToEndToolsAvailable()) {
        GTEST_SKIP() << "xvfb-run, xauth, xdotool and ImageMagick are needed (scripts/install-deps)";
    }
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    PlivonSession plivon(display, "settings");
    writeSparseWave(plivon.folder(), "Disc/audio.wav", 4 * 44100);
    const auto disc = plivon.folder().write("Disc/Disc.cue", "TITLE \"Settings\"\n"
                                                             "FILE \"audio.wav\" WAVE\n"
                                                             "  TRACK 01 AUDIO\n"
                                                             "    INDEX 01 00:00:00\n");
    ASSERT_TRUE(plivon.start({QString::fromStdString(disc.string())}));
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet")) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    const auto before = displayRedOverBlue(
        plivon.screenshot("default-theme", [](const QImage& image) { return displayRedOverBlue(image).has_value(); }));
    ASSERT_TRUE(before.has_value());

    ASSERT_TRUE(plivon.sendKeys(window, {"ctrl+comma"}));
    const QString settings = plivon.findWindow("Settings");
    ASSERT_FALSE(settings.isEmpty()) << plivon.log().toStdString();
    plivon.screenshot("settings-open");

    // The theme list's middle in the window: below the toolbar (the window's height less the pane's), where a pane
    // laid out here puts it.
    const auto size = windowSize(display, settings);
    ASSERT_TRUE(size.has_value());
    Plivon::UserSettings uiSettings{PlivonTest::settingsStore()};
    Plivon::AppearanceSettingsView pane(uiSettings, PlivonTest::settingsStore(), 1.0);
    pane.show();
    const QPoint inPane = pane.themeList()->mapTo(&pane, pane.themeList()->rect().center());
    const int toolbar = size->height() - pane.height();
    ASSERT_GT(toolbar, 0);
    ASSERT_TRUE(plivon.click(settings, inPane + QPoint((size->width() - pane.width()) / 2, toolbar)));
    // The first theme (Amber), applied with Return.
    ASSERT_TRUE(plivon.sendKeys(settings, {"Home", "Return"}));

    std::optional<double> after;
    plivon.screenshot("amber-applied", [&](const QImage& image) {
        after = displayRedOverBlue(image);
        return after && *after > *before + 60;
    });
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, *before + 60) << "the display is drawn in the amber theme";

    QFile config(plivon.environment().value("XDG_CONFIG_HOME") + "/Plivon/Plivon.conf");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("Theme=Amber"));

    // Esc closes the window, Ctrl+Comma brings it back, Ctrl+W closes it again; the player window stays.
    ASSERT_TRUE(plivon.sendKeys(settings, {"Escape"}));
    EXPECT_TRUE(waitForVisibility(display, "Settings", false));
    ASSERT_TRUE(plivon.sendKeys(window, {"ctrl+comma"}));
    const QString again = plivon.findWindow("Settings");
    ASSERT_FALSE(again.isEmpty()) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.sendKeys(again, {"ctrl+w"}));
    EXPECT_TRUE(waitForVisibility(display, "Settings", false));
    EXPECT_TRUE(waitForVisibility(display, "Plivon", true));

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    EXPECT_FALSE(plivon.log().contains("runtime error")) << plivon.log().toStdString();
}
