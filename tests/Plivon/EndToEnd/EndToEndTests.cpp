// The real program under Xvfb on the null audio device, driven with real keys: it starts with its window titled
// "Plivon", opens a disc named on its command line, takes the disc of a second launch, opens a third from the open
// panel, and Ctrl+Q ends it with status 0 after ejecting the disc.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"

using namespace PlivonTest;

namespace {

/// A two-track disc: a cue sheet over one silent CD-DA WAVE file of four seconds, in `folder`.
std::filesystem::path writeTwoTrackDisc(const TempDir& dir, const std::string& folder, const std::string& sheet)
{
    writeSparseWave(dir, folder + "/audio.wav", 4 * 44100);
    return dir.write(folder + "/" + sheet, "PERFORMER \"Plivon\"\n"
                                           "TITLE \"" + sheet + "\"\n"
                                           "FILE \"audio.wav\" WAVE\n"
                                           "  TRACK 01 AUDIO\n"
                                           "    TITLE \"One\"\n"
                                           "    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n"
                                           "    TITLE \"Two\"\n"
                                           "    INDEX 01 00:02:00\n");
}

/// Nothing in the log says the program went wrong: no fault, no sanitizer report.
void expectCleanLog(const QString& log)
{
    for (const char* sign : {"fault", "AddressSanitizer", "LeakSanitizer", "runtime error"}) {
        EXPECT_FALSE(log.contains(QLatin1String(sign))) << sign << "\n" << log.toStdString();
    }
}

/// The screen shows the window at the top left (there is no window manager to place it): the brushed metal of the
/// player view, lighter in the middle than at the edge, below the menu bar.
bool showsPlayerWindow(const QImage& screen)
{
    if (screen.width() < 1280 || screen.height() < 820) {
        return false;
    }
    const QColor middle = screen.pixelColor(640, 700);
    const QColor edge = screen.pixelColor(8, 700);
    return middle.lightness() > edge.lightness() + 20 && edge.lightness() > 25 && edge.lightness() < 90;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!endToEndToolsAvailable()) {
            GTEST_SKIP() << "xvfb-run, xauth, xdotool and ImageMagick are needed (scripts/install-deps)";
        }
        display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display->isRunning());
    }

    std::unique_ptr<XvfbDisplay> display;
};

TEST_F(EndToEnd, StartsWithoutADiscAndEndsWithCtrlQ)
{
    PlivonSession plivon(*display, "empty");
    ASSERT_TRUE(plivon.start());
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    EXPECT_TRUE(showsPlayerWindow(plivon.screenshot("window", showsPlayerWindow)));

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.log().contains("Quitting: no disc was inserted")) << plivon.log().toStdString();
    expectCleanLog(plivon.log());
}

TEST_F(EndToEnd, OpensDiscsFromTheCommandLineASecondLaunchAndTheOpenPanel)
{
    PlivonSession plivon(*display, "discs");
    const auto first = writeTwoTrackDisc(plivon.folder(), "First Disc", "Disc One.cue");
    const auto second = writeTwoTrackDisc(plivon.folder(), "second", "Disc Two.cue");
    const auto third = writeTwoTrackDisc(plivon.folder(), "third", "Disc #3.cue");

    // A relative path, taken from the folder the program starts in.
    ASSERT_TRUE(plivon.start({"First Disc/Disc One.cue"}));
    ASSERT_TRUE(plivon.waitForLog(QString::fromStdString("Inserted the disc of the cue sheet " + first.string())))
        << plivon.log().toStdString();
    EXPECT_TRUE(plivon.log().contains("Set by 'Disc Insertion'")) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    EXPECT_TRUE(showsPlayerWindow(plivon.screenshot("first-disc", showsPlayerWindow)));

    // A second launch hands its disc to the running player and ends.
    EXPECT_EQ(plivon.launchAgain({QString::fromStdString(second.string())}), 0) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.waitForLog(QString::fromStdString("Inserted the disc of the cue sheet " + second.string())))
        << plivon.log().toStdString();
    EXPECT_EQ(plivon.log().count("Set by 'Disc Insertion'"), 2);

    // Ctrl+O shows the open panel; the path typed into it is opened.
    ASSERT_TRUE(plivon.sendKeys(window, {"ctrl+o"}));
    const QString panel = plivon.findWindow("Choose a cue sheet file");
    ASSERT_FALSE(panel.isEmpty()) << plivon.log().toStdString();
    plivon.screenshot("open-panel");
    ASSERT_TRUE(plivon.typeText(panel, QString::fromStdString(third.string())));
    ASSERT_TRUE(plivon.sendKeys(panel, {"Return"}));
    ASSERT_TRUE(plivon.waitForLog(QString::fromStdString("Inserted the disc of the cue sheet " + third.string())))
        << plivon.log().toStdString();

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.log().contains("Quitting: the disc is ejected")) << plivon.log().toStdString();
    expectCleanLog(plivon.log());
}

} // namespace
