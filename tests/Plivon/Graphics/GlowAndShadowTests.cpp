// The glow of lit elements, the button shadow, and cached effect painting: what reaches the pixels at ratio 1 and 2,
// and that an unchanged drawing is taken from the cache instead of being made again.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/Theme.h"

using namespace Plivon;

namespace {

QImage blankImage(QSize logicalSize, qreal ratio)
{
    QImage image(logicalSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A glyph-like content: a bar and a ring in `color`, with room around them for the glow.
QImage litContent(qreal ratio, const Color& color)
{
    QImage image = blankImage({120, 60}, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(30, 26, 24, 3.5), color.toQColor());
    painter.setPen(QPen(color.toQColor(), 2));
    painter.drawEllipse(QRectF(70, 20, 16, 16));
    return image;
}

TEST(BloomViewModifier, HaloAndDiffusionAtOpacityZeroDrawOnlyTheGlow)
{
    const Color amber = Color::LED::amber;
    const Bloom::ShadowProfile glow{6, 0.81, 0.5, -1};
    const BloomViewModifier glowOnly{Bloom::Colors(amber), Bloom::Profile{glow, {}, {}}};
    const BloomViewModifier silentHaloAndDiffusion{
        Bloom::Colors(amber, amber, Color::LED::green, Color::LED::blue),
        Bloom::Profile{glow, Bloom::ShadowProfile{18, 0, 3, 4}, Bloom::ShadowProfile{36, 0, -2, 0}}};
    for (qreal ratio : {1.0, 2.0}) {
        const QImage content = litContent(ratio, amber);
        const QImage expected = glowOnly.apply(content);
        EXPECT_EQ(silentHaloAndDiffusion.apply(content), expected) << "ratio " << ratio;
        EXPECT_NE(expected, content);
    }
    EXPECT_EQ(silentHaloAndDiffusion.reach(), glowOnly.reach());
}

TEST(BloomViewModifier, GlowSpreadsInItsColourAndLeavesTheElementAlone)
{
    const Theme theme = BuiltInTheme(BuiltInTheme::electricBlue).theme();
    const BloomViewModifier bloom{theme.dotMatrixText, theme.glowProfile};
    for (qreal ratio : {1.0, 2.0}) {
        const QImage content = litContent(ratio, theme.dotMatrixText.symbol);
        const QImage result = bloom.apply(content);
        ASSERT_EQ(result.size(), content.size());
        EXPECT_EQ(result.devicePixelRatio(), ratio);
        // The bar's inside is drawn as it was.
        const QPoint inside = QPointF(40 * ratio, 27.5 * ratio).toPoint();
        EXPECT_EQ(result.pixel(inside), content.pixel(inside));
        // Just above the bar the glow shows in the theme's glow colour, fading with distance.
        const QColor near = result.pixelColor(QPointF(40 * ratio, 23 * ratio).toPoint());
        const QColor far = result.pixelColor(QPointF(40 * ratio, 12 * ratio).toPoint());
        EXPECT_GT(near.alpha(), far.alpha());
        EXPECT_GT(far.alpha(), 0);
        const QColor glowColor = theme.dotMatrixText.glow.toQColor();
        EXPECT_NEAR(near.red(), glowColor.red(), 3);
        EXPECT_NEAR(near.green(), glowColor.green(), 3);
        EXPECT_NEAR(near.blue(), glowColor.blue(), 3);
    }
}

TEST(BloomViewModifier, TheHaloSpreadsTheGlowToo)
{
    // A halo in another colour, cast by the element and its glow together, reaches further than a halo cast by
    // the element alone would (the glow widens the caster).
    const Bloom::Profile profile{Bloom::ShadowProfile{8, 1, 0, 0}, Bloom::ShadowProfile{8, 1, 0, 0}, {}};
    const BloomViewModifier stacked{Bloom::Colors(Color::white, Color::white, Color::LED::red, Color::clear), profile};
    const BloomViewModifier haloAlone{Bloom::Colors(Color::white, Color::clear, Color::LED::red, Color::clear), profile};
    const QImage content = litContent(2, Color::white);
    const QPoint probe = QPointF(40 * 2, 16 * 2).toPoint();
    EXPECT_GT(qAlpha(stacked.apply(content).pixel(probe)), qAlpha(haloAlone.apply(content).pixel(probe)));
}

TEST(ButtonShadowViewModifier, BlackShadowDownAndToTheRight)
{
    for (qreal ratio : {1.0, 2.0}) {
        QImage content = blankImage({40, 40}, ratio);
        QPainter(&content).fillRect(QRectF(10, 10, 12, 12), QColor(142, 142, 147));
        const QImage result = ButtonShadowViewModifier::apply(content);
        EXPECT_EQ(result.pixelColor(QPoint(15, 15) * ratio), QColor(142, 142, 147));
        // The first pixel right of and below the square lies inside the moved square, 1.5 points minus half a pixel
        // from its far edges (blurred with a standard deviation of 1 point).
        const int beyond = static_cast<int>(22 * ratio);
        const double inside = 23.5 - (beyond + 0.5) / ratio;
        const double share = 0.5 * (1 + std::erf(inside / std::sqrt(2.0)));
        const QColor belowRight = result.pixelColor(beyond, beyond);
        EXPECT_EQ(belowRight.red(), 0);
        EXPECT_NEAR(belowRight.alphaF(), 0.67 * share * share, 0.02);
        const QColor aboveLeft = result.pixelColor(QPointF(9 * ratio, 9 * ratio).toPoint());
        EXPECT_LT(aboveLeft.alpha(), belowRight.alpha() / 4);
    }
    EXPECT_DOUBLE_EQ(ButtonShadowViewModifier::reach(), 3.0 + 1.5);
}

// Drawing through the cache lands every pixel where drawing straight would: the image is laid on whole device
// pixels and the content keeps its sub-pixel position.
TEST(EffectPainting, LandsWhereDirectDrawingDoes)
{
    const auto draw = [](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 10));
        painter.drawEllipse(QRectF(0.25, 0.5, 5.5, 3.75));
    };
    for (qreal ratio : {1.0, 2.0}) {
        for (QPointF at : {QPointF(3, 4), QPointF(3.5, 4.25), QPointF(7.3, 2.9)}) {
            QImage direct = blankImage({20, 12}, ratio);
            {
                QPainter painter(&direct);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(at);
                draw(painter);
            }
            QImage cached = blankImage({20, 12}, ratio);
            {
                EffectCache cache(1 << 20);
                QPainter painter(&cached);
                paintWithEffect(painter, QRectF(at, QSizeF(6, 5)), 1.0, EffectKey("test"), draw,
                                [](const QImage& image) { return image; }, cache);
            }
            // Antialiasing of the same shape at another whole-pixel offset may differ by a unit of rounding.
            for (int y = 0; y < direct.height(); ++y) {
                for (int x = 0; x < direct.width(); ++x) {
                    ASSERT_NEAR(qAlpha(cached.pixel(x, y)), qAlpha(direct.pixel(x, y)), 1)
                        << "ratio " << ratio << " at " << at.x() << "," << at.y() << " pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(EffectPainting, AnUnchangedDrawingIsMadeOnce)
{
    EffectCache cache(1 << 22);
    int made = 0;
    const auto paintOnce = [&](qreal ratio, QPointF at, const char* content) {
        QImage target = blankImage({30, 30}, ratio);
        QPainter painter(&target);
        paintWithEffect(
            painter, QRectF(at, QSizeF(10, 10)), 2.0, EffectKey("counted").add(std::string_view(content)),
            [](QPainter& p) { p.fillRect(QRectF(0, 0, 10, 10), Qt::white); },
            [&](const QImage& image) {
                ++made;
                return image;
            },
            cache);
    };
    paintOnce(2, {5, 5}, "a");
    paintOnce(2, {5, 5}, "a");
    paintOnce(2, {9, 3}, "a"); // another whole-pixel position: the same image
    EXPECT_EQ(made, 1);
    paintOnce(1, {5, 5}, "a");   // another ratio
    paintOnce(2, {5.25, 5}, "a"); // another sub-pixel position
    paintOnce(2, {5, 5}, "b");   // other content
    EXPECT_EQ(made, 4);
    EXPECT_EQ(cache.count(), 4);
}

TEST(EffectCache, KeysCompareFieldByFieldAndTheOldestGoFirst)
{
    EXPECT_EQ(EffectKey("k").add(0.0), EffectKey("k").add(-0.0));
    EXPECT_EQ(EffectKey("k").add(std::nan("1")), EffectKey("k").add(std::nan("2")));
    EXPECT_NE(EffectKey("k").add(1.0), EffectKey("k").add(int64_t{1}).add(0.0));
    // A text's length is part of the key, so neighbouring texts cannot run into each other.
    EXPECT_NE(EffectKey("k").add(std::string_view("ab")).add(std::string_view("c")),
              EffectKey("k").add(std::string_view("a")).add(std::string_view("bc")));
    EXPECT_NE(EffectKey("k").add(Color::LED::red), EffectKey("k").add(Color::LED::red.withOpacity(0.5)));

    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied); // 1 KiB
    image.fill(Qt::red);
    EffectCache cache(3 * 1024);
    for (int i = 0; i < 3; ++i) {
        cache.insert(EffectKey("n").add(i), image);
    }
    EXPECT_FALSE(cache.find(EffectKey("n").add(0)).isNull()); // now the most recently used
    cache.insert(EffectKey("n").add(3), image);
    EXPECT_EQ(cache.count(), 3);
    EXPECT_LE(cache.bytes(), cache.budget());
    EXPECT_FALSE(cache.find(EffectKey("n").add(0)).isNull());
    EXPECT_TRUE(cache.find(EffectKey("n").add(1)).isNull());
    // An image over the whole budget is still kept, alone, for the view that paints it next.
    QImage big(64, 64, QImage::Format_ARGB32_Premultiplied);
    cache.insert(EffectKey("big"), big);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(cache.find(EffectKey("big")).isNull());
}

// A window's images at ratio 2 hold four times the pixels: they count as their bytes at ratio 1, so the window keeps
// the same share of the budget, and its images stay cached, on a screen of any ratio.
TEST(EffectCache, ImagesCountAsTheirBytesAtRatio1)
{
    EffectCache cache(3 * 1024);
    for (const qreal ratio : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        cache.clear();
        const int side = static_cast<int>(16 * ratio); // 1 KiB at ratio 1
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        EXPECT_EQ(EffectCache::cost(image), 1024);
        for (int i = 0; i < 3; ++i) {
            cache.insert(EffectKey("n").add(i), image);
        }
        EXPECT_EQ(cache.count(), 3);
        EXPECT_EQ(cache.bytes(), 3 * 1024);
        cache.insert(EffectKey("n").add(3), image);
        EXPECT_EQ(cache.count(), 3);
        EXPECT_TRUE(cache.find(EffectKey("n").add(0)).isNull());
    }
}

} // namespace
