// The display's dot mask and lit dot-matrix text at ratio 1 and 2: the grid, the mask's period and frame, lit and
// blinking text with and without the theme's dot-matrix effect.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

#include "Plivon/Display/DotMatrixMaskViewModifier.h"
#include "Plivon/Display/DotMatrixViewModifier.h"
#include "Plivon/Themes/BuiltInTheme.h"

using namespace Plivon;

namespace {

QImage filled(QSize logicalSize, qreal ratio, const QRectF& rect, QColor color = Qt::white)
{
    QImage image(logicalSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(rect, color);
    return image;
}

TEST(DotMatrixMask, SnapsSizesDownToTheDotGrid)
{
    EXPECT_EQ(snapToDotPitch({301.2, 100.9}), QSizeF(300.0, 100.5));
    EXPECT_EQ(snapToDotPitch({1.5, 1.49}), QSizeF(1.5, 0.0));
    EXPECT_EQ(snapToDotPitch({3.0, 4.4}), QSizeF(3.0, 3.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A size that is not a number (or negative) has no dots rather than an undefined conversion.
    EXPECT_EQ(snapToDotPitch({nan, infinity}), QSizeF(0, 0));
    EXPECT_EQ(snapToDotPitch({-infinity, -4.0}), QSizeF(0, 0));
    EXPECT_EQ(snapToDotPitch({3e300, 1e20}).width(), 3e300);
    EXPECT_EQ(DotMatrixMaskViewModifier::frame(QRectF(10, 20, 301.2, 100.9)), QRectF(10.6, 20.2, 300.0, 100.5));
}

TEST(DotMatrixMask, TileIsOneDotAtRatioTwoAndTwoByTwoAtRatioOne)
{
    const QImage two = DotMatrixMaskViewModifier::maskTile(2);
    ASSERT_EQ(two.size(), QSize(3, 3));
    EXPECT_EQ(two.devicePixelRatio(), 2);
    // A 1-point dot is two device pixels, the half-point gap one.
    const int expectedTwo[3][3] = {{255, 255, 0}, {255, 255, 0}, {0, 0, 0}};
    const QImage one = DotMatrixMaskViewModifier::maskTile(1);
    ASSERT_EQ(one.size(), QSize(3, 3));
    // Two dots in three pixels: the middle and last pixel each hold half a dot along each axis.
    const int expectedOne[3][3] = {{255, 128, 128}, {128, 64, 64}, {128, 64, 64}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(qAlpha(two.pixel(x, y)), expectedTwo[y][x]) << x << "," << y;
            EXPECT_EQ(qAlpha(one.pixel(x, y)), expectedOne[y][x]) << x << "," << y;
        }
    }
    // Other ratios repeat after as many dots as fill whole pixels: 1.5 points at ratio 1.5 are 2.25 pixels, so four
    // dots take nine.
    EXPECT_EQ(DotMatrixMaskViewModifier::maskTile(1.5).size(), QSize(9, 9));
}

TEST(DotMatrixMask, CutsContentIntoDotsWithThePeriodOfTheGrid)
{
    for (qreal ratio : {1.0, 2.0}) {
        // The view's area is on the grid but not at the image's corner: the tiles start at the frame's corner.
        const QRectF area(3, 3, 30, 15);
        QImage image = filled({40, 20}, ratio, QRectF(0, 0, 40, 20));
        DotMatrixMaskViewModifier mask;
        mask.apply(image, area);
        EXPECT_EQ(mask.maskSize, QSizeF(30, 15));
        const QImage tile = DotMatrixMaskViewModifier::maskTile(ratio);
        const QRect device(static_cast<int>(area.left() * ratio), static_cast<int>(area.top() * ratio),
                           static_cast<int>(area.width() * ratio), static_cast<int>(area.height() * ratio));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int expected = device.contains(x, y)
                                         ? qAlpha(tile.pixel((x - device.left()) % tile.width(), (y - device.top()) % tile.height()))
                                         : 0;
                ASSERT_EQ(qAlpha(image.pixel(x, y)), expected) << "ratio " << ratio << " at " << x << "," << y;
            }
        }
        // The pattern repeats every 3 device pixels: 1.5 points (one dot) at ratio 2, 3 points (two dots) at ratio 1.
        const int period = 3;
        EXPECT_EQ(qAlpha(image.pixel(device.left(), device.top())), 255);
        EXPECT_EQ(image.pixel(device.left() + period, device.top()), image.pixel(device.left(), device.top()));
        EXPECT_EQ(image.pixel(device.left() + 4 * period, device.top() + 2 * period), image.pixel(device.left(), device.top()));
    }
}

TEST(DotMatrixMask, CutsAwayWhatLiesOutsideTheSnappedFrame)
{
    QImage image = filled({40, 20}, 2, QRectF(0, 0, 40, 20));
    // 31 × 16 points snap to 30 × 15: half a point is cut on each side.
    DotMatrixMaskViewModifier().apply(image, QRectF(2, 2, 31, 16));
    EXPECT_EQ(qAlpha(image.pixel(4, 10)), 0);  // x 2…2.5 cut
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255); // the first dot at 2.5, 2.5
    EXPECT_EQ(qAlpha(image.pixel(65, 10)), 0); // beyond 32.5
}

// A block of "text": two glyph-like bars, in some colour of its own that the modifier replaces.
QImage textBlock(qreal ratio, const QRectF& area)
{
    QImage image = filled({80, 40}, ratio, QRectF(area.left() + 3, area.top() + 3, 12, 6), QColor(0, 0, 255));
    QPainter(&image).fillRect(QRectF(area.left() + 18, area.top() + 3, 6, 6), QColor(0, 255, 0));
    return image;
}

TEST(DotMatrixViewModifier, LitTextIsDottedInTheThemeColourAndGlows)
{
    const Theme theme = BuiltInTheme(BuiltInTheme::amber).theme();
    ASSERT_TRUE(theme.dotMatrixEffect);
    const QRectF area(25, 10, 30, 15);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage result = DotMatrixViewModifier{theme, true, {}}.apply(textBlock(ratio, area), area);
        const QRgb lit = theme.dotMatrixText.symbol.toQColor().rgba();
        // The first pixel of a dot inside the glyph is the lit colour itself; two device pixels on, inside the same
        // glyph, the tile's partly covered or empty column only shows part of it, over glow and the unlit field.
        const int dotX = static_cast<int>((area.left() + 3) * ratio);
        const int dotY = static_cast<int>((area.top() + 3) * ratio);
        EXPECT_EQ(result.pixel(dotX, dotY), lit);
        EXPECT_NE(result.pixel(dotX + 2, dotY), lit);
        // The glow reaches outside the area, where there are no unlit dots.
        const QColor glow = result.pixelColor(QPointF((area.left() + 9) * ratio, (area.top() - 1.5) * ratio).toPoint());
        EXPECT_GT(glow.alpha(), 0);
        EXPECT_NEAR(glow.red(), qRed(lit), 3);
    }
}

TEST(DotMatrixViewModifier, BlinkingOffLeavesOnlyTheUnlitDots)
{
    const Theme theme = BuiltInTheme(BuiltInTheme::amber).theme();
    const QRectF area(25, 10, 30, 15);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage off = DotMatrixViewModifier{theme, false, {}}.apply(textBlock(ratio, area), area);
        const QImage empty = DotMatrixViewModifier{theme, false, {}}.apply(filled({80, 40}, ratio, {}), area);
        // No lit dot and no glow: the same as for no text at all.
        EXPECT_EQ(off, empty);
        // The unlit field: the theme colour at the off opacity, in dots, only inside the area.
        const QImage tile = DotMatrixMaskViewModifier::maskTile(ratio);
        const QPoint corner = (area.topLeft() * ratio).toPoint();
        const QColor dot = off.pixelColor(corner);
        ASSERT_EQ(qAlpha(tile.pixel(0, 0)), 255);
        EXPECT_NEAR(dot.alphaF(), theme.offSymbolsOpacity, 0.01);
        EXPECT_NEAR(dot.red(), 255, 20);
        // A gap pixel of the tile is a gap of the field.
        for (int x = 0; x < tile.width(); ++x) {
            EXPECT_NEAR(off.pixelColor(corner + QPoint(x, 0)).alphaF(),
                        theme.offSymbolsOpacity * qAlpha(tile.pixel(x, 0)) / 255.0, 0.01);
        }
        EXPECT_EQ(qAlpha(off.pixel(corner - QPoint(2, 2))), 0);
    }
}

TEST(DotMatrixViewModifier, WithoutTheEffectGlyphsAreSolidOverASolidField)
{
    Theme theme = BuiltInTheme(BuiltInTheme::radiumDial).theme();
    ASSERT_FALSE(theme.dotMatrixEffect);
    const QRectF area(25, 10, 30, 15);
    const QImage result = DotMatrixViewModifier{theme, true, {}}.apply(textBlock(2, area), area);
    const QRgb lit = theme.dotMatrixText.symbol.toQColor().rgba();
    // Every pixel of the glyph is lit, where the dots' gaps would be too.
    for (double dx : {3.25, 3.75, 4.25, 10.75}) {
        EXPECT_EQ(result.pixel(QPointF((area.left() + dx) * 2, (area.top() + 5) * 2).toPoint()), lit) << dx;
    }
    // The unlit field is solid: neighbouring pixels far from the glyphs and their glow are alike.
    const QImage off = DotMatrixViewModifier{theme, false, {}}.apply(textBlock(2, area), area);
    const QPoint field = (QPointF(area.left() + 25, area.top() + 12) * 2).toPoint();
    EXPECT_EQ(off.pixel(field), off.pixel(field + QPoint(1, 0)));
    EXPECT_EQ(off.pixel(field), off.pixel(field + QPoint(0, 1)));
    EXPECT_NEAR(off.pixelColor(field).alphaF(), theme.offSymbolsOpacity, 0.01);
}

} // namespace
