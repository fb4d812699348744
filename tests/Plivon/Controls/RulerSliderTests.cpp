// The ruler slider: its width rule, cursor positions and the deliberately linear tap mapping as tables; the laid-out
// ticks and labels of the playback-rate ruler, labels kept apart and legible; values that are not finite and rulers without width; and taps, cursor
// drags, pointer shapes and wheel turns sent to the widget.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Plivon/Controls/RulerSlider.h"
#include "Plivon/PlayerWindow/BrushedAluminium.h"
#include "Plivon/PlayerWindow/DarkBackgroundAndShadow.h"
#include "tests/Plivon/Controls/ControlsTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

namespace {

using Plivon::RulerSlider;
using Level = RulerSlider::TickLevel;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/// The playback-rate control's ruler: 0.00 … 3.00, selectable 0.25 … 3.0.
RulerSlider::Configuration rateRuler(double current = 1.0, bool enabled = true)
{
    return {.enabled = enabled,
            .minimumValidValue = 0.25,
            .maximumValidValue = 3.0,
            .currentValue = current,
            .upperBound = 3.0,
            .lowerBound = 0.0,
            .verticalOffset = true,
            .width = RulerSlider::rulerWidth(3.0)};
}

TEST(RulerSlider, TickCountsAndWidths)
{
    using Counts = std::map<Level, int64_t>;
    const struct {
        double value;
        Counts counts;
        double width;
    } cases[] = {
        {0, {{Level::unit, 1}, {Level::half, 0}, {Level::tenth, 0}, {Level::hundredth, 0}, {Level::gap, 0}}, 1.5},
        {0.01, {{Level::unit, 1}, {Level::half, 0}, {Level::tenth, 0}, {Level::hundredth, 1}, {Level::gap, 1}}, 3.0},
        {0.25, {{Level::unit, 1}, {Level::half, 0}, {Level::tenth, 2}, {Level::hundredth, 23}, {Level::gap, 25}}, 39.0},
        {1.0, {{Level::unit, 2}, {Level::half, 1}, {Level::tenth, 8}, {Level::hundredth, 90}, {Level::gap, 100}}, 153.5},
        {3.0, {{Level::unit, 4}, {Level::half, 3}, {Level::tenth, 24}, {Level::hundredth, 270}, {Level::gap, 300}},
         457.5},
        // Hundredths are rounded halves away from zero: 0.005 is one hundredth.
        {0.005, {{Level::unit, 1}, {Level::half, 0}, {Level::tenth, 0}, {Level::hundredth, 1}, {Level::gap, 1}}, 3.0},
        {-0.01, {}, 0},
        {-3, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RulerSlider::rulerTickCounts(c.value), c.counts) << c.value;
        EXPECT_EQ(RulerSlider::rulerWidth(c.value), c.width) << c.value;
    }
    // Counted, not enumerated: an absurd value answers at once.
    EXPECT_EQ(RulerSlider::rulerTickCounts(1e12).at(Level::unit), 1000000000001);
    EXPECT_EQ(RulerSlider::rulerTickCounts(notANumber).at(Level::unit), 1);
}

TEST(RulerSlider, ScaledValuesRoundHalvesAwayFromZeroAndStayFinite)
{
    EXPECT_EQ(RulerSlider::scaled(0.25), 25);
    EXPECT_EQ(RulerSlider::scaled(1.005), 100); // 1.005 is just below in binary
    EXPECT_EQ(RulerSlider::scaled(0.125), 13);
    EXPECT_EQ(RulerSlider::scaled(-0.125), -13);
    EXPECT_EQ(RulerSlider::scaled(notANumber), 0);
    EXPECT_EQ(RulerSlider::scaled(infinity), int64_t(1) << 53);
    EXPECT_EQ(RulerSlider::scaled(-1e300), -(int64_t(1) << 53));
}

TEST(RulerSlider, CursorPositionsAreTheCentresOfTheTicks)
{
    EXPECT_EQ(RulerSlider::cursorPosition(1.0), 152.75);
    EXPECT_EQ(RulerSlider::cursorPosition(0.25), 38.75);
    EXPECT_EQ(RulerSlider::cursorPosition(3.0), 456.75);
    EXPECT_EQ(RulerSlider::cursorPosition(0.5), 76.75);
    EXPECT_EQ(RulerSlider::cursorPosition(0), 0.75);

    // Every tick the rate ruler draws is centred where cursorPosition says, and the strip is as wide as rulerWidth.
    const RulerSlider::Geometry geometry(rateRuler(), std::nullopt);
    ASSERT_EQ(geometry.ticks().size(), 301u);
    for (const auto& tick : geometry.ticks()) {
        EXPECT_DOUBLE_EQ(tick.rect.center().x(), RulerSlider::cursorPosition(tick.scaledValue / 100.0))
            << tick.scaledValue;
        EXPECT_DOUBLE_EQ(tick.rect.center().y(), RulerSlider::tickCentreY) << tick.scaledValue;
    }
    EXPECT_EQ(geometry.stripRect().width(), 457.5);
    EXPECT_EQ(geometry.stripRect(), QRectF(0, 3, 457.5, 36));
}

TEST(RulerSlider, TapMappingIsLinearOverTheWholeWidth)
{
    const RulerSlider::Configuration ruler = rateRuler();
    const struct {
        double x;
        double value;
    } cases[] = {
        {152.75, 1.00},                               // on the tick of 1.00
        {RulerSlider::cursorPosition(0.51), 0.52},    // on the tick of 0.51: one hundredth more
        {RulerSlider::cursorPosition(0.49), 0.49},    // on the tick of 0.49
        {100, 0.66},
        {38.75, 0.25},                                // the tick of the lowest valid value
        {38.76, 0.25},
        {20, 0.25},                                   // left of it, even on 0.00
        {0, 0.25},
        {-40, 0.25},
        {456.75, 3.0},
        {457.5, 3.0},
        {1000, 3.0},
        {228.75, 1.50},
    };
    for (const auto& c : cases) {
        const auto value = RulerSlider::selectedValue(ruler, c.x);
        ASSERT_TRUE(value) << c.x;
        EXPECT_DOUBLE_EQ(*value, c.value) << c.x;
    }
    // Every reported value is a hundredth within the valid range.
    for (double x = -10; x < 470; x += 0.37) {
        const double value = *RulerSlider::selectedValue(ruler, x);
        EXPECT_GE(value, 0.25);
        EXPECT_LE(value, 3.0);
        EXPECT_DOUBLE_EQ(std::round(value * 100), value * 100) << x;
    }
}

TEST(RulerSlider, RateRulerTicksAndLabels)
{
    const RulerSlider::Geometry geometry(rateRuler(1.0), std::nullopt);
    std::vector<int64_t> lit;
    for (const auto& tick : geometry.ticks()) {
        if (tick.lit) {
            lit.push_back(tick.scaledValue);
        }
        const double expected = tick.scaledValue == 25 ? 12 : RulerSlider::tickHeight(tick.level);
        EXPECT_EQ(tick.rect.height(), expected) << tick.scaledValue;
        EXPECT_EQ(tick.rect.width(), RulerSlider::tickWidth(tick.level)) << tick.scaledValue;
    }
    // The ticks from the lowest valid value up to the current value stand out.
    ASSERT_EQ(lit.size(), 76u);
    EXPECT_EQ(lit.front(), 25);
    EXPECT_EQ(lit.back(), 100);
    EXPECT_EQ(geometry.ticks()[0].level, Level::unit);
    EXPECT_EQ(geometry.ticks()[150].level, Level::half);
    EXPECT_EQ(geometry.ticks()[30].level, Level::tenth);
    EXPECT_EQ(geometry.ticks()[31].level, Level::hundredth);

    ASSERT_EQ(geometry.labels().size(), 5u);
    const struct {
        const char* text;
        bool lit;
        int pixelSize;
        bool italic;
    } labels[] = {{"0.00", false, 10, false},
                  {"0.25", true, 8, true},
                  {"1.00", true, 10, false},
                  {"2.00", true, 10, false},
                  {"3.00", true, 10, false}};
    for (size_t index = 0; index < std::size(labels); ++index) {
        const auto& label = geometry.labels()[index];
        EXPECT_EQ(label.text, labels[index].text);
        EXPECT_EQ(label.lit, labels[index].lit) << label.text.toStdString();
        EXPECT_EQ(label.font.pixelSize(), labels[index].pixelSize) << label.text.toStdString();
        EXPECT_EQ(label.font.italic(), labels[index].italic) << label.text.toStdString();
        EXPECT_EQ(label.frame.size(), QSizeF(32, 24));
    }
    // Labels hang below the tallest ticks, centred on their columns.
    EXPECT_EQ(geometry.labels()[2].frame, QRectF(152.75 - 16, 15, 32, 24));

    ASSERT_TRUE(geometry.cursorRect());
    EXPECT_EQ(*geometry.cursorRect(), QRectF(152.75 - 1.25, 0, 2.5, 18));
    EXPECT_EQ(*geometry.cursorHitRect(), QRectF(152.75 - 6.25, -4.5, 12.5, 27));
}

TEST(RulerSlider, LabelsNeverRunIntoOneAnother)
{
    // The lowest valid value's label beside a unit's: kept apart, the lowest valid value's label always there.
    struct Case {
        double minimum;
        std::vector<const char*> texts;
    };
    const std::vector<Case> cases{
        {0.25, {"0.00", "0.25", "1.00", "2.00", "3.00"}},
        {0.05, {"0.05", "1.00", "2.00", "3.00"}},
        {0.10, {"0.10", "1.00", "2.00", "3.00"}},
        {0.95, {"0.00", "0.95", "2.00", "3.00"}},
        {1.05, {"0.00", "1.05", "2.00", "3.00"}},
        {1.50, {"0.00", "1.00", "1.50", "2.00", "3.00"}},
        {0.00, {"0.00", "1.00", "2.00", "3.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        RulerSlider::Configuration configuration = rateRuler(2.0);
        configuration.minimumValidValue = c.minimum;
        const RulerSlider::Geometry geometry(configuration, std::nullopt);
        std::vector<std::string> texts;
        for (const auto& label : geometry.labels()) {
            texts.push_back(label.text.toStdString());
            // The text's ink lies in its frame's row and is centred on its frame.
            EXPECT_GT(label.textRect.width(), 0);
            EXPECT_NEAR(label.textRect.center().x(), label.frame.center().x(), 3);
        }
        EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end()));
        for (size_t i = 1; i < geometry.labels().size(); ++i) {
            const auto& before = geometry.labels()[i - 1];
            const auto& after = geometry.labels()[i];
            EXPECT_GE(after.textRect.left() - before.textRect.right(), RulerSlider::Geometry::minimumLabelGap)
                << before.text.toStdString() << " and " << after.text.toStdString();
        }
    }
}

/// The WCAG contrast ratio of a colour painted over an opaque background.
double contrast(const Plivon::Color& colour, const Plivon::Color& background)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](double r, double g, double b) {
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const double a = colour.alpha;
    const double fg = luminance(a * colour.red + (1 - a) * background.red, a * colour.green + (1 - a) * background.green,
                                a * colour.blue + (1 - a) * background.blue);
    const double bg = luminance(background.red, background.green, background.blue);
    return (std::max(fg, bg) + 0.05) / (std::min(fg, bg) + 0.05);
}

TEST(RulerSlider, LabelsAreAsLegibleAsThePlatformsSecondaryText)
{
    using Plivon::Color;
    // The player window's backgrounds behind the ruler: the brushed aluminium's darkest and brightest grains, with
    // and without the sheen, and the details area's dark grey.
    const QImage tile = Plivon::brushedDarkAluminiumTile(1);
    int darkest = 255;
    int brightest = 0;
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            const int grey = qGray(tile.pixel(x, y));
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
        }
    }
    std::vector<Color> backgrounds;
    for (const int grey : {darkest, brightest}) {
        const double level = grey / 255.0;
        backgrounds.push_back(Color(level, level, level));
        const double sheened = 0.25 + 0.75 * level;
        backgrounds.push_back(Color(sheened, sheened, sheened));
    }
    backgrounds.push_back(Plivon::DarkBackgroundAndShadow::bottomColor());

    const RulerSlider::Geometry geometry(rateRuler(1.0), std::nullopt);
    ASSERT_FALSE(geometry.labels().empty());
    for (const Color& background : backgrounds) {
        SCOPED_TRACE(background.description());
        const double secondary = contrast(Color::Platform::secondaryLabel, background);
        for (const auto& label : geometry.labels()) {
            const Color colour = RulerSlider::Geometry::labelColor(true, label.lit);
            EXPECT_GE(contrast(colour, background), secondary - 1e-9)
                << label.text.toStdString() << " in " << colour.description();
        }
        // A label of a valid value stands out from one below the valid range.
        EXPECT_GT(contrast(RulerSlider::Geometry::labelColor(true, true), background),
                  contrast(RulerSlider::Geometry::labelColor(true, false), background) + 1);
    }
    // On a disabled ruler everything is dim, as the other disabled controls.
    EXPECT_EQ(RulerSlider::Geometry::labelColor(false, false), Plivon::Color::controlGray.withOpacity(0.25));
}

TEST(RulerSlider, DisabledRulerIsDimWithoutCursor)
{
    const RulerSlider::Geometry geometry(rateRuler(1.0, false), std::nullopt);
    for (const auto& tick : geometry.ticks()) {
        EXPECT_FALSE(tick.lit) << tick.scaledValue;
    }
    for (const auto& label : geometry.labels()) {
        EXPECT_FALSE(label.lit) << label.text.toStdString();
    }
    EXPECT_FALSE(geometry.cursorRect());
    EXPECT_FALSE(geometry.cursorHitRect());
}

TEST(RulerSlider, ValuesThatAreNotFiniteAreDrawnAsZero)
{
    for (double bad : {notANumber, infinity, -infinity}) {
        const RulerSlider::Geometry geometry(rateRuler(bad), std::nullopt);
        ASSERT_TRUE(geometry.cursorRect());
        EXPECT_EQ(geometry.cursorRect()->center().x(), RulerSlider::cursorPosition(0)) << bad;
        for (const auto& tick : geometry.ticks()) {
            EXPECT_FALSE(tick.lit) << bad;
        }
        EXPECT_EQ(geometry.ticks().size(), 301u);

        RulerSlider::Configuration bounds = rateRuler();
        bounds.upperBound = bad;
        // Only the tick of 0 remains.
        EXPECT_EQ(RulerSlider::Geometry(bounds, std::nullopt).ticks().size(), 1u) << bad;

        RulerSlider::Configuration maximum = rateRuler();
        maximum.maximumValidValue = bad;
        EXPECT_EQ(RulerSlider::selectedValue(maximum, 300), 0.0) << bad;
    }
}

TEST(RulerSlider, PositionsThatAreNotFinite)
{
    EXPECT_FALSE(RulerSlider::selectedValue(rateRuler(), notANumber));
    EXPECT_EQ(RulerSlider::selectedValue(rateRuler(), infinity), 3.0);
    EXPECT_EQ(RulerSlider::selectedValue(rateRuler(), -infinity), 0.25);
}

TEST(RulerSlider, RulerWithoutWidthSelectsNothing)
{
    for (double width : {0.0, -10.0, notANumber}) {
        RulerSlider::Configuration ruler = rateRuler();
        ruler.width = width;
        EXPECT_FALSE(RulerSlider::selectedValue(ruler, 10)) << width;
        EXPECT_FALSE(RulerSlider::selectedValue(ruler, 0)) << width;

        RulerSlider slider(ruler, PlivonTest::themeOf(Plivon::BuiltInTheme::lumon));
        std::vector<double> reported;
        slider.onValueChanged = [&](double value) { reported.push_back(value); };
        slider.resize(slider.sizeHint());
        slider.show();
        // The strip still holds the first ticks; a tap and a drag on them report nothing.
        const QPoint onStrip = (slider.rulerOrigin() + QPointF(2, 20)).toPoint();
        QTest::mouseClick(&slider, Qt::LeftButton, {}, onStrip);
        const QPoint onCursor = (slider.rulerOrigin() + QPointF(RulerSlider::cursorPosition(1.0), 9)).toPoint();
        QTest::mousePress(&slider, Qt::LeftButton, {}, onCursor);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, onCursor);
        EXPECT_TRUE(reported.empty()) << width;
    }
    // An absurd bound lays out no more ticks than fit.
    RulerSlider::Configuration huge = rateRuler();
    huge.upperBound = 1e300;
    EXPECT_LT(RulerSlider::Geometry(huge, std::nullopt).ticks().size(), 400u);
    huge.lowerBound = -1e300;
    EXPECT_LT(RulerSlider::Geometry(huge, std::nullopt).ticks().size(), 400u);
}

class RulerSliderWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider = std::make_unique<RulerSlider>(rateRuler(0.25), PlivonTest::themeOf(Plivon::BuiltInTheme::lumon));
        slider->onValueChanged = [this](double value) { reported.push_back(value); };
        slider->resize(slider->sizeHint());
        slider->show();
    }

    /// A whole widget pixel at ruler coordinates.
    QPoint at(double x, double y) const { return (slider->rulerOrigin() + QPointF(x, y)).toPoint(); }

    std::unique_ptr<RulerSlider> slider;
    std::vector<double> reported;
};

TEST_F(RulerSliderWidget, SizeAndOrigin)
{
    // The ruler (457.5 wide, 42 tall) with its margins; the vertical offset moves it 12 pixels down.
    EXPECT_EQ(slider->sizeHint(), QSize(458 + 24, 66));
    EXPECT_EQ(slider->rulerOrigin(), QPointF(12, 24));
    RulerSlider::Configuration flat = rateRuler();
    flat.verticalOffset = false;
    slider->setConfiguration(flat);
    EXPECT_EQ(slider->rulerOrigin(), QPointF(12, 12));
    EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
}

TEST_F(RulerSliderWidget, TapsReportTheLinearValue)
{
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, at(100, 30));
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, at(1, 9)); // on 0.00
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, at(457, 20));
    EXPECT_EQ(reported, (std::vector<double>{0.66, 0.25, 3.0}));
    // Outside the strip (above the ticks, or right of the last) a tap does nothing; so does a press dragged away.
    reported.clear();
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, at(200, 1));
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, at(459, 20));
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, at(200, 20));
    QTest::mouseMove(slider.get(), at(260, 20));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, at(260, 20));
    // Another button does nothing.
    QTest::mouseClick(slider.get(), Qt::RightButton, {}, at(200, 20));
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(slider->isDragging());
}

TEST_F(RulerSliderWidget, CursorDragReportsEveryChangeAndSetsThePointer)
{
    // The cursor of 0.25 rests on its tick (38.75); pressing it starts a drag at once.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, at(38, 9));
    EXPECT_TRUE(slider->isDragging());
    EXPECT_EQ(slider->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(slider.get(), at(100, 9));
    QTest::mouseMove(slider.get(), at(100, 40)); // off the strip: still dragging
    QTest::mouseMove(slider.get(), at(-30, 9));
    QTest::mouseMove(slider.get(), at(600, 9));
    EXPECT_EQ(reported, (std::vector<double>{0.25, 0.66, 0.66, 0.25, 3.0}));
    // While dragging the cursor follows the tick of the last value.
    EXPECT_EQ(slider->cursorXPosition(), 456.75);
    EXPECT_EQ(slider->geometry().cursorRect()->center().x(), 456.75);
    QTest::mouseMove(slider.get(), at(152, 9));
    EXPECT_EQ(reported.back(), 1.0);
    EXPECT_EQ(slider->geometry().cursorRect()->center().x(), 152.75);
    // The caller shows the reported value; released over the cursor, the open hand remains.
    slider->setConfiguration(rateRuler(1.0));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, at(152, 9));
    EXPECT_FALSE(slider->isDragging());
    EXPECT_TRUE(slider->isHoveringCursor());
    EXPECT_EQ(slider->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(reported.size(), 6u);
}

TEST_F(RulerSliderWidget, DragReleasedOverTheStripLeavesThePointingHand)
{
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, at(38, 9));
    QTest::mouseMove(slider.get(), at(300, 9));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, at(300, 9));
    EXPECT_EQ(reported, (std::vector<double>{0.25, 1.97}));
    // The caller did not move the value: the cursor rests on 0.25 again, away from the pointer.
    EXPECT_FALSE(slider->isHoveringCursor());
    EXPECT_TRUE(slider->isHoveringScale());
    EXPECT_EQ(slider->cursor().shape(), Qt::PointingHandCursor);

    // Released outside both, the arrow.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, at(38, 9));
    QTest::mouseMove(slider.get(), at(300, -10));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, at(300, -10));
    EXPECT_EQ(slider->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RulerSliderWidget, HoverSetsThePointer)
{
    PlivonTest::hoverTo(*slider, slider->rulerOrigin() + QPointF(200, 20));
    EXPECT_TRUE(slider->isHoveringScale());
    EXPECT_FALSE(slider->isHoveringCursor());
    EXPECT_EQ(slider->cursor().shape(), Qt::PointingHandCursor);
    PlivonTest::hoverTo(*slider, slider->rulerOrigin() + QPointF(38.75, 9));
    EXPECT_TRUE(slider->isHoveringCursor());
    EXPECT_EQ(slider->cursor().shape(), Qt::OpenHandCursor);
    PlivonTest::hoverTo(*slider, slider->rulerOrigin() + QPointF(38.75, -8)); // above the strip, out of the cursor
    EXPECT_FALSE(slider->isHoveringCursor());
    EXPECT_FALSE(slider->isHoveringScale());
    EXPECT_EQ(slider->cursor().shape(), Qt::ArrowCursor);
    PlivonTest::hoverTo(*slider, slider->rulerOrigin() + QPointF(200, 20));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(slider.get(), &leave);
    EXPECT_FALSE(slider->isHoveringScale());
    EXPECT_EQ(slider->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RulerSliderWidget, DisabledRulerReactsToNothing)
{
    slider->setConfiguration(rateRuler(1.0, false));
    PlivonTest::hoverTo(*slider, slider->rulerOrigin() + QPointF(200, 20));
    EXPECT_FALSE(slider->isHoveringScale());
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, at(100, 30));
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, at(153, 9));
    QTest::mouseMove(slider.get(), at(300, 9));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, at(300, 9));
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(slider->isDragging());
}

TEST_F(RulerSliderWidget, WheelTurnsPassToTheParent)
{
    EXPECT_FALSE(PlivonTest::sendWheel(*slider, slider->rulerOrigin() + QPointF(39, 9)));
    EXPECT_FALSE(PlivonTest::sendWheel(*slider, slider->rulerOrigin() + QPointF(200, 20), -120));
    EXPECT_TRUE(reported.empty());
}

TEST(RulerSliderRendering, TicksCursorAndDimmingAtBothRatios)
{
    const Plivon::Theme theme = PlivonTest::themeOf(Plivon::BuiltInTheme::lumon);
    RulerSlider slider(rateRuler(1.0), theme);
    slider.resize(slider.sizeHint());
    for (double ratio : {1.0, 2.0}) {
        const QImage image = PlivonTest::renderWidget(slider, ratio);
        PlivonTest::saveArtifact(image, ratio == 1 ? "ruler@1x" : "ruler@2x");
        const QPointF origin = slider.rulerOrigin();
        // The lit tick of 0.50 (1.5 wide) is grey; the dim tick of 2.50 is faint; the cursor is the accent colour.
        const QColor lit = PlivonTest::pixelAt(image, origin + QPointF(RulerSlider::cursorPosition(0.5), 9));
        const QColor dim = PlivonTest::pixelAt(image, origin + QPointF(RulerSlider::cursorPosition(2.5), 9));
        EXPECT_GT(lit.alpha(), 200) << ratio;
        EXPECT_LT(dim.alpha(), 120) << ratio;
        EXPECT_GT(dim.alpha(), 20) << ratio;
        const QColor cursor = PlivonTest::pixelAt(image, origin + QPointF(152.75, 2));
        const QColor accent = theme.accentColor.toQColor();
        EXPECT_NEAR(cursor.red(), accent.red(), 40) << ratio;
        EXPECT_NEAR(cursor.green(), accent.green(), 40) << ratio;
        EXPECT_NEAR(cursor.blue(), accent.blue(), 40) << ratio;
        // Above the short ticks nothing is drawn.
        EXPECT_EQ(PlivonTest::pixelAt(image, origin + QPointF(300, 1)).alpha(), 0);
    }
}

} // namespace
