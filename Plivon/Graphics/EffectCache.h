#pragma once
// The memory effects keep between paints, under one budget counted in device bytes: the images effects made, kept so
// that an unchanged view is never blurred again, and idle pixel buffers, kept so that the next effect does not pay
// for fresh pages. A key spells out everything an image's pixels depend on (the kind of drawing, its size, the pixel
// ratio, the theme values it uses and an identity of its content), field by field, so two keys are equal exactly
// when their drawings are. Images and idle buffers stand in one order of use; once they hold more than the budget,
// the least recently used go first, whichever kind they are. Used on one thread only (each thread has its own
// shared cache).

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string_view>
#include <utility>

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

/// A block of memory for pixels, owned by whoever holds it (move-only), freed when it goes; an effect cache keeps idle
/// ones for reuse.
class PixelBuffer {
public:
    PixelBuffer() = default;
    /// A new buffer of `capacity` bytes, contents undefined.
    explicit PixelBuffer(size_t capacity);
    PixelBuffer(PixelBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0))
    {
    }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~PixelBuffer() { release(); }

    std::byte* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void release() noexcept;

    std::byte* data_ = nullptr;
    size_t capacity_ = 0;
};

class EffectCache {
public:
    explicit EffectCache(qsizetype budgetBytes);
    ~EffectCache();
    EffectCache(const EffectCache&) = delete;
    EffectCache& operator=(const EffectCache&) = delete;

    /// The cache of the calling thread; the views share the main thread's. Its budget, 32 MiB, holds what the player
    /// window's views draw at pixel ratio 2 (some 27 MiB of images while it plays, with the amplifier and the rate
    /// controls) and the buffers its glow is worked in; the images of discs gone go instead of piling up.
    static EffectCache& shared();
    /// `shared()`, or none once the calling thread's cache is gone (while the thread ends).
    static EffectCache* sharedIfAlive();

    /// The image kept under `key`, or the one `make` draws now (then kept). The answer is an implicitly shared copy.
    QImage image(const EffectKey& key, const std::function<QImage()>& make);
    /// The image kept under `key`, or a null image; counts as a use.
    QImage find(const EffectKey& key);
    void insert(const EffectKey& key, const QImage& image);

    /// A buffer of at least `bytes` bytes: the smallest idle one that fits without wasting more than half of itself,
    /// else a new one. Contents undefined. The buffer counts against the budget again once it is given back.
    PixelBuffer takeBuffer(size_t bytes);
    /// Keeps `buffer` idle for a later `takeBuffer`, as the most recently used entry. Freed at once instead when it
    /// alone is over the budget, or when it comes back while the cache lets go of an image (the image's pixels go
    /// with it, rather than into the idle buffers).
    void giveBuffer(PixelBuffer buffer);

    /// Lets go of every image and idle buffer.
    void clear();

    /// How many images are kept.
    qsizetype count() const { return entries_.size(); }
    /// How many idle buffers are kept.
    qsizetype idleCount() const { return idleCount_; }
    /// The device bytes kept: the images' pixels and the idle buffers.
    qsizetype bytes() const { return bytes_; }
    /// The part of `bytes()` in idle buffers.
    qsizetype idleBytes() const { return idleBytes_; }
    qsizetype budget() const { return budget_; }

private:
    // An image under its key, or an idle buffer (no key).
    struct Entry {
        std::optional<EffectKey> key;
        QImage image;
        PixelBuffer buffer;
        qsizetype bytes = 0;
    };
    void evict();
    // Takes the entry out of the order and the counts, and lets it go; what it gives back meanwhile is freed.
    void drop(std::list<Entry>::iterator entry);

    qsizetype budget_;
    qsizetype bytes_ = 0;
    qsizetype idleBytes_ = 0;
    qsizetype idleCount_ = 0;
    bool dropping_ = false;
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
