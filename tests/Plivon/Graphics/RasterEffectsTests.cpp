// The raster effects, checked by invariants of their results: a blur against an exact Gaussian, shadows that leave
// their content alone and stack in order, masks and thresholds pixel by pixel, at pixel ratio 1 and 2.

#include <gtest/gtest.h>

#include <QPainter>

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "Plivon/Graphics/RasterEffects.h"

using namespace Plivon;
using RasterEffects::Shadow;

namespace {

QImage transparentImage(QSize logicalSize, qreal ratio)
{
    QImage image(logicalSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A transparent image with an opaque rectangle (logical points) in `color`.
QImage imageWithRect(QSize logicalSize, qreal ratio, const QRectF& rect, QColor color = Qt::white)
{
    QImage image = transparentImage(logicalSize, ratio);
    QPainter painter(&image);
    painter.fillRect(rect, color);
    return image;
}

// The share of a Gaussian of `sigma` on one side of an edge, `distance` into it.
double edgeShare(double distance, double sigma)
{
    return 0.5 * (1.0 + std::erf(distance / (sigma * std::sqrt(2.0))));
}

double alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) / 255.0;
}

// The alpha of an opaque device-pixel rectangle convolved with a Gaussian of `sigma` device pixels, at the centre of
// pixel (x, y): the product of two differences of error functions.
double gaussianOfRect(const QRect& rect, double sigma, int x, int y)
{
    const auto axis = [sigma](double from, double to, double at) {
        const double scale = 1.0 / (sigma * std::sqrt(2.0));
        return 0.5 * (std::erf((to - at) * scale) - std::erf((from - at) * scale));
    };
    return axis(rect.left(), rect.right() + 1.0, x + 0.5) * axis(rect.top(), rect.bottom() + 1.0, y + 0.5);
}

struct BlurCase {
    double radius; // points
    qreal ratio;
};

class GaussianLikeBlur : public ::testing::TestWithParam<BlurCase> {};

// The shadow of a square, compared with the square blurred by the exact Gaussian the radius stands for, over the
// whole image: shrinking wide blurs and the three box passes stay within a few percent of it everywhere.
TEST_P(GaussianLikeBlur, ShadowOfASquareFollowsTheGaussianOfItsRadius)
{
    const BlurCase c = GetParam();
    const double sigma = RasterEffects::sigmaForRadius(c.radius) * c.ratio;
    const double margin = std::ceil(RasterEffects::reach(Shadow{Qt::black, c.radius, 1.0, {}})) + 2;
    const QSize size(static_cast<int>(2 * margin + 12), static_cast<int>(2 * margin + 12));
    const QRectF square(margin, margin, 12, 12);
    const QImage content = imageWithRect(size, c.ratio, square);
    // The shadow alone: the content is cleared again from the result through a second, content-free image.
    const QImage shadowed = RasterEffects::withDropShadow(content, Shadow{Qt::black, c.radius, 1.0, {}});
    ASSERT_EQ(shadowed.size(), content.size());
    EXPECT_EQ(shadowed.devicePixelRatio(), c.ratio);
    const QRect deviceSquare(static_cast<int>(margin * c.ratio), static_cast<int>(margin * c.ratio),
                             static_cast<int>(12 * c.ratio), static_cast<int>(12 * c.ratio));
    double worst = 0.0;
    for (int y = 0; y < shadowed.height(); ++y) {
        for (int x = 0; x < shadowed.width(); ++x) {
            if (deviceSquare.contains(x, y)) {
                EXPECT_EQ(shadowed.pixel(x, y), content.pixel(x, y));
                continue;
            }
            worst = std::max(worst, std::abs(alphaAt(shadowed, x, y) - gaussianOfRect(deviceSquare, sigma, x, y)));
        }
    }
    EXPECT_LT(worst, 0.025) << "radius " << c.radius << " ratio " << c.ratio;
    // Three standard deviations plus a pixel away nothing is left.
    EXPECT_EQ(qAlpha(shadowed.pixel(0, 0)), 0);
}

INSTANTIATE_TEST_SUITE_P(Radii, GaussianLikeBlur,
                         ::testing::Values(BlurCase{1, 1}, BlurCase{1, 2}, BlurCase{2, 2}, BlurCase{4, 1}, BlurCase{4, 2},
                                           BlurCase{6, 2}, BlurCase{8, 2}, BlurCase{12, 1}, BlurCase{18, 2},
                                           BlurCase{36, 2}, BlurCase{64, 1}));

TEST(RasterEffects, BlurKeepsSizeRatioAndMassAndSpreadsColour)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage content = imageWithRect({60, 60}, ratio, QRectF(20, 20, 20, 20), QColor(255, 0, 0));
        const QImage result = RasterEffects::blurred(content, 8);
        ASSERT_EQ(result.size(), content.size());
        EXPECT_EQ(result.devicePixelRatio(), ratio);
        EXPECT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
        double before = 0;
        double after = 0;
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                before += qAlpha(content.pixel(x, y));
                after += qAlpha(result.pixel(x, y));
                const QRgb pixel = result.pixel(x, y);
                EXPECT_EQ(qGreen(pixel), 0);
                EXPECT_EQ(qBlue(pixel), 0);
                EXPECT_LE(qRed(pixel), qAlpha(pixel));
            }
        }
        // Nothing reaches the image's edge, so the blur neither gains nor loses coverage.
        EXPECT_NEAR(after / before, 1.0, 0.01) << ratio;
        // The centre of the square, two and a half standard deviations from its edges, stays nearly opaque red; its
        // corner is about a quarter covered.
        const QColor centre = result.pixelColor(QPoint(30, 30) * ratio);
        const double middle = 2 * edgeShare(10, 4.0) - 1;
        EXPECT_NEAR(centre.alphaF(), middle * middle, 0.01);
        EXPECT_EQ(centre.red(), 255);
        const double corner = edgeShare(0.5 / ratio, 4.0);
        EXPECT_NEAR(alphaAt(result, static_cast<int>(20 * ratio), static_cast<int>(20 * ratio)), corner * corner, 0.02);
    }
}

TEST(RasterEffects, ZeroRadiusBlurAndInvisibleShadowsChangeNoPixel)
{
    const QImage content = imageWithRect({30, 20}, 2, QRectF(5, 5, 10, 4), QColor(10, 200, 30));
    EXPECT_EQ(RasterEffects::blurred(content, 0), content);
    const std::array<Shadow, 4> invisible = {Shadow{Qt::red, 8, 0, {}}, Shadow{QColor(0, 0, 0, 0), 8, 1, {}},
                                             Shadow{Qt::red, 8, std::numeric_limits<double>::quiet_NaN(), {}},
                                             Shadow{QColor(), 8, 1, {}}};
    for (const Shadow& shadow : invisible) {
        EXPECT_FALSE(shadow.isVisible());
        EXPECT_EQ(RasterEffects::reach(shadow), 0.0);
    }
    EXPECT_EQ(RasterEffects::withShadowsUnder(content, invisible), content);
}

TEST(RasterEffects, DropShadowLiesUnderTheContentMovedByItsOffset)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QColor blue(0, 0, 255);
        const QImage content = imageWithRect({40, 40}, ratio, QRectF(10, 10, 10, 10), blue);
        const QImage result =
            RasterEffects::withDropShadow(content, Shadow{QColor(0, 0, 0), 2, 0.67, QPointF(1.5, 1.5)});
        // The content is untouched where it is opaque.
        EXPECT_EQ(result.pixelColor(QPoint(12, 12) * ratio), blue);
        // The shadow's centre of mass sits at the square's centre moved by the offset.
        double mass = 0, sumX = 0, sumY = 0;
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const double a = alphaAt(result, x, y) - alphaAt(content, x, y);
                mass += a;
                sumX += a * (x + 0.5);
                sumY += a * (y + 0.5);
            }
        }
        // Only the part not hidden by the square counts, which pulls the centre of mass away from the square.
        EXPECT_GT(sumX / mass / ratio, 15.0 + 1.0);
        EXPECT_GT(sumY / mass / ratio, 15.0 + 1.0);
        // Black at 0.67 below the square, where the moved square's lower edge (at 21.5) is one standard deviation
        // (1 point) away from the pixel's centre or less.
        const int x = static_cast<int>(15 * ratio);
        const int y = static_cast<int>(20 * ratio);
        const double distance = 21.5 - (y + 0.5) / ratio;
        const QColor under = result.pixelColor(x, y);
        EXPECT_EQ(under.red(), 0);
        EXPECT_NEAR(under.alphaF(), 0.67 * 0.5 * (1 + std::erf(distance / std::sqrt(2.0))), 0.04);
        // Far from the square nothing is drawn.
        EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
    }
}

// A fractional offset at ratio 1 lands between pixels: the shadow is shared between the two.
TEST(RasterEffects, ShadowOfZeroRadiusWithHalfPointOffset)
{
    const QImage ratio2 = RasterEffects::withDropShadow(imageWithRect({10, 10}, 2, QRectF(2, 2, 2, 2)),
                                                        Shadow{QColor(255, 0, 0), 0, 0.5, {0.5, 0.5}});
    // At ratio 2 the offset is one device pixel: a sharp copy at half opacity.
    EXPECT_EQ(ratio2.pixelColor(8, 8), QColor(255, 0, 0, 128));
    EXPECT_EQ(qAlpha(ratio2.pixel(9, 9)), 0);
    EXPECT_EQ(ratio2.pixelColor(5, 5), QColor(255, 255, 255));
    const QImage ratio1 = RasterEffects::withDropShadow(imageWithRect({10, 10}, 1, QRectF(2, 2, 2, 2)),
                                                        Shadow{QColor(255, 0, 0), 0, 0.5, {0.5, 0.5}});
    EXPECT_NEAR(alphaAt(ratio1, 4, 4), 0.5 * 0.25, 0.01);
    EXPECT_NEAR(alphaAt(ratio1, 4, 3), 0.5 * 0.5, 0.01);
}

// Each shadow is cast by the content and the shadows before it: a sharp copy moved right, then a sharp copy of both
// moved down, gives four squares, and the order of the layers decides which colour shows where they meet.
TEST(RasterEffects, StackedShadowsAreEachCastByTheResultBeforeThem)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage content = imageWithRect({40, 40}, ratio, QRectF(4, 4, 8, 8), QColor(255, 255, 255));
        const std::array<Shadow, 2> shadows = {Shadow{QColor(255, 0, 0), 0, 1, {12, 0}},
                                               Shadow{QColor(0, 0, 255), 0, 1, {0, 12}}};
        const QImage result = RasterEffects::withShadowsUnder(content, shadows);
        EXPECT_EQ(result.pixelColor(QPoint(8, 8) * ratio), QColor(255, 255, 255));
        EXPECT_EQ(result.pixelColor(QPoint(20, 8) * ratio), QColor(255, 0, 0));
        EXPECT_EQ(result.pixelColor(QPoint(8, 20) * ratio), QColor(0, 0, 255));
        EXPECT_EQ(result.pixelColor(QPoint(20, 20) * ratio), QColor(0, 0, 255));
        EXPECT_EQ(qAlpha(result.pixel(QPoint(32, 32) * ratio)), 0);
    }
}

// The shadows alone are what lies under the content: the content drawn over them gives withShadowsUnder's result,
// and where the content is opaque they are still there (no hole is cut for it). Nothing visible: all transparent.
TEST(RasterEffects, ShadowsAloneAreWhatLiesUnderTheContent)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage content = imageWithRect({40, 40}, ratio, QRectF(10, 10, 10, 10), QColor(0, 0, 255, 128));
        const std::array<Shadow, 2> shadows = {Shadow{QColor(0, 0, 0), 2, 0.67, {1.5, 1.5}},
                                               Shadow{QColor(255, 0, 0), 4, 0.5, {0, 3}}};
        const QImage alone = RasterEffects::shadowsOf(content, shadows);
        EXPECT_EQ(alone.size(), content.size());
        EXPECT_EQ(alone.devicePixelRatio(), ratio);
        QImage composed = alone.copy();
        composed.setDevicePixelRatio(1);
        QImage top = content;
        top.setDevicePixelRatio(1);
        {
            QPainter painter(&composed);
            painter.drawImage(0, 0, top);
        }
        composed.setDevicePixelRatio(ratio);
        EXPECT_EQ(composed, RasterEffects::withShadowsUnder(content, shadows));
        EXPECT_GT(qAlpha(alone.pixel(QPoint(18, 18) * ratio)), 100) << "under the square too";
        EXPECT_EQ(qAlpha(alone.pixel(0, 0)), 0);
    }
    const QImage content = imageWithRect({20, 20}, 2, QRectF(5, 5, 5, 5));
    const QImage none = RasterEffects::shadowsOf(content, std::span<const Shadow>());
    ASSERT_EQ(none.size(), content.size());
    for (int y = 0; y < none.height(); ++y) {
        for (int x = 0; x < none.width(); ++x) {
            ASSERT_EQ(none.pixel(x, y), 0u);
        }
    }
}

TEST(RasterEffects, NonFiniteLengthsCountAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const QImage content = imageWithRect({20, 20}, 2, QRectF(5, 5, 5, 5));
    const QImage plain = RasterEffects::withDropShadow(content, Shadow{Qt::black, 0, 1, {}});
    EXPECT_EQ(RasterEffects::withDropShadow(content, Shadow{Qt::black, nan, 1, {nan, infinity}}), plain);
    EXPECT_EQ(RasterEffects::withDropShadow(content, Shadow{Qt::black, -3, 1, {}}), plain);
    EXPECT_EQ(RasterEffects::blurred(content, nan), content);
    EXPECT_EQ(RasterEffects::sigmaForRadius(infinity), 0.0);
    // A huge but finite radius spreads the square thinly instead of failing.
    const QImage wide = RasterEffects::withDropShadow(content, Shadow{Qt::black, 1e12, 1, {}});
    EXPECT_LT(qAlpha(wide.pixel(0, 0)), 3);
    EXPECT_EQ(qAlpha(wide.pixel(15, 15)), 255);
}

TEST(RasterEffects, InnerShadowDarkensTheInsideFromItsEdgesAndKeepsTheAlpha)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage content = imageWithRect({40, 40}, ratio, QRectF(5, 5, 30, 30), QColor(255, 255, 255));
        QImage result = content;
        RasterEffects::applyInnerShadow(result, Shadow{Qt::black, 2, 1, {}});
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                ASSERT_EQ(qAlpha(result.pixel(x, y)), qAlpha(content.pixel(x, y)));
            }
        }
        // The centre, far from every edge, keeps its colour; the first pixel inside the edge is darkened by the
        // outside's share of the blur there.
        EXPECT_EQ(result.pixelColor(QPoint(20, 20) * ratio), QColor(255, 255, 255));
        const QColor edge = result.pixelColor(QPoint(5, 20) * ratio);
        EXPECT_NEAR(edge.red(), 255 * edgeShare(0.5 / ratio, 1.0), 8);
        EXPECT_EQ(edge.red(), edge.blue());
    }
}

TEST(RasterEffects, InnerShadowTouchesEveryPixelOfAShapeSmallerThanItsBlur)
{
    QImage lamp = imageWithRect({8, 8}, 2, QRectF(2, 2, 4, 4), QColor(255, 170, 0));
    RasterEffects::applyInnerShadow(lamp, Shadow{Qt::black, 2, 1, {}});
    const QColor centre = lamp.pixelColor(8, 8);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_LT(centre.red(), 255);
    EXPECT_GT(centre.red(), centre.green());
}

TEST(RasterEffects, TiledMaskRepeatsFromTheFrameCornerAndClearsOutside)
{
    QImage tile(3, 3, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(2);
    tile.fill(Qt::transparent);
    tile.setPixel(0, 0, 0xffffffff);
    tile.setPixel(1, 0, 0x80808080);
    QImage image = imageWithRect({20, 10}, 2, QRectF(0, 0, 20, 10), QColor(0, 255, 0));
    const QRectF frame(1, 0.5, 15, 7.5); // device pixels 2…32 × 1…16
    RasterEffects::applyTiledMask(image, tile, frame);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= 2 && x < 32 && y >= 1 && y < 16;
            int expected = 0;
            if (inside && (y - 1) % 3 == 0) {
                expected = (x - 2) % 3 == 0 ? 255 : ((x - 2) % 3 == 1 ? 128 : 0);
            }
            ASSERT_EQ(qAlpha(image.pixel(x, y)), expected) << x << "," << y;
            if (expected == 255) {
                ASSERT_EQ(image.pixelColor(x, y), QColor(0, 255, 0));
            }
        }
    }
}

TEST(RasterEffects, TiledMaskOfAnotherRatioIsScaledToTheImage)
{
    QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(1);
    tile.fill(Qt::transparent);
    tile.setPixel(0, 0, 0xffffffff);
    QImage image = imageWithRect({8, 8}, 2, QRectF(0, 0, 8, 8));
    RasterEffects::applyTiledMask(image, tile, QRectF(0, 0, 8, 8));
    // One tile pixel at ratio 1 covers two by two pixels at ratio 2: the period is 4 device pixels.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 255);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 3)), 0);
}

TEST(RasterEffects, AlphaThresholdMakesEveryPixelOpaqueOrClear)
{
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qPremultiply(qRgba(200, 100, 50, 255)));
    image.setPixel(1, 0, qPremultiply(qRgba(200, 100, 50, 128)));
    image.setPixel(2, 0, qPremultiply(qRgba(200, 100, 50, 127)));
    image.setPixel(3, 0, 0);
    RasterEffects::applyAlphaThreshold(image, 0.5);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(200, 100, 50));
    // The colour of a half-covered pixel is kept (to the precision its premultiplied form held).
    const QColor kept = image.pixelColor(1, 0);
    EXPECT_EQ(kept.alpha(), 255);
    EXPECT_NEAR(kept.red(), 200, 2);
    EXPECT_NEAR(kept.green(), 100, 2);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
    EXPECT_EQ(image.pixel(3, 0), 0u);
}

TEST(RasterEffects, OtherFormatsAreConvertedAndKeepTheirRatio)
{
    QImage straight(10, 10, QImage::Format_ARGB32);
    straight.setDevicePixelRatio(2);
    straight.fill(QColor(255, 0, 0, 128));
    const QImage result = RasterEffects::blurred(straight, 1);
    EXPECT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(result.devicePixelRatio(), 2);
    EXPECT_EQ(result.pixelColor(5, 5), QColor(255, 0, 0, 128));
}

TEST(RasterEffects, ReachAddsUpOverStackedShadows)
{
    const std::array<Shadow, 3> shadows = {Shadow{Qt::white, 4, 1, {}}, Shadow{Qt::white, 16, 0.5, {2, -3}},
                                           Shadow{Qt::white, 30, 0, {}}};
    EXPECT_DOUBLE_EQ(RasterEffects::reach(shadows[0]), 6.0);
    EXPECT_DOUBLE_EQ(RasterEffects::reach(shadows[1]), 24.0 + 3.0);
    EXPECT_DOUBLE_EQ(RasterEffects::reach(shadows), 33.0);
}

// Buffers are reused from a pool: an effect made after another of the same size must not show anything of it.
TEST(RasterEffects, ReusedBuffersCarryNothingOver)
{
    const QImage busy = imageWithRect({64, 32}, 2, QRectF(2, 2, 60, 28), QColor(255, 0, 0));
    const QImage sparse = imageWithRect({64, 32}, 2, QRectF(30, 14, 4, 4), QColor(0, 0, 255));
    const std::array<Shadow, 2> shadows = {Shadow{QColor(0, 255, 0), 6, 0.8, {}}, Shadow{QColor(0, 255, 0), 18, 0.5, {}}};
    const QImage sparseFirst = RasterEffects::withShadowsUnder(sparse, shadows);
    const QImage blurredFirst = RasterEffects::blurred(sparse, 3);
    for (int round = 0; round < 2; ++round) {
        (void)RasterEffects::withShadowsUnder(busy, shadows);
        (void)RasterEffects::blurred(busy, 3);
        EXPECT_EQ(RasterEffects::withShadowsUnder(sparse, shadows), sparseFirst);
        EXPECT_EQ(RasterEffects::blurred(sparse, 3), blurredFirst);
        EXPECT_EQ(RasterEffects::transparentImage({128, 64}, 2), transparentImage({64, 32}, 2));
    }
}

TEST(RasterEffects, TintedKeepsCoverageInOneColour)
{
    QImage image = imageWithRect({4, 1}, 1, QRectF(0, 0, 2, 1), QColor(10, 200, 30));
    image.setPixel(2, 0, qPremultiply(qRgba(0, 0, 255, 128)));
    const QImage result = RasterEffects::tinted(image, QColor(255, 170, 0));
    EXPECT_EQ(result.pixelColor(0, 0), QColor(255, 170, 0));
    EXPECT_EQ(result.pixelColor(2, 0).alpha(), 128);
    EXPECT_NEAR(result.pixelColor(2, 0).green(), 170, 2);
    EXPECT_EQ(result.pixel(3, 0), 0u);
    EXPECT_TRUE(RasterEffects::transparentImage({0, 10}, 2).isNull());
}

} // namespace
