// The real program under Xvfb on the null audio device, driven with real keys and clicks: it starts with its window
// titled "Plivon", opens a disc named on its command line, takes the disc of a second launch, opens a third from the
// open panel, plays the tracks whose rows are clicked and the track clicked on the display's disc navigator, plays,
// pauses, skips and stops by the Playback menu's keys and switches modes on the toolbar, and Ctrl+Q ends it with
// status 0 after ejecting the disc.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DisplayView.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"
#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "Plivon/PlayerWindow/ToolbarButton.h"
#include "Plivon/PlayerWindow/TrackView.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/app/AppTestSupport.h"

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

/// A twelve-track disc of ten-second tracks over one silent WAVE file, the last three a bonus section.
std::filesystem::path writeTwelveTrackDisc(const TempDir& dir)
{
    writeSparseWave(dir, "Twelve/audio.wav", 120 * 44100);
    std::string sheet = "PERFORMER \"The Halyards\"\nTITLE \"Harbour Lights\"\nFILE \"audio.wav\" WAVE\n";
    for (int track = 1; track <= 12; ++track) {
        char lines[160];
        if (track == 10) {
            sheet += "BONUSTRACKS \"Bonus Tracks\"\n";
        }
        std::snprintf(lines, sizeof lines, "  TRACK %02d AUDIO\n    TITLE \"Song %d\"\n    INDEX 01 %02d:%02d:00\n",
                      track, track, (track - 1) * 10 / 60, (track - 1) * 10 % 60);
        sheet += lines;
    }
    return dir.write("Twelve/Harbour Lights.cue", sheet);
}

/// The top of the player details in a screenshot: at the window's left edge, the first dark row after the metal of
/// the middle bar (the display above it may be dark too).
std::optional<int> detailsTop(const QImage& screen)
{
    bool metal = false;
    for (int y = 300; y < std::min(screen.height(), 1000); ++y) {
        const int lightness = screen.pixelColor(4, y).lightness();
        if (lightness > 25) {
            metal = true;
        } else if (metal && lightness < 20) {
            return y;
        }
    }
    return std::nullopt;
}

/// The screen shows the window at the top left (there is no window manager to place it): the brushed metal of the
/// player view, lighter in the middle than at the edge, in the middle bar under the display (the details below it
/// are dark). The bar lies below the menu bar (about 20 pixels), the toolbar and the display at its natural height.
bool showsPlayerWindow(const QImage& screen)
{
    if (screen.width() < 1280 || screen.height() < 820) {
        return false;
    }
    const double display = Plivon::DisplayView::naturalHeight(Plivon::DotFont::Family::ibmVGA8x14,
                                                              Plivon::DisplayPlaybackView::mainDigitSize);
    const int y = 20 + Plivon::PlayerView::toolbarHeight + static_cast<int>(std::ceil(display)) + 17;
    const QColor middle = screen.pixelColor(640, y);
    const QColor edge = screen.pixelColor(8, y);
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

// A click on a track's number plays it, and so does a double click on its title; the row then shows it current.
TEST_F(EndToEnd, PlaysTheTrackOfAClickedRow)
{
    PlivonSession plivon(*display, "track-list");
    const auto disc = writeTwelveTrackDisc(plivon.folder());
    ASSERT_TRUE(plivon.start({QString::fromStdString(disc.string())}));
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet")) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    const QImage screen = plivon.screenshot("twelve-tracks", [](const QImage& image) {
        return showsPlayerWindow(image) && detailsTop(image).has_value();
    });
    const auto top = detailsTop(screen);
    ASSERT_TRUE(top.has_value());

    // Rows are stacked a frame and its insets apart from the top of the list; the list starts right of the disc
    // card (720 points) and the splitter's handle.
    const int pitch = static_cast<int>(Plivon::TrackView::frameHeight() + 2 * Plivon::TrackView::margin);
    auto rowCentreY = [&](int position) { return *top + position * pitch + pitch / 2; };
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    const int listLeft =
        Plivon::PlayerDetailsView::discCardMinimumWidth + fusion->pixelMetric(QStyle::PM_SplitterWidth);

    ASSERT_TRUE(plivon.click(window, QPoint(1000, rowCentreY(2)), 2));
    ASSERT_TRUE(plivon.waitForLog("Cue Reached: Track 03, subdivision: 01")) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.waitForLog("Playback started.")) << plivon.log().toStdString();

    // Track 6's row is whole on the smallest window. The click plays it rather than track 4, which the disc would
    // reach by playing on ten seconds later.
    const int numberX = listLeft + 8 + 16 + 12;
    ASSERT_TRUE(plivon.click(window, QPoint(numberX, rowCentreY(5))));
    ASSERT_TRUE(plivon.waitForLog("Cue Reached: Track 06, subdivision: 01")) << plivon.log().toStdString();
    EXPECT_FALSE(plivon.log().contains("Cue Reached: Track 04")) << plivon.log().toStdString();

    // The sixth row is drawn current: tinted with the theme's accent rather than a grey band.
    const int rowTop = rowCentreY(5) - pitch / 2 + Plivon::TrackView::margin;
    const QImage playing = plivon.screenshot("track-6-playing", [&](const QImage& image) {
        const QColor band = image.pixelColor(numberX + 24, rowTop + 3);
        return std::abs(band.red() - band.blue()) > 8 || std::abs(band.green() - band.blue()) > 8;
    });
    const QColor band = playing.pixelColor(numberX + 24, rowTop + 3);
    EXPECT_TRUE(std::abs(band.red() - band.blue()) > 8 || std::abs(band.green() - band.blue()) > 8)
        << band.name().toStdString();

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    expectCleanLog(plivon.log());
}

TEST_F(EndToEnd, AClickOnTheNavigatorPlaysTheTrackClicked)
{
    PlivonSession plivon(*display, "navigator");
    // Two minutes of silence, track 2 from 0:40: the right two thirds of the navigator's bar.
    writeSparseWave(plivon.folder(), "Disc/audio.wav", 120 * 44100);
    const auto disc = plivon.folder().write("Disc/Two Tracks.cue", "TITLE \"Two Tracks\"\n"
                                                                   "FILE \"audio.wav\" WAVE\n"
                                                                   "  TRACK 01 AUDIO\n"
                                                                   "    INDEX 01 00:00:00\n"
                                                                   "  TRACK 02 AUDIO\n"
                                                                   "    INDEX 01 00:40:00\n");
    ASSERT_TRUE(plivon.start({QString::fromStdString(disc.string())}));
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet")) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();

    // The window stands at the top left (window and screen coordinates agree), the display 1280 points wide at its
    // top and the bar 32 points in from either side. Down a column through the bar, the bar's outline is the first
    // bright line below the text block and the panel (dim dots and dark glass above it).
    const double left = 32;
    const double width = 1280 - 64;
    const int x = int(left + width * 3 / 4);
    int barTop = -1;
    const auto findBar = [&](const QImage& screen) {
        barTop = -1;
        for (int y = 100; y < std::min(screen.height(), 700) && barTop < 0; ++y) {
            if (screen.pixelColor(x, y).lightness() > 90 && screen.pixelColor(x, y - 1).lightness() < 60) {
                barTop = y;
            }
        }
        return barTop > 0;
    };
    plivon.screenshot("before", findBar);
    ASSERT_GT(barTop, 0) << "no navigator bar in column " << x;

    // The outline's top edge is 4 points above the bar's centre line.
    const int centre = barTop + 4;
    ASSERT_TRUE(plivon.click(window, QPoint(x, centre)));
    ASSERT_TRUE(plivon.waitForLog("New Position: 00:40:00 - Set by 'Seeking' - Cue Reached: Track 02"))
        << plivon.log().toStdString();
    // The handle (18 points high, over the 8-point bar) has moved to the start of track 2, a third of the way.
    const int handle = int(left + width / 3);
    const auto showsHandle = [&](const QImage& screen) {
        for (int dx = -2; dx < 60; ++dx) {
            if (screen.pixelColor(handle + dx, centre + 7).lightness() > 90) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(showsHandle(plivon.screenshot("after", showsHandle)));

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    expectCleanLog(plivon.log());
}

/// A disc of three twenty-second tracks over one silent WAVE file, the third a bonus section.
std::filesystem::path writeBonusDisc(const TempDir& dir)
{
    writeSparseWave(dir, "Bonus/audio.wav", 60 * 44100);
    return dir.write("Bonus/Three.cue", "TITLE \"Three\"\n"
                                        "FILE \"audio.wav\" WAVE\n"
                                        "  TRACK 01 AUDIO\n"
                                        "    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n"
                                        "    INDEX 01 00:20:00\n"
                                        "BONUSTRACKS \"Extras\"\n"
                                        "  TRACK 03 AUDIO\n"
                                        "    INDEX 01 00:40:00\n");
}

class NoOpenActions final : public Plivon::DiscOpenActions {
public:
    void openDocument() override {}
    void openFolderAsDisc() override {}
    void openDroppedItem(const PlivonKit::Url&) override {}
};

/// The centres of the toolbar's icons, in the toolbar's coordinates, in a window `width` points wide holding the
/// disc of `cueSheet`: the same toolbar, laid out here over a player that never plays.
std::map<Plivon::PlayerActions::Command, QPoint> toolbarIconCentres(const std::filesystem::path& cueSheet, int width)
{
    auto player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::PlayerViewModel playerVM(*player, PlivonTest::settingsStore());
    Plivon::UserSettings settings{PlivonTest::settingsStore()};
    NoOpenActions actions;
    Plivon::PlayerToolbar toolbar(settings, playerVM, actions);
    player->insertDiscFromURL(PlivonKit::Url::fileURL(cueSheet.string()), false);
    toolbar.resize(width, Plivon::PlayerToolbar::toolbarHeight);
    toolbar.show();
    QCoreApplication::processEvents();
    std::map<Plivon::PlayerActions::Command, QPoint> centres;
    for (Plivon::PlayerActions::Command command : Plivon::toolbarCommands) {
        const Plivon::ToolbarButton* button = toolbar.button(command);
        centres[command] = button->mapTo(&toolbar, button->iconRect().center().toPoint());
    }
    return centres;
}

/// The middle row of the toolbar's logo (white, in the middle of the window's width, below the menu bar); absent
/// while it is not drawn.
std::optional<int> logoCentreY(const QImage& screen, int windowWidth)
{
    std::optional<int> top;
    int bottom = -1;
    for (int y = 0; y < std::min(screen.height(), 150); ++y) {
        bool white = false;
        for (int x = windowWidth / 2 - 40; x <= windowWidth / 2 + 40 && !white; ++x) {
            white = screen.pixelColor(x, y).lightness() > 235;
        }
        if (white) {
            top = top.value_or(y);
            bottom = y;
        } else if (top) {
            break;
        }
    }
    if (!top || bottom - *top < 10 || bottom - *top > 16) {
        return std::nullopt;
    }
    return (*top + bottom) / 2;
}

/// Pixels of `color` (within 12 per channel) in the 24-point square around `centre`.
int colorPixelsAround(const QImage& screen, QPoint centre, const QColor& color)
{
    int count = 0;
    for (int y = centre.y() - 12; y <= centre.y() + 12; ++y) {
        for (int x = centre.x() - 12; x <= centre.x() + 12; ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            count += std::abs(pixel.red() - color.red()) <= 12 && std::abs(pixel.green() - color.green()) <= 12 &&
                     std::abs(pixel.blue() - color.blue()) <= 12;
        }
    }
    return count;
}

/// The space bar plays, pauses and resumes, the right arrow goes to the next track, Delete stops: each shows in the
/// log as a change of state and of position. Clicks on the toolbar switch repeat and shuffle. Screenshots of the
/// toolbar without a disc, paused, and with repeat, shuffle and the bonus tracks on are kept.
TEST_F(EndToEnd, PlaybackKeysDriveThePlayerAndTheToolbarShowsIt)
{
    using Command = Plivon::PlayerActions::Command;
    PlivonSession plivon(*display, "playback-keys");
    const auto disc = writeBonusDisc(plivon.folder());
    ASSERT_TRUE(plivon.start());
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    const QString geometry = display->run("xdotool", {"getwindowgeometry", window});
    const QRegularExpressionMatch size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(geometry);
    ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
    const int width = size.captured(1).toInt();

    const auto centres = toolbarIconCentres(disc, width);
    std::optional<int> middle;
    const auto findLogo = [&](const QImage& screen) { return (middle = logoCentreY(screen, width)).has_value(); };
    auto at = [&](Command command) {
        const QPoint centre = centres.at(command);
        return QPoint(centre.x(), *middle + centre.y() - Plivon::PlayerToolbar::toolbarHeight / 2);
    };
    const QColor gray = Plivon::Color::Platform::gray.toQColor();
    const QColor accent = Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme().accentColor.toQColor();
    auto keepToolbar = [&](const QImage& screen, const char* label) {
        const int top = *middle - Plivon::PlayerToolbar::toolbarHeight / 2;
        screen.copy(0, top, width, Plivon::PlayerToolbar::toolbarHeight)
            .save(QString::fromStdString((PlivonSession::outputFolder() / ("toolbar-" + std::string(label) + ".png"))
                                             .string()));
    };

    // No disc: eject in the standard grey, the transport dimmed, nothing in the accent colour.
    QImage screen = plivon.screenshot("no-disc", findLogo);
    ASSERT_TRUE(middle.has_value()) << "no logo in the toolbar";
    keepToolbar(screen, "no-disc");
    EXPECT_GT(colorPixelsAround(screen, at(Command::eject), gray), 10);
    EXPECT_EQ(colorPixelsAround(screen, at(Command::playPause), gray), 0);
    EXPECT_EQ(colorPixelsAround(screen, at(Command::playPause), accent), 0);

    EXPECT_EQ(plivon.launchAgain({QString::fromStdString(disc.string())}), 0) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet")) << plivon.log().toStdString();

    ASSERT_TRUE(plivon.sendKeys(window, {"space"}));
    ASSERT_TRUE(plivon.waitForLog("Playback started.")) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.waitForLog("Set by 'Playback'")) << "the position moves\n" << plivon.log().toStdString();

    ASSERT_TRUE(plivon.sendKeys(window, {"Right"}));
    EXPECT_TRUE(plivon.waitForLog("Set by 'Seeking' - Cue Reached: Track 02, subdivision: 01"))
        << plivon.log().toStdString();

    ASSERT_TRUE(plivon.sendKeys(window, {"space"}));
    ASSERT_TRUE(plivon.waitForLog("Playback paused.")) << plivon.log().toStdString();
    screen = plivon.screenshot("paused", [&](const QImage& image) {
        return findLogo(image) && colorPixelsAround(image, at(Command::playPause), accent) > 10;
    });
    keepToolbar(screen, "paused");
    EXPECT_GT(colorPixelsAround(screen, at(Command::playPause), accent), 10) << "the pause symbol lights up";

    ASSERT_TRUE(plivon.sendKeys(window, {"space"}));
    ASSERT_TRUE(plivon.waitForLog("Playback resumed.")) << plivon.log().toStdString();

    ASSERT_TRUE(plivon.sendKeys(window, {"Delete"}));
    ASSERT_TRUE(plivon.waitForLog("Playback stopped.")) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.waitForLog("Set by 'Playback Stopped'")) << plivon.log().toStdString();

    // Repeat (the current track) and shuffle by the toolbar; the bonus tracks are on from the start.
    ASSERT_TRUE(plivon.click(window, at(Command::cycleRepeatMode)));
    ASSERT_TRUE(plivon.click(window, at(Command::toggleShuffle)));
    EXPECT_TRUE(plivon.waitForLog("Shuffle On")) << plivon.log().toStdString();
    const auto lit = [&](const QImage& image) {
        return findLogo(image) && colorPixelsAround(image, at(Command::cycleRepeatMode), accent) > 10 &&
               colorPixelsAround(image, at(Command::toggleShuffle), accent) > 10 &&
               colorPixelsAround(image, at(Command::toggleBonusTracks), accent) > 10;
    };
    screen = plivon.screenshot("modes", lit);
    keepToolbar(screen, "repeat-shuffle-bonus");
    EXPECT_TRUE(lit(screen)) << "repeat, shuffle and bonus tracks in the accent colour";

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    expectCleanLog(plivon.log());
}

/// The dim button's symbol centre less the brightness gauge's centre, in a middle bar `width` points wide: the same
/// bar, laid out here.
QPoint dimButtonFromGauge(int width)
{
    auto player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::PlayerViewModel playerVM(*player, PlivonTest::settingsStore());
    Plivon::UserSettings settings{PlivonTest::settingsStore()};
    Plivon::PlayerMiddleBarView bar(settings, playerVM);
    bar.resize(width, bar.barHeight());
    const Plivon::SymbolButton& dim = *bar.dimButton();
    const QPointF symbol = dim.frameRect().marginsRemoved(dim.label().padding).center();
    const QWidget& gauge = *bar.brightnessGaugeView();
    return (dim.mapTo(&bar, symbol.toPoint()) - gauge.geometry().center());
}

/// The lit LEDs of the brightness gauge: the pixels in the accent colour in the middle bar's right end (below the
/// display, whose glows share the colour), and their centre.
struct GaugeLEDs {
    int pixels = 0;
    QPoint centre;
};
GaugeLEDs gaugeLEDs(const QImage& screen, int windowWidth, const QColor& accent)
{
    const double display = Plivon::DisplayView::naturalHeight(Plivon::DotFont::Family::ibmVGA8x14,
                                                              Plivon::DisplayPlaybackView::mainDigitSize);
    const int barTop = 20 + Plivon::PlayerView::toolbarHeight + static_cast<int>(std::ceil(display));
    QRect found;
    GaugeLEDs leds;
    for (int y = barTop; y < std::min(screen.height(), barTop + Plivon::PlayerView::middleBarHeightWithoutDial + 20);
         ++y) {
        for (int x = windowWidth - 140; x < windowWidth - 20; ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            if (std::abs(pixel.red() - accent.red()) <= 40 && std::abs(pixel.green() - accent.green()) <= 40 &&
                std::abs(pixel.blue() - accent.blue()) <= 40) {
                ++leds.pixels;
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    leds.centre = found.center();
    return leds;
}

/// Pixels of the display's text block brighter than its dimmed glyphs can be.
int brightDisplayPixels(const QImage& screen, int windowWidth)
{
    int count = 0;
    for (int y = 90; y < std::min(screen.height(), 330); ++y) {
        for (int x = 40; x < windowWidth - 320; ++x) {
            count += screen.pixelColor(x, y).lightness() > 150;
        }
    }
    return count;
}

// A click on the dim button's symbol (where the brightness gauge's glow lies next to it) dims the display and lights
// one LED fewer.
TEST_F(EndToEnd, AClickOnTheDimButtonDimsTheDisplay)
{
    PlivonSession plivon(*display, "dim");
    const auto disc = writeTwoTrackDisc(plivon.folder(), "Disc", "Dim.cue");
    ASSERT_TRUE(plivon.start({QString::fromStdString(disc.string())}));
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet")) << plivon.log().toStdString();
    const QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    const int width = plivon.windowRect(window).width();
    ASSERT_GT(width, 0);

    const QColor accent = Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme().accentColor.toQColor();
    GaugeLEDs lit;
    const QImage before = plivon.screenshot("bright", [&](const QImage& screen) {
        lit = gaugeLEDs(screen, width, accent);
        return showsPlayerWindow(screen) && lit.pixels > 0 && brightDisplayPixels(screen, width) > 200;
    });
    ASSERT_GT(lit.pixels, 0) << "no lit gauge";
    const int bright = brightDisplayPixels(before, width);
    ASSERT_GT(bright, 200) << "no text on the display";

    ASSERT_TRUE(plivon.click(window, lit.centre + dimButtonFromGauge(width)));
    const auto dimmed = [&](const QImage& screen) {
        return brightDisplayPixels(screen, width) < bright / 4 && gaugeLEDs(screen, width, accent).pixels < lit.pixels;
    };
    const QImage after = plivon.screenshot("dimmed", dimmed);
    EXPECT_LT(brightDisplayPixels(after, width), bright / 4) << "the display is as bright as before";
    EXPECT_LT(gaugeLEDs(after, width, accent).pixels, lit.pixels) << "the gauge lights as many LEDs as before";

    EXPECT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    expectCleanLog(plivon.log());
}

} // namespace
