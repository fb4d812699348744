// The glow of lit elements, the button shadow, and cached effect painting: what reaches the pixels at ratio 1 and 2,
// and that an unchanged drawing is taken from the cache instead of being made again.

#include <gtest/gtest.h>

#include <QPainter>

#include <array>
#include <cmath>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"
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

// Images and idle buffers stand in one order of use under one budget of device bytes: whatever was used least recently
// goes first, of either kind, and an image counts all its device pixels (four times its logical size at ratio 2).
TEST(EffectCache, ImagesAndIdleBuffersShareOneBudgetTheOldestGoFirst)
{
    constexpr qsizetype kib = 1024;
    const auto image = [](int width, int height, qreal ratio = 1.0) {
        QImage result(width, height, QImage::Format_ARGB32_Premultiplied); // width × height × 4 bytes
        result.setDevicePixelRatio(ratio);
        result.fill(Qt::red);
        return result;
    };
    const auto has = [](EffectCache& cache, const char* name) { return !cache.find(EffectKey(name)).isNull(); };
    EffectCache cache(8 * kib);

    cache.insert(EffectKey("a"), image(32, 16));
    cache.insert(EffectKey("b"), image(32, 16));
    cache.giveBuffer(PixelBuffer(2 * kib));
    cache.insert(EffectKey("c"), image(32, 16));
    EXPECT_EQ(cache.bytes(), 8 * kib);
    EXPECT_EQ(cache.idleBytes(), 2 * kib);
    EXPECT_TRUE(has(cache, "a")); // now the most recently used: c, then the idle buffer, then b are older

    // A buffer given back is the newest entry: to make room, b goes, then the idle buffer.
    cache.giveBuffer(PixelBuffer(3 * kib));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.idleCount(), 1);
    EXPECT_EQ(cache.bytes(), 7 * kib);
    EXPECT_FALSE(has(cache, "b"));

    // The idle buffer serves a request it fits without wasting more than half of itself, and no longer counts.
    EXPECT_EQ(cache.takeBuffer(2 * kib).capacity(), size_t{3 * kib});
    EXPECT_EQ(cache.idleCount(), 0);
    EXPECT_EQ(cache.bytes(), 4 * kib);
    EXPECT_EQ(cache.takeBuffer(kib).capacity(), size_t{kib}); // nothing idle: a new one
    // A buffer over the whole budget is not kept.
    cache.giveBuffer(PixelBuffer(9 * kib));
    EXPECT_EQ(cache.idleCount(), 0);

    // 16 × 16 points at ratio 2: 4 KiB of device pixels.
    cache.insert(EffectKey("d"), image(32, 32, 2.0));
    EXPECT_EQ(cache.bytes(), 8 * kib);
    cache.insert(EffectKey("e"), image(16, 16));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_LE(cache.bytes(), cache.budget());
    EXPECT_FALSE(has(cache, "c"));
    EXPECT_TRUE(has(cache, "a"));
    EXPECT_TRUE(has(cache, "d"));
}

// An image whose pixels live in a buffer of `cache`, given back to it when the last copy of the image goes (as the
// images effects make go back to the calling thread's cache).
QImage imageInBufferOf(EffectCache& cache, int side, qreal ratio)
{
    struct Lent {
        EffectCache* cache;
        PixelBuffer buffer;
    };
    auto* lent = new Lent{&cache, cache.takeBuffer(static_cast<size_t>(side) * static_cast<size_t>(side) * 4)};
    QImage image(
        reinterpret_cast<uchar*>(lent->buffer.data()), side, side, side * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            auto* lent = static_cast<Lent*>(info);
            lent->cache->giveBuffer(std::move(lent->buffer));
            delete lent;
        },
        lent);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::red);
    return image;
}

// The pixels of an image the cache lets go go with it, instead of filling the idle buffers; an image a view still
// holds gives its pixels back when the view lets go, and then they are the newest entry.
TEST(EffectCache, AnImageLetGoTakesItsPixelsAlong)
{
    constexpr qsizetype kib = 1024;
    EffectCache cache(8 * kib);
    QImage held = imageInBufferOf(cache, 32, 2.0); // 4 KiB
    cache.insert(EffectKey("held"), held);
    cache.insert(EffectKey("a"), imageInBufferOf(cache, 32, 2.0));
    cache.insert(EffectKey("b"), imageInBufferOf(cache, 32, 2.0)); // "held" goes, but its pixels are still in use
    cache.insert(EffectKey("c"), imageInBufferOf(cache, 32, 2.0)); // "a" goes, and its pixels with it
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.idleCount(), 0);
    EXPECT_EQ(cache.bytes(), 8 * kib);

    held = QImage();
    EXPECT_EQ(cache.idleCount(), 1);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_LE(cache.bytes(), cache.budget());
    EXPECT_TRUE(cache.find(EffectKey("b")).isNull());
    EXPECT_FALSE(cache.find(EffectKey("c")).isNull());
}

// The effects work in buffers of the calling thread's cache: once one has run, the same effect again finds every
// buffer it needs idle, and leaves the idle buffers as they were.
TEST(EffectCache, EffectsReuseTheIdleBuffersOfTheThreadsCache)
{
    EffectCache& cache = EffectCache::shared();
    cache.clear();
    const QImage content = litContent(2, Color::LED::red);
    const std::array<RasterEffects::Shadow, 2> shadows = {RasterEffects::Shadow{QColor(255, 0, 0), 4, 0.8, {}},
                                                          RasterEffects::Shadow{QColor(255, 0, 0), 16, 0.5, {}}};
    (void)RasterEffects::withShadowsUnder(content, shadows);
    (void)RasterEffects::blurred(content, 8);
    const qsizetype idle = cache.idleBytes();
    EXPECT_GT(idle, content.sizeInBytes());
    EXPECT_LE(cache.bytes(), cache.budget());
    (void)RasterEffects::withShadowsUnder(content, shadows);
    (void)RasterEffects::blurred(content, 8);
    EXPECT_EQ(cache.idleBytes(), idle);
}

} // namespace
