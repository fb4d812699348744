// The instruments of the player window as pixels at ratio 1 and 2: LEDs lit, dark and glowing, the divider line and
// the even-row band.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

#include "Plivon/Controls/DividerLine.h"
#include "Plivon/Controls/EvenRowViewModifier.h"
#include "Plivon/Controls/LEDView.h"
#include "Plivon/Controls/LevelIndicatorView.h"
#include "Plivon/Controls/ProgressBarView.h"
#include "Plivon/Controls/RecordWidget.h"
#include "tests/support/app/AppTestSupport.h"

using namespace Plivon;
using PlivonTest::pixelAt;

namespace {

template <typename Record>
QImage render(const Record& record, QSize size, qreal ratio)
{
    RecordWidget<Record> widget(record);
    widget.resize(size);
    return PlivonTest::renderWidget(widget, ratio);
}

// The colour `over` laid over `under` (both straight, 0…255), as premultiplied blending gives it.
QColor over(const QColor& top, double topOpacity, const QColor& under)
{
    const double a = top.alphaF() * topOpacity;
    const double alpha = a + under.alphaF() * (1 - a);
    const auto channel = [&](double t, double u) { return (t * a + u * under.alphaF() * (1 - a)) / alpha; };
    return QColor::fromRgbF(static_cast<float>(channel(top.redF(), under.redF())),
                            static_cast<float>(channel(top.greenF(), under.greenF())),
                            static_cast<float>(channel(top.blueF(), under.blueF())), static_cast<float>(alpha));
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance, const char* what)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << what;
}

TEST(LEDView, LitDarkAndGlowing)
{
    const Color amber = Color::LED::amber;
    const QSize size(48, 48);
    const QPointF centre(24, 24);
    const QPointF beside(24 + 4 + 4, 24); // 4 points beyond the socket's edge
    for (qreal ratio : {1.0, 2.0}) {
        const QImage glowing = render(LEDView{8, amber, true, true}, size, ratio);
        const QImage litPlain = render(LEDView{8, amber, false, true}, size, ratio);
        const QImage darkGlow = render(LEDView{8, amber, true, false}, size, ratio);
        const QImage socketOnly = render(LEDView{8, Color::clear, false, true}, size, ratio);

        // A lit lamp shows its colour at full opacity at its centre, barely darkened there by the inner shadow that
        // darkens its rim (a little more at ratio 1, where the rim's antialiasing takes a larger share of the lamp).
        for (const QImage* lit : {&litPlain, &glowing}) {
            const QColor lamp = pixelAt(*lit, centre);
            EXPECT_EQ(lamp.alpha(), 255);
            EXPECT_GE(lamp.red(), 240);
            EXPECT_NEAR(lamp.greenF() / lamp.redF(), 170.0 / 255.0, 0.01);
            EXPECT_EQ(lamp.blue(), 0);
            EXPECT_LT(pixelAt(*lit, centre + QPointF(2.75, 0)).red(), lamp.red() - 40);
        }
        // Only a lit, glowing lamp glows, in its own colour.
        const QColor glow = pixelAt(glowing, beside);
        EXPECT_GT(glow.alpha(), 8);
        EXPECT_EQ(glow.red(), 255);
        EXPECT_NEAR(glow.green(), 170, 8);
        EXPECT_GT(pixelAt(glowing, beside - QPointF(2, 0)).alpha(), glow.alpha());
        EXPECT_EQ(pixelAt(litPlain, beside).alpha(), 0);
        EXPECT_EQ(pixelAt(darkGlow, beside).alpha(), 0);
        // A dark lamp is its colour at opacity 0.15 over the socket.
        const QColor socket = pixelAt(socketOnly, centre);
        EXPECT_NEAR(socket.alphaF(), 0.71, 0.01);
        EXPECT_LT(socket.red(), 100);
        expectNear(pixelAt(darkGlow, centre), over(pixelAt(litPlain, centre), 0.15, socket), 3, "dark lamp");
        // The lamp is 2 points smaller than the socket: its rim shows the socket alone.
        const QPointF rim(24, 24 - 3.75);
        EXPECT_EQ(pixelAt(litPlain, rim), pixelAt(socketOnly, rim));
    }
}

TEST(LEDView, SocketGradientRunsFromDarkToLightGrey)
{
    const QImage socket = render(LEDView{20, Color::clear, false, false}, QSize(20, 20), 2.0);
    const QColor top = pixelAt(socket, {10, 1});
    const QColor bottom = pixelAt(socket, {10, 19});
    EXPECT_LT(top.red(), bottom.red());
    EXPECT_EQ(top.red(), top.green());
    // Black mixed toward white by 0.05 in OKLab at the top (about 3 of 255), by 0.55 at the bottom (about 98).
    EXPECT_LT(top.red(), 20);
    EXPECT_GT(bottom.red(), 80);
}

TEST(LEDView, KeepsItsSizeWhenItGoesOnAndReservesRoomOnlyForAGlow)
{
    EXPECT_EQ((LEDView{8, Color::white, true, false}.sizeHint()), (LEDView{8, Color::white, true, true}.sizeHint()));
    EXPECT_EQ((LEDView{8, Color::white, false, true}.sizeHint()), QSizeF(8, 8));
    EXPECT_GT((LEDView{8, Color::white, true, true}.sizeHint().width()), 8 + 2 * 12);
    EXPECT_EQ((LEDView{std::nan(""), Color::white, true, true}.sizeHint()), QSizeF(0, 0));
}

TEST(DividerLine, FullWidthAndCentredAtItsHeight)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage thin = render(DividerLine{Color::white, DividerLine::Weight::thin, 0.5, 1.0}, QSize(40, 9), ratio);
        // Rows 4…5 hold the line; at ratio 2 two device rows, at ratio 1 one.
        EXPECT_EQ(pixelAt(thin, {20, 4.5}), QColor(255, 255, 255));
        EXPECT_EQ(pixelAt(thin, {20, 3.5}).alpha(), 0);
        EXPECT_EQ(pixelAt(thin, {20, 5.5}).alpha(), 0);
        // It reaches both ends; the rounded corners leave the very corner pixel partly covered.
        EXPECT_GT(pixelAt(thin, {0.5, 4.5}).alpha(), 100);
        EXPECT_GT(pixelAt(thin, {39.5, 4.5}).alpha(), 100);
    }
    const QImage regular =
        render(DividerLine{Color::LED::red, DividerLine::Weight::regular, 0.75, 1.5}, QSize(40, 9), 2.0);
    // 1.5 points centred in 9 run from 3.75 to 5.25: at ratio 2 two full device rows and a half-covered one on
    // either side.
    EXPECT_EQ(pixelAt(regular, {20, 3.4}).alpha(), 0);
    EXPECT_NEAR(pixelAt(regular, {20, 3.6}).alpha(), 128, 2);
    EXPECT_EQ(pixelAt(regular, {20, 4.0}), Color::LED::red.toQColor());
    EXPECT_EQ(pixelAt(regular, {20, 4.6}), Color::LED::red.toQColor());
    EXPECT_NEAR(pixelAt(regular, {20, 5.2}).alpha(), 128, 2);
    EXPECT_EQ(pixelAt(regular, {20, 5.6}).alpha(), 0);
    EXPECT_EQ((DividerLine{}.sizeHint()), QSizeF(0, 1));
}

TEST(EvenRowViewModifier, BandFromTopToBottomOnlyBehindEvenRows)
{
    for (qreal ratio : {1.0, 2.0}) {
        QImage image(QSize(30, 20) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            EvenRowViewModifier{false}.paint(painter, QRectF(0, 0, 30, 10));
            EvenRowViewModifier{true}.paint(painter, QRectF(0, 10, 30, 10));
        }
        EXPECT_EQ(pixelAt(image, {15, 5}).alpha(), 0);
        const QColor top = pixelAt(image, {15, 10});
        const QColor bottom = pixelAt(image, {15, 19.9});
        EXPECT_EQ(top.red(), 255);
        EXPECT_NEAR(top.alphaF(), 0.08, 0.006);
        EXPECT_NEAR(bottom.alphaF(), 0.025, 0.006);
    }
}

// ---- Level meter ----

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

LevelIndicatorView meter(double level, int steps = 20, bool inverted = false)
{
    return LevelIndicatorView{8, steps, 3, inverted, ColorMap({Color::LED::green}), false, false, level, Color::white.withOpacity(0.21)};
}

// Which cells of a rendered meter are lit, read from the pixels at their centres.
std::vector<bool> litCells(const LevelIndicatorView& view, qreal ratio)
{
    const QSizeF frame = view.frameSize();
    const QImage image = render(view, QSize(static_cast<int>(std::ceil(frame.width())) + 4, 12), ratio);
    std::vector<bool> lit;
    for (int i = 0; i < view.steps; ++i) {
        const QColor centre = pixelAt(image, {2.0 + i * 11 + 4, 6});
        // A dark lamp at 0.15 over the socket at 0.71 is about three quarters opaque; a lit one fully.
        EXPECT_GE(centre.alpha(), 185);
        lit.push_back(centre.green() > 200);
    }
    return lit;
}

std::vector<bool> firstLit(int count, int steps = 20)
{
    std::vector<bool> cells(static_cast<size_t>(steps), false);
    for (int i = 0; i < count; ++i) {
        cells[static_cast<size_t>(i)] = true;
    }
    return cells;
}

TEST(LevelIndicatorView, LightsTheCellsTheLevelReaches)
{
    struct Case {
        double level;
        int lit;
    };
    // 0.96 × 20 = 19.2 lights 19; a level that is not a number lights nothing; beyond the range is clamped.
    const Case cases[] = {{0, 0}, {0.049, 0}, {0.05, 1}, {0.5, 10}, {0.96, 19}, {1, 20}, {nan, 0}, {-0.3, 0}, {1.7, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(meter(c.level).litCount(), c.lit) << c.level;
        for (qreal ratio : {1.0, 2.0}) {
            EXPECT_EQ(litCells(meter(c.level), ratio), firstLit(c.lit)) << "level " << c.level << " ratio " << ratio;
        }
    }
}

TEST(LevelIndicatorView, InvertedMeterLightsFromTheTrailingEnd)
{
    std::vector<bool> expected(20, false);
    for (int i = 15; i < 20; ++i) {
        expected[static_cast<size_t>(i)] = true;
    }
    EXPECT_EQ(litCells(meter(0.25, 20, true), 2.0), expected);
}

TEST(LevelIndicatorView, MetersOfFewerThanTwoStepsLightNothing)
{
    EXPECT_EQ(meter(1.0, 1).litCount(), 0);
    EXPECT_EQ(litCells(meter(1.0, 1), 2.0), std::vector<bool>{false});
    EXPECT_EQ(meter(1.0, 0).litCount(), 0);
    EXPECT_EQ(meter(1.0, -5).litCount(), 0);
    EXPECT_EQ(meter(1.0, -5).frameSize(), QSizeF(0, 8));
    // The brightness meter: three steps at 1, 0.67 and 0.34 light three, two and one lamp.
    EXPECT_EQ(meter(1.0, 3).litCount(), 3);
    EXPECT_EQ(meter(0.67, 3).litCount(), 2);
    EXPECT_EQ(meter(0.34, 3).litCount(), 1);
}

TEST(LevelIndicatorView, FrameAndColours)
{
    EXPECT_EQ(meter(0).frameSize(), QSizeF(217, 8));
    LevelIndicatorView spectrum = meter(0.5);
    spectrum.colorMap = ColorTable::vintageAudioLoudness();
    spectrum.showSpectrum = true;
    // Each lamp takes the ramp at its own position, the lowest its start and the highest its end, lit or not.
    EXPECT_EQ(spectrum.cell(0).color, Color::LED::green);
    EXPECT_EQ(spectrum.cell(19).color, Color::LED::red);
    EXPECT_TRUE(spectrum.cell(9).on);
    EXPECT_FALSE(spectrum.cell(10).on);
    spectrum.inverted = true;
    EXPECT_EQ(spectrum.cell(0).color, Color::LED::red);
    // Without the spectrum every lamp, lit or dark, takes the colour at the level.
    LevelIndicatorView single = meter(0.9);
    single.colorMap = ColorTable::vintageAudioLoudness();
    EXPECT_EQ(single.cell(0).color, single.colorMap.colorAt(0.9));
    EXPECT_EQ(single.cell(19).color, single.colorMap.colorAt(0.9));
    EXPECT_EQ(meter(nan).cell(3).color, Color::LED::green);
}

// ---- Progress bar ----

ProgressBarView bar(double level, ProgressBarView::ColorMode mode = ProgressBarView::ColorMode::plain, bool glow = false)
{
    return ProgressBarView{152, 8, 150, false, ColorMap({Color::LED::red}), mode, glow, level};
}

bool isFill(const QColor& pixel)
{
    return pixel.red() > 150 && pixel.green() < 80;
}

TEST(ProgressBarView, FillsFromTheLeadingEndAsLensCircleAndPill)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage track = render(bar(0), QSize(152, 8), ratio);
        // At 0 only the track shows: a dark grey, and the same for a level that is not a number.
        EXPECT_FALSE(isFill(pixelAt(track, {4, 4})));
        EXPECT_EQ(render(bar(nan), QSize(152, 8), ratio), track);
        EXPECT_EQ(render(bar(-1), QSize(152, 8), ratio), track);
        // 6 / 150 = 0.04 is a full circle of diameter 6 from x 1 to 7.
        const QImage circle = render(bar(0.04), QSize(152, 8), ratio);
        EXPECT_TRUE(isFill(pixelAt(circle, {4, 4})));
        EXPECT_TRUE(isFill(pixelAt(circle, {2.6, 4})));
        EXPECT_FALSE(isFill(pixelAt(circle, {7.6, 4})));
        EXPECT_FALSE(isFill(pixelAt(circle, {1.4, 1.4})));
        // 0.02 is a lens 3 points long.
        const QImage lens = render(bar(0.02), QSize(152, 8), ratio);
        EXPECT_TRUE(isFill(pixelAt(lens, {2.5, 4})));
        EXPECT_FALSE(isFill(pixelAt(lens, {4.6, 4})));
        EXPECT_FALSE(isFill(pixelAt(lens, {2.5, 1.6})));
        // 0.5 runs to 1 + 75 points, 1 to the far end less one point.
        const QImage half = render(bar(0.5), QSize(152, 8), ratio);
        EXPECT_TRUE(isFill(pixelAt(half, {70, 4})));
        EXPECT_FALSE(isFill(pixelAt(half, {77.5, 4})));
        EXPECT_FALSE(isFill(pixelAt(half, {40, 0.5})));
        const QImage full = render(bar(1), QSize(152, 8), ratio);
        EXPECT_TRUE(isFill(pixelAt(full, {148, 4})));
        EXPECT_FALSE(isFill(pixelAt(full, {151.6, 4})));
        EXPECT_EQ(render(bar(3), QSize(152, 8), ratio), full);
    }
}

TEST(ProgressBarView, FillShapeGeometry)
{
    EXPECT_TRUE(bar(0).fillShape().isEmpty());
    EXPECT_EQ(bar(0.04).fillShape().boundingRect(), QRectF(1, 1, 6, 6));
    const QRectF lens = bar(0.02).fillShape().boundingRect();
    EXPECT_NEAR(lens.left(), 1, 1e-9);
    EXPECT_NEAR(lens.width(), 3, 1e-9);
    EXPECT_LT(lens.height(), 6);
    EXPECT_EQ(bar(0.5).fillShape().boundingRect(), QRectF(1, 1, 75, 6));
    ProgressBarView inverted = bar(0.5);
    inverted.inverted = true;
    EXPECT_EQ(inverted.fillShape().boundingRect(), QRectF(76, 1, 75, 6));
}

TEST(ProgressBarView, GradientRunsThroughTheRampUpToTheLevel)
{
    ProgressBarView gradient = bar(0.5, ProgressBarView::ColorMode::gradient);
    gradient.colorMap = ColorMap::viridis();
    const std::vector<Color> half = gradient.gradientColors();
    ASSERT_EQ(half.size(), 76u);
    EXPECT_EQ(half.front(), gradient.colorMap.colorAt(0));
    EXPECT_EQ(half.back(), gradient.colorMap.colorAt(75.0 / 150));
    gradient.level = 1;
    EXPECT_EQ(gradient.gradientColors().size(), 151u);
    gradient.level = nan;
    EXPECT_EQ(gradient.gradientColors().size(), 1u);
    // The drawn fill runs from the ramp's start at its leading end toward the level's colour.
    gradient.level = 1;
    const QImage image = render(gradient, QSize(152, 8), 2.0);
    const QColor start = pixelAt(image, {3, 4});
    const QColor end = pixelAt(image, {148, 4});
    EXPECT_GT(start.blue(), start.green()); // viridis begins in violet
    EXPECT_GT(end.green(), end.blue());     // and ends in yellow
}

TEST(ProgressBarView, GlowingBarsGlowInTheirColours)
{
    for (qreal ratio : {1.0, 2.0}) {
        const ProgressBarView plain = bar(0.5, ProgressBarView::ColorMode::plain, true);
        const double margin = plain.glowMargin();
        const QSize size(static_cast<int>(std::ceil(152 + 2 * margin)), static_cast<int>(std::ceil(8 + 2 * margin)));
        const QImage glowing = render(plain, size, ratio);
        const QPointF origin((size.width() - 152) / 2.0, (size.height() - 8) / 2.0);
        const QColor above = pixelAt(glowing, origin + QPointF(40, -3));
        EXPECT_GT(above.alpha(), 20);
        EXPECT_GT(above.red(), 200);
        // No glow beyond the fill's end... only what spreads from it.
        EXPECT_LT(pixelAt(glowing, origin + QPointF(140, -3)).alpha(), above.alpha() / 4);
        const QImage dark = render(bar(0.5), size, ratio);
        EXPECT_EQ(pixelAt(dark, origin + QPointF(40, -3)).alpha(), 0);

        ProgressBarView gradient = bar(1, ProgressBarView::ColorMode::gradient, true);
        gradient.colorMap = ColorMap({Color::LED::blue, Color::LED::yellow});
        const QImage spread = render(gradient, size, ratio);
        const QColor nearStart = pixelAt(spread, origin + QPointF(8, -3));
        const QColor nearEnd = pixelAt(spread, origin + QPointF(144, -3));
        EXPECT_GT(nearStart.alpha(), 20);
        EXPECT_GT(nearStart.blue(), nearStart.red());
        EXPECT_GT(nearEnd.red(), nearEnd.blue());
    }
}

} // namespace
