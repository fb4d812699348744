// The volume dial: its angles, LED ring and level rule as tables for the player window's markers, the LEDs lit in
// single precision, and presses, drags, double clicks and wheel turns sent to the widget, which sets the volume of a
// real player (manual queues, virtual device) and shows the view model's mirror of it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

#include "Plivon/Controls/AudioVolumeDialView.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "tests/Plivon/Controls/ControlsTestSupport.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

namespace {

using Plivon::AudioVolumeDialView;
using Geometry = AudioVolumeDialView::Geometry;

// The markers the player window passes: 210° and 330°, as it stores them.
constexpr double zeroMarker = 3.6651914291880927;
constexpr double oneMarker = 5.759586531581287;
constexpr double degree = std::numbers::pi / 180;

TEST(AudioVolumeDial, SweepAndDeadZone)
{
    const Geometry geometry(zeroMarker, oneMarker);
    EXPECT_NEAR(geometry.sweep(), 240 * degree, 1e-12);
    EXPECT_NEAR(geometry.deadZoneMidpoint(), 270 * degree, 1e-12);
    EXPECT_EQ(Geometry::knobCentre(), QPointF(36, 36));
    EXPECT_EQ(Geometry::pivot(), QPointF(36, 30));
}

TEST(AudioVolumeDial, LEDRing)
{
    const Geometry geometry(zeroMarker, oneMarker);
    const struct {
        float level;
        double x, y;
    } leds[] = {{1.0f, 63.713, 52.000}, {0.9f, 67.825, 39.345}, {0.8f, 66.434, 26.111}, {0.7f, 59.781, 14.588},
                {0.6f, 49.016, 6.767},  {0.5f, 36.000, 4.000},  {0.4f, 22.984, 6.767},  {0.3f, 12.219, 14.588},
                {0.2f, 5.566, 26.111},  {0.1f, 4.175, 39.345},  {0.0f, 8.287, 52.000}};
    for (int index = 0; index < AudioVolumeDialView::ledCount; ++index) {
        EXPECT_EQ(Geometry::ledLevel(index), leds[index].level) << index;
        EXPECT_NEAR(geometry.ledCentre(index).x(), leds[index].x, 0.0005) << index;
        EXPECT_NEAR(geometry.ledCentre(index).y(), leds[index].y, 0.0005) << index;
    }
    // Each LED's 16 × 16 square is its own; where two overlap the later LED takes the point.
    EXPECT_EQ(geometry.ledAt(QPointF(36, 4)), 5);
    EXPECT_EQ(geometry.ledAt(QPointF(36 + 7.9, 4 + 7.9)), 5);
    EXPECT_FALSE(geometry.ledAt(QPointF(36, 12.5)));
    const QPointF between = (geometry.ledCentre(4) + geometry.ledCentre(5)) / 2;
    EXPECT_EQ(geometry.ledAt(between), 5);
    EXPECT_EQ(geometry.ledAt(QPointF(8.287, 52)), 10);
    EXPECT_FALSE(geometry.ledAt(QPointF(36, 36)));
    EXPECT_TRUE(Geometry::isOnKnob(QPointF(36, 36)));
    EXPECT_TRUE(Geometry::isOnKnob(QPointF(36 + 24, 36)));
    EXPECT_FALSE(Geometry::isOnKnob(QPointF(36 + 24.1, 36)));
}

TEST(AudioVolumeDial, LevelForAngle)
{
    const Geometry geometry(zeroMarker, oneMarker);
    const struct {
        double degrees;
        double level;
    } cases[] = {
        {0, 0.88},      // straight right of the pivot
        {90, 0.5},      // straight up
        {180, 0.13},    // straight left
        {45, 0.69},
        {135, 0.31},
        {270, 1.0},     // straight down: the right half of the gap
        {300, 1.0},
        {329.99, 1.0},
        {330, 1.0},     // the one marker
        {240, 0.0},     // the left half of the gap
        {269.99, 0.0},
        {210.01, 0.0},
        {210, 0.0},     // the zero marker
        {209, 0.0},
        {100, 0.46},
        {359.99, 0.88},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(geometry.dialLevel(c.degrees * degree), c.level) << c.degrees;
    }
    // Every angle gives a hundredth in 0 … 1.
    for (double angle = 0; angle < 2 * std::numbers::pi; angle += 0.001) {
        const double level = geometry.dialLevel(angle);
        ASSERT_GE(level, 0.0) << angle;
        ASSERT_LE(level, 1.0) << angle;
        ASSERT_DOUBLE_EQ(std::round(level * 100), level * 100) << angle;
    }
    // The pointer's angle about the pivot (36, 30), y pointing down in the view.
    EXPECT_DOUBLE_EQ(Geometry::angleAt(QPointF(60, 30)), 0);
    EXPECT_DOUBLE_EQ(Geometry::angleAt(QPointF(36, 0)), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(Geometry::angleAt(QPointF(0, 30)), std::numbers::pi);
    EXPECT_DOUBLE_EQ(Geometry::angleAt(QPointF(36, 50)), 3 * std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(Geometry::angleAt(QPointF(46, 40)), 7 * std::numbers::pi / 4);
}

TEST(AudioVolumeDial, LitLEDsPointerDotAndRingOfLight)
{
    // Levels compared in single precision: at a volume of k hundredths, k / 10 + 1 LEDs are lit (0.7 lights the
    // LED of 0.7, although the double 0.7 is above the float 0.7).
    for (int k = 0; k <= 100; ++k) {
        const float volume = static_cast<float>(static_cast<double>(k) / 100);
        int lit = 0;
        for (int index = 0; index < AudioVolumeDialView::ledCount; ++index) {
            lit += Geometry::isLit(index, volume) ? 1 : 0;
        }
        EXPECT_EQ(lit, k / 10 + 1) << k;
    }
    EXPECT_TRUE(Geometry::isLit(10, 0.0f));
    EXPECT_FALSE(Geometry::isLit(9, 0.0f));
    EXPECT_TRUE(Geometry::isLit(5, 0.55f));
    EXPECT_FALSE(Geometry::isLit(4, 0.55f));
    EXPECT_TRUE(Geometry::isLit(0, 1.0f));

    const Geometry geometry(zeroMarker, oneMarker);
    EXPECT_NEAR(geometry.pointerDotCentre(0).x(), 36 - 16 * std::sqrt(3) / 2, 1e-9);
    EXPECT_NEAR(geometry.pointerDotCentre(0).y(), 44, 1e-9);
    EXPECT_NEAR(geometry.pointerDotCentre(1).x(), 36 + 16 * std::sqrt(3) / 2, 1e-9);
    EXPECT_NEAR(geometry.pointerDotCentre(1).y(), 44, 1e-9);
    EXPECT_NEAR(geometry.pointerDotCentre(0.5f).x(), 36, 1e-9);
    EXPECT_NEAR(geometry.pointerDotCentre(0.5f).y(), 20, 1e-9);

    EXPECT_EQ(Geometry::ringOpacity(0), 0);
    EXPECT_NEAR(Geometry::ringOpacity(1), 1, 1e-7);
    EXPECT_NEAR(Geometry::ringOpacity(0.5f), std::log10(2.5) / 0.60206, 1e-12);
    EXPECT_NEAR(Geometry::ringOpacity(0.1f), std::log10(1.3) / 0.60206, 1e-7);
    EXPECT_EQ(Geometry::ringOpacity(-1), 0);
    EXPECT_EQ(Geometry::ringOpacity(std::nanf("")), 0);
}

class AudioVolumeDialWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness = std::make_unique<PlivonTest::PlayerHarness>();
        viewModel = std::make_unique<Plivon::PlayerViewModel>(*harness->player, PlivonTest::settingsStore());
        viewModel->setAmplifierEnabled(true);
        dial = std::make_unique<AudioVolumeDialView>(*viewModel, 4, 0.25, 1.0,
                                                     PlivonTest::themeOf(Plivon::BuiltInTheme::lumon), 72, zeroMarker,
                                                     oneMarker);
        dial->resize(dial->sizeHint());
        dial->show();
        volumeReports = std::make_unique<QSignalSpy>(viewModel.get(), &Plivon::PlayerViewModel::volumeChanged);
    }

    void TearDown() override
    {
        dial.reset();
        viewModel.reset();
        harness.reset();
    }

    /// A whole widget pixel at drawing-area coordinates.
    QPoint at(double x, double y) const { return (dial->areaOrigin() + QPointF(x, y)).toPoint(); }
    float volume() const { return harness->player->volume(); }

    std::unique_ptr<PlivonTest::PlayerHarness> harness;
    std::unique_ptr<Plivon::PlayerViewModel> viewModel;
    std::unique_ptr<AudioVolumeDialView> dial;
    std::unique_ptr<QSignalSpy> volumeReports;
};

TEST_F(AudioVolumeDialWidget, SizeAndFields)
{
    EXPECT_GT(AudioVolumeDialView::margin(), 0);
    EXPECT_EQ(dial->sizeHint(), QSize(72 + 2 * static_cast<int>(AudioVolumeDialView::margin()),
                                      60 + 2 * static_cast<int>(AudioVolumeDialView::margin())));
    EXPECT_EQ(dial->startLevel(), 0.25);
    EXPECT_EQ(dial->ledThickness(), 4);
    EXPECT_EQ(dial->tmpLevel(), 1.0);
    EXPECT_EQ(dial->dialHeight(), 72);
    EXPECT_EQ(dial->focusPolicy(), Qt::NoFocus);
    EXPECT_DOUBLE_EQ(dial->dialLevel(0), 0.88);
}

TEST_F(AudioVolumeDialWidget, PressingAnLEDSetsItsLevelAtOnceAndKeepsSettingIt)
{
    QTest::mousePress(dial.get(), Qt::LeftButton, {}, at(36, 4));
    EXPECT_EQ(volume(), 0.5f);
    EXPECT_EQ(viewModel->volume(), 0.5f);
    EXPECT_EQ(volumeReports->count(), 1);
    // Something else changes the volume; dragging on from the LED sets its level again, wherever the pointer goes.
    harness->player->setVolume(0.9f);
    QTest::mouseMove(dial.get(), at(60, 30));
    EXPECT_EQ(volume(), 0.5f);
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(60, 30));
    EXPECT_EQ(dial->startLevel(), 0.25); // an LED press leaves the drag's start level alone

    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(8, 52)); // the LED of 0.0
    EXPECT_EQ(volume(), 0.0f);
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(64, 52)); // the LED of 1.0
    EXPECT_EQ(volume(), 1.0f);
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(60, 15)); // the LED of 0.7, in single precision
    EXPECT_EQ(volume(), 0.7f);
}

TEST_F(AudioVolumeDialWidget, DraggingTheKnobSetsTheLevelOfThePointersAngle)
{
    QTest::mousePress(dial.get(), Qt::LeftButton, {}, at(36, 22));
    QTest::mouseMove(dial.get(), at(42, 26)); // within 10 pixels of the press: nothing yet
    EXPECT_EQ(volume(), 1.0f);
    EXPECT_EQ(volumeReports->count(), 0);

    const struct {
        int x, y;
        float level;
    } steps[] = {
        {60, 30, 0.88f}, // level with the pivot, to its right
        {36, 5, 0.5f},   // straight up from the pivot
        {10, 30, 0.13f}, // to its left
        {30, 55, 0.0f},  // through the gap: its left half snaps to 0
        {42, 55, 1.0f},  // its right half to 1
        {36, 55, 1.0f},  // straight down
        {61, 5, 0.69f},  // up and right at 45°
    };
    for (const auto& step : steps) {
        QTest::mouseMove(dial.get(), at(step.x, step.y));
        EXPECT_EQ(volume(), step.level) << step.x << "," << step.y;
        EXPECT_EQ(viewModel->volume(), step.level) << step.x << "," << step.y;
    }
    EXPECT_EQ(dial->startLevel(), 0.25);
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(61, 5));
    EXPECT_EQ(dial->startLevel(), static_cast<double>(0.69f));
    EXPECT_EQ(volumeReports->count(), 6); // straight down repeated 1.0: no report
}

TEST_F(AudioVolumeDialWidget, ShortDragsBlankAreasAndWheelTurnsChangeNothing)
{
    QTest::mousePress(dial.get(), Qt::LeftButton, {}, at(36, 36));
    QTest::mouseMove(dial.get(), at(43, 42)); // 9.2 pixels away
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(43, 42));
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(36, 36));
    // Outside the knob and the LEDs.
    QTest::mousePress(dial.get(), Qt::LeftButton, {}, at(1, 1));
    QTest::mouseMove(dial.get(), at(60, 30));
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(60, 30));
    // Another button.
    QTest::mousePress(dial.get(), Qt::RightButton, {}, at(36, 4));
    QTest::mouseRelease(dial.get(), Qt::RightButton, {}, at(36, 4));
    EXPECT_FALSE(PlivonTest::sendWheel(*dial, at(36, 36)));
    EXPECT_FALSE(PlivonTest::sendWheel(*dial, at(36, 36), -120));
    EXPECT_EQ(volume(), 1.0f);
    EXPECT_EQ(volumeReports->count(), 0);
    EXPECT_EQ(dial->startLevel(), 0.25);
}

TEST_F(AudioVolumeDialWidget, DoubleClickOnTheKnobIsReportedForMuting)
{
    QSignalSpy doubleClicks(dial.get(), &AudioVolumeDialView::doubleClicked);
    // As the player window wires it: a double click toggles the player's mute.
    QObject::connect(dial.get(), &AudioVolumeDialView::doubleClicked, [this] { harness->player->toggleMute(); });
    harness->player->setVolume(0.6f);
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(36, 36));
    EXPECT_EQ(doubleClicks.count(), 0);
    QTest::mouseDClick(dial.get(), Qt::LeftButton, {}, at(36, 36));
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(36, 36));
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(volume(), 0.0f);
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(36, 36));
    QTest::mouseDClick(dial.get(), Qt::LeftButton, {}, at(36, 36));
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(36, 36));
    EXPECT_EQ(doubleClicks.count(), 2);
    EXPECT_EQ(volume(), 0.6f);

    // On an LED the press is the LED's; a second press turning the knob is a drag, not a double click.
    QTest::mouseDClick(dial.get(), Qt::LeftButton, {}, at(36, 4));
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(36, 4));
    EXPECT_EQ(volume(), 0.5f);
    QTest::mouseDClick(dial.get(), Qt::LeftButton, {}, at(36, 22));
    QTest::mouseMove(dial.get(), at(60, 30));
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(60, 30));
    EXPECT_EQ(volume(), 0.88f);
    EXPECT_EQ(doubleClicks.count(), 2);
}

TEST_F(AudioVolumeDialWidget, WithoutTheAmplifierThePlayerKeepsFullVolume)
{
    viewModel->setAmplifierEnabled(false);
    volumeReports->clear();
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(36, 4));
    QTest::mousePress(dial.get(), Qt::LeftButton, {}, at(36, 22));
    QTest::mouseMove(dial.get(), at(10, 30));
    QTest::mouseRelease(dial.get(), Qt::LeftButton, {}, at(10, 30));
    EXPECT_EQ(volume(), 1.0f);
    EXPECT_EQ(volumeReports->count(), 0);
    EXPECT_EQ(dial->startLevel(), 1.0);
}

TEST_F(AudioVolumeDialWidget, ShowsTheViewModelsVolume)
{
    const Plivon::Color accent = dial->theme().accentColor;
    const auto brightness = [](const QColor& color) { return color.red() + color.green() + color.blue(); };
    for (double ratio : {1.0, 2.0}) {
        harness->player->setVolume(0.0f);
        QImage image = PlivonTest::renderWidget(*dial, ratio);
        PlivonTest::saveArtifact(image, ratio == 1 ? "dial-0@1x" : "dial-0@2x");
        const Geometry& geometry = dial->geometry();
        const auto ledPixel = [&](const QImage& rendered, int index) {
            return PlivonTest::pixelAt(rendered, dial->areaOrigin() + geometry.ledCentre(index));
        };
        // At 0 only the LED of 0.0 is lit, and there is no ring of light between the knob and the outer ring.
        EXPECT_GT(brightness(ledPixel(image, 10)), brightness(ledPixel(image, 9)) + 150) << ratio;
        for (int index = 0; index < 10; ++index) {
            EXPECT_NEAR(brightness(ledPixel(image, index)), brightness(ledPixel(image, 9)), 30) << index;
        }
        const QPointF ring = dial->areaOrigin() + QPointF(36 + 22, 36);
        const int unlitRing = brightness(PlivonTest::pixelAt(image, ring));
        EXPECT_LT(unlitRing, 200) << ratio;

        harness->player->setVolume(1.0f);
        image = PlivonTest::renderWidget(*dial, ratio);
        PlivonTest::saveArtifact(image, ratio == 1 ? "dial-1@1x" : "dial-1@2x");
        for (int index = 0; index < 11; ++index) {
            EXPECT_GT(brightness(ledPixel(image, index)), brightness(ledPixel(image, 10)) - 30) << index;
        }
        // The ring of light in the accent colour (lumon's is a pale cyan: blue and green above red).
        const QColor light = PlivonTest::pixelAt(image, ring);
        EXPECT_GT(brightness(light), unlitRing + 150) << ratio;
        EXPECT_GT(light.blue(), light.red()) << ratio;
        EXPECT_GT(accent.blue, accent.red);
    }
}

TEST_F(AudioVolumeDialWidget, OutlivedViewModelLeavesTheDialInert)
{
    viewModel.reset();
    QTest::mouseClick(dial.get(), Qt::LeftButton, {}, at(36, 4));
    EXPECT_EQ(volume(), 1.0f);
    const QImage image = PlivonTest::renderWidget(*dial, 1);
    EXPECT_FALSE(image.isNull());
}

} // namespace
