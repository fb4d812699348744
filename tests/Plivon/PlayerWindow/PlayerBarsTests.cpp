// The middle and bottom bars on a real player: the brightness gauge and its buttons, the bar's height and the
// places of its parts, the dial's double click muting, the buffering texts, the buffer level clamped before it is
// drawn, the readout while the player waits for a file, and the channel meters mirroring each other, probed in
// pixels at ratios 1 and 2.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "Plivon/Controls/AudioVolumeDialView.h"
#include "Plivon/PlayerWindow/PlaybackRateControlView.h"
#include "Plivon/PlayerWindow/PlayerBottomBarView.h"
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "Plivon/Platform/SettingsStore.h"
#include "tests/Plivon/PlayerWindow/PlayerWindowTestSupport.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/SettingsFile.h"

using Plivon::PlayerBottomBarView;
using Plivon::PlayerMiddleBarView;
using PlivonKit::BufferReserve;
using PlivonKit::Timecode;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MiddleBar, BrightnessLightsTheGauge)
{
    const struct {
        double brightness;
        double level;
        int lit;
    } cases[] = {
        {1.0, 1.0, 3},   {0.75, 1.0, 3}, {0.7499, 0.67, 2}, {0.5, 0.67, 2}, {0.4999, 0.34, 1},
        {0.25, 0.34, 1}, {0.1, 0.34, 1}, {1.0001, 0.34, 1}, {-1, 0.34, 1},  {nan, 0.34, 1},
    };
    const Plivon::Color accent = PlivonTest::sampleTheme().accentColor;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.brightness);
        EXPECT_EQ(PlayerMiddleBarView::brightnessGaugeLevel(item.brightness), item.level);
        const Plivon::LevelIndicatorView gauge = PlayerMiddleBarView::brightnessGauge(item.brightness, accent);
        EXPECT_EQ(gauge.litCount(), item.lit);
        EXPECT_EQ(gauge.steps, 3);
        EXPECT_EQ(gauge.frameSize(), QSizeF(30, 8));
        EXPECT_EQ(gauge.colorMap.colors, std::vector<Plivon::Color>{accent});
        EXPECT_EQ(gauge.offDotColor, Plivon::Color::white.withOpacity(0.21));
    }
}

class MiddleBarWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.settings.setTheme(PlivonTest::sampleTheme());
        bar = std::make_unique<PlayerMiddleBarView>(harness.settings, harness.vm());
        bar->resize(1280, bar->sizeHint().height());
        bar->show();
    }

    void click(Plivon::SymbolButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->frameRect().center().toPoint());
    }
    int litGaugeLEDs() const { return bar->brightnessGaugeView()->record().litCount(); }
    /// A part's frame in the bar's coordinates.
    QRectF frameOf(const Plivon::SymbolButton* button) const { return button->frameRect().translated(button->pos()); }

    PlivonTest::WindowHarness harness;
    std::unique_ptr<PlayerMiddleBarView> bar;
};

TEST_F(MiddleBarWidget, TheButtonsStepTheBrightnessAndTheGaugeFollows)
{
    QSignalSpy changes(&harness.settings, &Plivon::UserSettings::displayBrightnessChanged);
    EXPECT_EQ(litGaugeLEDs(), 3);
    click(bar->dimButton());
    EXPECT_EQ(harness.settings.displayBrightness(), 0.5);
    EXPECT_EQ(litGaugeLEDs(), 2);
    click(bar->dimButton());
    EXPECT_EQ(harness.settings.displayBrightness(), 0.25);
    EXPECT_EQ(litGaugeLEDs(), 1);
    click(bar->dimButton());
    EXPECT_EQ(harness.settings.displayBrightness(), 0.25);
    EXPECT_EQ(changes.count(), 2);

    click(bar->brightenButton());
    click(bar->brightenButton());
    EXPECT_EQ(harness.settings.displayBrightness(), 1.0);
    EXPECT_EQ(litGaugeLEDs(), 3);
    click(bar->brightenButton());
    EXPECT_EQ(changes.count(), 4);

    // The lower clamp of the settings lights one LED too.
    harness.settings.setDisplayBrightness(0.1);
    EXPECT_EQ(litGaugeLEDs(), 1);
    // The gauge takes the new theme's accent.
    harness.settings.setTheme(PlivonTest::redAccentTheme());
    EXPECT_EQ(bar->brightnessGaugeView()->record().colorMap.colors.front(), Plivon::Color::rgb255(255, 0, 0));
}

TEST_F(MiddleBarWidget, ItsHeightAndPartsFollowTheTwoSwitches)
{
    EXPECT_EQ(bar->rateControl(), nullptr);
    EXPECT_EQ(bar->volumeDial(), nullptr);
    EXPECT_EQ(bar->barHeight(), 40);

    harness.vm().setRateControlsEnabled(true);
    ASSERT_NE(bar->rateControl(), nullptr);
    EXPECT_EQ(bar->barHeight(), static_cast<int>(Plivon::RulerSlider::rulerHeight + 24 + 16));
    harness.vm().setAmplifierEnabled(true);
    ASSERT_NE(bar->volumeDial(), nullptr);
    EXPECT_EQ(bar->barHeight(), 88);
    bar->resize(1280, bar->barHeight());

    // From the right edge: 32 points, the brighten button (8 points of room before its sun), the gauge, the dim
    // button (8 points after its sun), 64 points, the dial.
    const QRectF brighten = frameOf(bar->brightenButton());
    EXPECT_NEAR(brighten.right(), 1280 - 32, 1);
    const QRectF dim = frameOf(bar->dimButton());
    EXPECT_NEAR(brighten.left() - dim.right(), 30, 1);
    const double dialRight =
        bar->volumeDial()->x() + bar->volumeDial()->areaOrigin().x() + Plivon::AudioVolumeDialView::areaWidth;
    EXPECT_NEAR(dim.left() - dialRight, 64, 1);
    const double centre = bar->height() / 2.0;
    EXPECT_NEAR(brighten.center().y(), centre, 1);
    EXPECT_NEAR(bar->volumeDial()->y() + bar->volumeDial()->areaOrigin().y() +
                    Plivon::AudioVolumeDialView::areaHeight / 2,
                centre, 1);
    // The rate control starts 32 points from the left edge.
    EXPECT_NEAR(bar->rateControl()->x() + Plivon::SymbolButton::margin(), 32, 1);

    harness.vm().setRateControlsEnabled(false);
    EXPECT_EQ(bar->rateControl(), nullptr);
    EXPECT_EQ(bar->barHeight(), 88);
    harness.vm().setAmplifierEnabled(false);
    EXPECT_EQ(bar->volumeDial(), nullptr);
    EXPECT_EQ(bar->barHeight(), 40);
}

TEST_F(MiddleBarWidget, ADoubleClickOnTheDialMutesAndAnotherRestores)
{
    harness.insert(PlivonTest::twelveTrackDisc());
    harness.vm().setAmplifierEnabled(true);
    harness.player->setVolume(0.6f);
    Plivon::AudioVolumeDialView* dial = bar->volumeDial();
    ASSERT_NE(dial, nullptr);
    const QPoint knob = (dial->areaOrigin() + Plivon::AudioVolumeDialView::Geometry::knobCentre()).toPoint();

    QTest::mouseClick(dial, Qt::LeftButton, {}, knob);
    EXPECT_EQ(harness.player->volume(), 0.6f);
    QTest::mouseDClick(dial, Qt::LeftButton, {}, knob);
    QTest::mouseRelease(dial, Qt::LeftButton, {}, knob);
    EXPECT_EQ(harness.player->volume(), 0.0f);
    QTest::mouseClick(dial, Qt::LeftButton, {}, knob);
    QTest::mouseDClick(dial, Qt::LeftButton, {}, knob);
    QTest::mouseRelease(dial, Qt::LeftButton, {}, knob);
    EXPECT_EQ(harness.player->volume(), 0.6f);
}

TEST(BottomBar, BufferingTexts)
{
    const struct {
        std::optional<Timecode> buffered;
        std::optional<Timecode> capacity;
        BufferReserve reserve;
        const char* bufferedText;
        const char* capacityText;
    } cases[] = {
        {std::nullopt, std::nullopt, BufferReserve::fifteenSeconds, "0:00", "0:15"},
        {std::nullopt, std::nullopt, BufferReserve::twoMinutes, "0:00", "2:00"},
        {Timecode(9 * 44100 + 30000, 44100), std::nullopt, BufferReserve::thirtySeconds, "0:09", "0:30"},
        {Timecode(65 * 48000, 48000), Timecode(120 * 48000, 48000), BufferReserve::fifteenSeconds, "1:05", "2:00"},
        {Timecode(0, 44100), Timecode(15 * 44100, 44100), BufferReserve::fiveMinutes, "0:00", "0:15"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(PlayerBottomBarView::bufferedText(item.buffered), item.bufferedText);
        EXPECT_EQ(PlayerBottomBarView::capacityText(item.capacity, item.reserve), item.capacityText);
    }
}

class BottomBarWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = std::make_unique<PlayerBottomBarView>(harness.vm());
        bar->resize(1280, PlayerBottomBarView::barHeight);
        bar->show();
    }

    void reportBuffering(double level, double seconds)
    {
        harness.player->onBufferingLevelChanged(level, Timecode(static_cast<int64_t>(seconds * 44100), 44100));
    }

    PlivonTest::WindowHarness harness;
    std::unique_ptr<PlayerBottomBarView> bar;
};

TEST_F(BottomBarWidget, TheReadoutShowsTheBufferAndTheReserveWhileNoCapacityIsKnown)
{
    EXPECT_EQ(bar->shownBufferedText(), "0:00");
    EXPECT_EQ(bar->shownCapacityText(), "0:15");
    EXPECT_EQ(bar->readout()->toolTip(), "Buffer");
    EXPECT_NEAR(bar->readout()->geometry().center().x(), 640, 1);

    harness.player->setBufferReserve(BufferReserve::oneMinute);
    harness.insert(PlivonTest::twelveTrackDisc());
    EXPECT_EQ(bar->shownCapacityText(), "1:00");
    reportBuffering(0.25, 15);
    EXPECT_EQ(bar->shownBufferedText(), "0:15");
    EXPECT_EQ(bar->bufferBarView()->record().level, 0.25);
    harness.vm().eject();
    EXPECT_EQ(bar->shownBufferedText(), "0:00");
    EXPECT_EQ(bar->bufferBarView()->record().level, 0);
}

// Without a disc the capacity is the reserve the player has; applying another one (from the settings window) shows
// it at once, whichever window is in front.
TEST_F(BottomBarWidget, TheReserveShownWithoutADiscFollowsAnAppliedReserve)
{
    ASSERT_EQ(bar->shownCapacityText(), "0:15");
    QWidget settingsWindow;
    settingsWindow.resize(200, 100);
    settingsWindow.show();
    settingsWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settingsWindow));

    Plivon::SettingsStore& store = PlivonTest::settingsStore();
    store.setBufferReserve(BufferReserve::thirtySeconds);
    harness.vm().applyBuffering();
    EXPECT_EQ(bar->shownCapacityText(), "0:30");

    bar->hide();
    store.setBufferReserve(BufferReserve::oneMinute);
    harness.vm().applyBuffering();
    bar->show();
    EXPECT_EQ(bar->shownCapacityText(), "1:00");
    PlivonTest::clearSettings();
}

// A buffer report outside 0…1 (or not a number) must not draw a bar past its track: the level is clamped first.
TEST_F(BottomBarWidget, TheBufferLevelIsClampedBeforeItIsDrawn)
{
    const struct {
        double reported;
        double drawn;
    } cases[] = {{1.7, 1.0},  {1.0, 1.0}, {0.4, 0.4},
                 {-0.3, 0.0}, {nan, 0.0}, {std::numeric_limits<double>::infinity(), 1.0}};
    for (const auto& item : cases) {
        reportBuffering(item.reported, 3);
        EXPECT_EQ(bar->bufferBarView()->record().level, item.drawn) << item.reported;
    }
    for (double ratio : {1.0, 2.0}) {
        reportBuffering(1.0, 3);
        const QImage full = PlivonTest::renderWidget(*bar, ratio);
        reportBuffering(25.0, 3);
        EXPECT_EQ(PlivonTest::renderWidget(*bar, ratio), full) << ratio;
    }
}

// While the player waits for a file that does not answer, the readout says so: nothing left (whatever the last
// level report in steps of a second said), the hourglass for the chip, and which file since when in the tooltip.
TEST_F(BottomBarWidget, AFileThatDoesNotAnswerEmptiesTheBarAndIsNamedInTheTooltip)
{
    harness.insert(PlivonTest::twelveTrackDisc());
    reportBuffering(0.04, 0.6);
    const QDateTime since(QDate(2024, 5, 17), QTime(14, 3, 7));
    const PlivonKit::AudioBufferEngine::ReadStall stall{
        "01.flac", std::chrono::system_clock::time_point(std::chrono::milliseconds(since.toMSecsSinceEpoch()))};
    std::vector<QImage> shown;
    for (double ratio : {1.0, 2.0}) {
        shown.push_back(PlivonTest::renderWidget(*bar, ratio));
    }

    harness.player->onReadStalled(stall);
    EXPECT_EQ(bar->bufferBarView()->record().level, 0);
    EXPECT_EQ(bar->shownBufferedText(), "0:00");
    EXPECT_EQ(bar->shownCapacityText(), "0:15");
    EXPECT_EQ(bar->shownSymbol(), "hourglass");
    EXPECT_EQ(bar->readout()->toolTip(), QString::fromUtf8("Waiting for \u201C01.flac\u201D since 14:03:07"));
    // Level reports while waiting change none of that.
    reportBuffering(0.1, 1.5);
    EXPECT_EQ(bar->bufferBarView()->record().level, 0);
    EXPECT_EQ(bar->shownBufferedText(), "0:00");
    // The drawing differs where the chip was (the first 58 points of the readout, left of the buffered time), and
    // nowhere else: the texts and the bar are those of an empty buffer.
    for (size_t i = 0; i < 2; ++i) {
        const double ratio = i == 0 ? 1.0 : 2.0;
        const QImage waiting = PlivonTest::renderWidget(*bar, ratio);
        const QRect readout = bar->readout()->geometry();
        const QRect chipArea(readout.left(), 0, 58, bar->height());
        const QRect rightOfIt(chipArea.right() + 1, 0, bar->width() - chipArea.right() - 1, bar->height());
        auto scaled = [&](const QRect& rect) { return QRect(rect.topLeft() * ratio, rect.size() * ratio); };
        EXPECT_NE(waiting.copy(scaled(chipArea)), shown[i].copy(scaled(chipArea))) << ratio;
        reportBuffering(0, 0); // what the bar shows while waiting, drawn without waiting
        harness.player->onReadStalled(std::nullopt);
        EXPECT_EQ(waiting.copy(scaled(rightOfIt)), PlivonTest::renderWidget(*bar, ratio).copy(scaled(rightOfIt)))
            << ratio;
        harness.player->onReadStalled(stall);
    }

    // The file answers: the readout is the buffer's again.
    harness.player->onReadStalled(std::nullopt);
    reportBuffering(0.2, 3);
    EXPECT_EQ(bar->bufferBarView()->record().level, 0.2);
    EXPECT_EQ(bar->shownBufferedText(), "0:03");
    EXPECT_EQ(bar->shownSymbol(), "memorychip");
    EXPECT_EQ(bar->readout()->toolTip(), "Buffer");
}

/// The brightest component of a pixel.
int brightness(const QColor& color)
{
    return std::max({color.red(), color.green(), color.blue()});
}

TEST_F(BottomBarWidget, TheChannelMetersFillFromTheirOuterEndsAndMirrorEachOther)
{
    EXPECT_TRUE(bar->leftMeter()->isHidden());
    EXPECT_TRUE(bar->leftSpeakerRect().isEmpty());
    harness.vm().setAmplifierEnabled(true);
    ASSERT_FALSE(bar->leftMeter()->isHidden());
    ASSERT_FALSE(bar->rightMeter()->isHidden());

    // Levels are clamped: beyond 1 lights all twenty, below 0 none.
    for (const auto& [level, lit] : {std::pair{1.5, 20}, std::pair{-0.5, 0}, std::pair{0.5, 10}, std::pair{nan, 0}}) {
        harness.player->onAudioLevelChanged(level, level);
        EXPECT_EQ(bar->leftMeter()->record().litCount(), lit) << level;
        EXPECT_EQ(bar->rightMeter()->record().litCount(), lit) << level;
    }
    harness.player->onAudioLevelChanged(0.25, 0.25);
    EXPECT_FALSE(bar->leftMeter()->record().inverted);
    EXPECT_TRUE(bar->rightMeter()->record().inverted);

    // LED k of a meter counted from its outer end, next to its speaker, in bar coordinates.
    const double pitch = 11;
    auto ledCentre = [&](bool right, int k) {
        const QWidget* meter = right ? bar->rightMeter() : bar->leftMeter();
        const QRectF box = QRectF(meter->geometry());
        const double frameLeft = box.center().x() - 217.0 / 2;
        const double offset = 4 + pitch * (right ? 19 - k : k);
        return QPointF(frameLeft + offset, box.center().y());
    };
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = PlivonTest::renderWidget(*bar, ratio);
        PlivonTest::saveArtifact(image, ratio == 1 ? "bottom-bar@1x" : "bottom-bar@2x");
        for (bool right : {false, true}) {
            // A quarter: the five outer LEDs lit green, the inner ones dark.
            for (int k = 0; k < 5; ++k) {
                const QColor lit = PlivonTest::pixelAt(image, ledCentre(right, k));
                EXPECT_GT(lit.green(), 200) << right << " " << k;
            }
            for (int k = 6; k < 20; ++k) {
                EXPECT_LT(brightness(PlivonTest::pixelAt(image, ledCentre(right, k))), 120) << right << " " << k;
            }
        }
        // The speakers sit at both ends, 32 points in.
        EXPECT_NEAR(bar->leftSpeakerRect().left(), 32, 0.5);
        EXPECT_NEAR(bar->rightSpeakerRect().right(), 1280 - 32, 0.5);
    }
    // The meters lie between the speakers, 8 points from each.
    EXPECT_NEAR(ledCentre(false, 0).x() - 4, bar->leftSpeakerRect().right() + 8, 1);
    EXPECT_NEAR(ledCentre(true, 0).x() + 4, bar->rightSpeakerRect().left() - 8, 1);
}

} // namespace
