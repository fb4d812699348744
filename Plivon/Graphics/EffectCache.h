#pragma once
// Images that effects made, kept so that an unchanged view is never blurred again. A key spells out everything the
// pixels depend on (the kind of drawing, its size, the pixel ratio, the theme values it uses and an identity of its
// content), field by field, so two keys are equal exactly when their drawings are. The least recently used images
// go first once the cache holds more than its budget. An image counts as its bytes at pixel ratio 1 (a quarter of
// them at ratio 2), so that a window needs the same share of the budget on a screen of any ratio. Used on the main
// thread only.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <list>
#include <string_view>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

class EffectKey {
public:
    /// A key for drawings of one kind ("LEDView", "Bloom", …).
    explicit EffectKey(std::string_view kind);

    EffectKey& add(double value);
    EffectKey& add(int64_t value);
    EffectKey& add(int value) { return add(static_cast<int64_t>(value)); }
    EffectKey& add(bool value) { return add(static_cast<int64_t>(value ? 1 : 0)); }
    EffectKey& add(std::string_view text);
    EffectKey& add(const QColor& color);
    EffectKey& add(const Color& color);
    /// Another key's bytes (a content key inside a drawing's key).
    EffectKey& add(const EffectKey& other);
    EffectKey& add(QSizeF size);
    EffectKey& add(QPointF point);
    EffectKey& add(const QRectF& rect);

    const QByteArray& bytes() const { return bytes_; }
    bool operator==(const EffectKey& other) const { return bytes_ == other.bytes_; }

private:
    void append(const void* data, size_t length);

    QByteArray bytes_;
};

inline size_t qHash(const EffectKey& key, size_t seed = 0)
{
    return qHash(key.bytes(), seed);
}

class EffectCache {
public:
    explicit EffectCache(qsizetype budgetBytes);
    EffectCache(const EffectCache&) = delete;
    EffectCache& operator=(const EffectCache&) = delete;

    /// The cache the views share: 16 MiB at ratio 1. The player window's images take some 8 MiB while it plays,
    /// 11 MiB with the amplifier, the rate controls and the settings window open; the images of discs gone go
    /// instead of piling up.
    static EffectCache& shared();

    /// The image kept under `key`, or the one `make` draws now (then kept). The answer is an implicitly shared copy.
    QImage image(const EffectKey& key, const std::function<QImage()>& make);
    /// The image kept under `key`, or a null image; counts as a use.
    QImage find(const EffectKey& key);
    void insert(const EffectKey& key, const QImage& image);
    void clear();

    qsizetype count() const { return entries_.size(); }
    /// What the images count against the budget: their bytes at ratio 1.
    qsizetype bytes() const { return bytes_; }
    qsizetype budget() const { return budget_; }
    /// The bytes `image` counts.
    static qsizetype cost(const QImage& image);

private:
    struct Entry {
        EffectKey key;
        QImage image;
    };
    void evict();

    qsizetype budget_;
    qsizetype bytes_ = 0;
    std::list<Entry> order_; // most recently used first
    QHash<EffectKey, std::list<Entry>::iterator> entries_;
};

/// The device pixel ratio `painter` draws at: that of the device its engine paints (a widget rendered into an image
/// paints at the image's ratio, not the widget's).
qreal devicePixelRatio(const QPainter& painter);

/// Draws an image made for `rect` (logical coordinates of `painter`), from the shared cache when nothing changed.
///
/// `render` receives a transparent image at the painter's pixel ratio that spans `rect` with `margin` points of room
/// on every side (for what an effect spreads), and the logical position of `rect`'s top-left corner in it; it answers
/// the image to draw. The image is laid on whole device pixels, so the content keeps its own sub-pixel position.
/// `key` must name everything else the pixels depend on (the content, colours, effect parameters); the rect's size,
/// the margin, the sub-pixel position and the ratio are added here.
void paintCached(QPainter& painter, const QRectF& rect, double margin, EffectKey key,
                 const std::function<QImage(QImage blank, QPointF origin)>& render,
                 EffectCache& cache = EffectCache::shared());

/// `paintCached` of content drawn by `paint` (logical coordinates with the origin at `rect`'s top-left corner,
/// antialiased) and passed through `effect`.
void paintWithEffect(QPainter& painter, const QRectF& rect, double margin, EffectKey key,
                     const std::function<void(QPainter&)>& paint, const std::function<QImage(const QImage&)>& effect,
                     EffectCache& cache = EffectCache::shared());

} // namespace Plivon
