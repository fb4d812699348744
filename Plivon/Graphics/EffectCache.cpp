/*
 * Builds cache keys as byte strings, owns pixel buffers, and keeps made images and idle buffers in
 * one recency list under a byte budget. order_ holds every entry, most recent first, and entries_
 * maps each key to its list node. Because of that mapping, find can move a node to the front
 * without invalidating the map. insert, giveBuffer, drop and clear keep bytes_, idleBytes_ and
 * idleCount_ in step, and evict drops entries from the back until bytes_ fits. paintCached snaps
 * the drawing area to whole device pixels, adds the geometry to the key and asks the cache for the
 * image; paintWithEffect supplies a render step that paints content and then runs an effect.
 */
#include "Plivon/Graphics/EffectCache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "Plivon/Graphics/RasterEffects.h"

namespace Plivon {

EffectKey::EffectKey(std::string_view kind)
{
    add(kind);
}

void EffectKey::append(const void* data, size_t length)
{
    bytes_.append(static_cast<const char*>(data), static_cast<qsizetype>(length));
}

EffectKey& EffectKey::add(double value)
{
    // −0 and +0 draw alike, and every NaN is the same NaN.
    if (value == 0.0) {
        value = 0.0;
    } else if (std::isnan(value)) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    append(&value, sizeof value);
    return *this;
}

EffectKey& EffectKey::add(int64_t value)
{
    append(&value, sizeof value);
    return *this;
}

EffectKey& EffectKey::add(std::string_view text)
{
    // The length prefix keeps field boundaries: "ab" then "c" and "a" then "bc" give different
    // bytes.
    add(static_cast<int64_t>(text.size()));
    append(text.data(), text.size());
    return *this;
}

EffectKey& EffectKey::add(const QColor& color)
{
    if (!color.isValid()) {
        return add(int64_t{-1});
    }
    // All four 16-bit channels are packed into 8 bytes, so colours that differ only below 8 bits
    // still make different keys.
    const QRgba64 rgba = color.rgba64();
    const uint64_t packed = rgba;
    append(&packed, sizeof packed);
    return *this;
}

EffectKey& EffectKey::add(const Color& color)
{
    return add(color.red).add(color.green).add(color.blue).add(color.alpha);
}

EffectKey& EffectKey::add(const EffectKey& other)
{
    // A nested key gets the same length prefix, so its bytes cannot run together with the fields
    // around it.
    add(static_cast<int64_t>(other.bytes_.size()));
    bytes_.append(other.bytes_);
    return *this;
}

EffectKey& EffectKey::add(QSizeF size)
{
    return add(size.width()).add(size.height());
}

EffectKey& EffectKey::add(QPointF point)
{
    return add(point.x()).add(point.y());
}

EffectKey& EffectKey::add(const QRectF& rect)
{
    return add(rect.topLeft()).add(rect.size());
}

namespace {

// Buffers from this size on are pages mapped for them alone, so that a buffer freed goes back to the system at once
// (freed into the heap, it could stay resident among live blocks).
constexpr size_t mappedFrom = 128 * 1024;

} // namespace

PixelBuffer::PixelBuffer(size_t capacity) : capacity_(capacity)
{
    // From 128 KiB up, the buffer is its own anonymous mapping. A failed mmap is reported as
    // std::bad_alloc, like a failed new.
    if (capacity >= mappedFrom) {
        void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        data_ = static_cast<std::byte*>(mapped);
    } else {
        // A zero capacity still allocates one byte, so the buffer is non-null and tests true.
        data_ = new std::byte[std::max<size_t>(capacity, 1)];
    }
}

void PixelBuffer::release() noexcept
{
    if (data_ == nullptr) {
        return;
    }
    // Whether munmap or delete[] is used depends on capacity_, so capacity_ must stay as
    // constructed until this point.
    if (capacity_ >= mappedFrom) {
        munmap(data_, capacity_);
    } else {
        delete[] data_;
    }
    // Both fields are emptied so that a second release, or the destructor after a move-assignment,
    // does nothing.
    data_ = nullptr;
    capacity_ = 0;
}

EffectCache::EffectCache(qsizetype budgetBytes) : budget_(budgetBytes) {}

EffectCache::~EffectCache()
{
    clear();
}

namespace {

// Set once the calling thread's shared cache is gone: what is given back while the thread ends is freed at once.
thread_local bool sharedCacheGone = false;

class SharedCache final : public EffectCache {
public:
    SharedCache() : EffectCache(qsizetype{32} * 1024 * 1024) {}
    // The flag is per thread and is set when this thread's cache is destroyed at thread exit.
    ~SharedCache() { sharedCacheGone = true; }
};

} // namespace

EffectCache& EffectCache::shared()
{
    thread_local SharedCache cache;
    return cache;
}

EffectCache* EffectCache::sharedIfAlive()
{
    // Once the flag is set, this returns null instead of reaching the destroyed thread_local
    // through shared().
    return sharedCacheGone ? nullptr : &shared();
}

QImage EffectCache::find(const EffectKey& key)
{
    const auto found = entries_.constFind(key);
    if (found == entries_.constEnd()) {
        return {};
    }
    // splice moves the node to the front without copying it, and the iterator stored in entries_
    // stays valid.
    order_.splice(order_.begin(), order_, found.value());
    return found.value()->image;
}

void EffectCache::insert(const EffectKey& key, const QImage& image)
{
    // Any older image under the same key is dropped first, so each key has exactly one entry and
    // its bytes are counted once.
    if (const auto found = entries_.constFind(key); found != entries_.constEnd()) {
        drop(found.value());
    }
    order_.push_front(Entry{key, image, PixelBuffer(), image.sizeInBytes()});
    entries_.insert(key, order_.begin());
    bytes_ += image.sizeInBytes();
    // evict removes from the back and may drop older entries. The new image survives when it is
    // the only entry left.
    evict();
}

QImage EffectCache::image(const EffectKey& key, const std::function<QImage()>& make)
{
    QImage found = find(key);
    // A null image counts as a miss. If make returns a null image, it is kept, but make runs again
    // on the next call.
    if (!found.isNull()) {
        return found;
    }
    QImage made = make();
    insert(key, made);
    return made;
}

PixelBuffer EffectCache::takeBuffer(size_t bytes)
{
    auto best = order_.end();
    for (auto it = order_.begin(); it != order_.end(); ++it) {
        const size_t capacity = it->buffer.capacity();
        // Only idle buffers (entries with no key) qualify, with a capacity from `bytes` up to
        // twice `bytes`, and the smallest qualifying one wins. Example: for 100 KiB, a 150 KiB
        // buffer qualifies and a 250 KiB one does not.
        if (!it->key && capacity >= bytes && capacity / 2 <= bytes &&
            (best == order_.end() || capacity < best->buffer.capacity())) {
            best = it;
        }
    }
    if (best == order_.end()) {
        // When nothing fits, a fresh buffer of exactly `bytes` is made.
        return PixelBuffer(bytes);
    }
    // The buffer is moved out before drop, so dropping the entry frees no memory and only updates
    // the counts.
    PixelBuffer buffer = std::move(best->buffer);
    drop(best);
    return buffer;
}

void EffectCache::giveBuffer(PixelBuffer buffer)
{
    const auto bytes = static_cast<qsizetype>(buffer.capacity());
    // Returning here destroys `buffer` and frees it at once. That happens when it is empty, when
    // it comes back during a drop or clear, or when it is larger than the whole budget.
    if (!buffer || dropping_ || bytes > budget_) {
        return;
    }
    order_.push_front(Entry{std::nullopt, QImage(), std::move(buffer), bytes});
    bytes_ += bytes;
    idleBytes_ += bytes;
    ++idleCount_;
    // Entries older than this buffer may be evicted to make room for it.
    evict();
}

void EffectCache::clear()
{
    std::list<Entry> gone;
    // The members are reset before any entry is destroyed, so the cache is already empty and
    // consistent if that destruction calls back into it.
    gone.swap(order_);
    entries_.clear();
    bytes_ = 0;
    idleBytes_ = 0;
    idleCount_ = 0;
    // While dropping_ is set, giveBuffer frees what is handed back instead of adding entries.
    const bool wasDropping = std::exchange(dropping_, true);
    gone.clear();
    dropping_ = wasDropping;
}

void EffectCache::drop(std::list<Entry>::iterator entry)
{
    // The counts are updated first, while `entry` still points into order_.
    bytes_ -= entry->bytes;
    if (entry->key) {
        entries_.remove(*entry->key);
    } else {
        idleBytes_ -= entry->bytes;
        --idleCount_;
    }
    std::list<Entry> gone;
    // The node moves into a local list, so it is destroyed outside order_ with dropping_ set.
    gone.splice(gone.begin(), order_, entry);
    const bool wasDropping = std::exchange(dropping_, true);
    gone.clear();
    dropping_ = wasDropping;
}

void EffectCache::evict()
{
    // The newest image stays even when it alone is over the budget: its view paints it again at once.
    while (bytes_ > budget_ && !order_.empty()) {
        const auto oldest = std::prev(order_.end());
        // When the last entry left is an image, it stays. An idle buffer that alone is over budget
        // is still dropped.
        if (oldest == order_.begin() && oldest->key) {
            break;
        }
        drop(oldest);
    }
}

qreal devicePixelRatio(const QPainter& painter)
{
    // The engine's paint device takes precedence; the painter's own device, and then 1.0, are
    // fallbacks.
    if (const QPaintEngine* engine = painter.paintEngine(); engine != nullptr && engine->paintDevice() != nullptr) {
        return engine->paintDevice()->devicePixelRatioF();
    }
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

void paintCached(QPainter& painter, const QRectF& rect, double margin, EffectKey key,
                 const std::function<QImage(QImage blank, QPointF origin)>& render, EffectCache& cache)
{
    // A NaN, infinite or negative margin becomes 0.
    if (!std::isfinite(margin) || margin < 0) {
        margin = 0;
    }
    const QRectF area = rect.adjusted(-margin, -margin, margin, margin);
    // Nothing is painted for an invalid or non-finite area, or when the painter has no device.
    if (!area.isValid() || !std::isfinite(area.width()) || !std::isfinite(area.height()) || painter.device() == nullptr) {
        return;
    }
    const qreal ratio = devicePixelRatio(painter);
    // Where the area's corner falls between device pixels (only under a plain translation and scale).
    QPointF origin = area.topLeft();
    QPointF phase;
    const QTransform toDevice = painter.deviceTransform();
    // Only a plain translation with a positive scale gives a fixed sub-pixel phase. Rotation,
    // shear and flips keep phase 0 and the origin at the area's corner.
    if (toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0) {
        const QPointF corner = toDevice.map(area.topLeft());
        if (std::isfinite(corner.x()) && std::isfinite(corner.y())) {
            // The 1e-6 makes a corner at 9.9999999 count as pixel 10, rather than pixel 9 with a
            // phase near 1.
            const QPointF snapped(std::floor(corner.x() + 1e-6), std::floor(corner.y() + 1e-6));
            const auto fraction = [](double value) { return std::abs(value) < 1e-6 ? 0.0 : value; };
            // The phase is converted to logical units. Example: device x 10.4 at scale 2 gives
            // snapped 10 and phase 0.2, so the image lands on pixel 10 and content drawn at the
            // phase keeps its 0.4-pixel offset.
            phase = QPointF(fraction(corner.x() - snapped.x()) / toDevice.m11(),
                            fraction(corner.y() - snapped.y()) / toDevice.m22());
            origin = area.topLeft() - phase;
        }
    }
    // This gives enough pixels to cover the area shifted by its phase. Example: width 10, phase
    // 0.2 and ratio 2 give ceil(20.4) = 21.
    const double width = std::ceil((area.width() + phase.x()) * ratio - 1e-6);
    const double height = std::ceil((area.height() + phase.y()) * ratio - 1e-6);
    // Nothing to draw, or more pixels than any view has.
    if (!(width >= 1 && height >= 1 && width * height <= double(1 << 26))) {
        return;
    }
    // The position is not part of the key, so the same drawing at another whole-pixel place reuses
    // the cached image.
    key.add(rect.size()).add(margin).add(phase).add(ratio);
    const QImage image = cache.image(key, [&] {
        // The lambda runs only inside cache.image, during this call, so its reference captures
        // stay valid.
        return render(RasterEffects::transparentImage(QSize(static_cast<int>(width), static_cast<int>(height)), ratio),
                      phase + QPointF(margin, margin));
    });
    painter.drawImage(origin, image);
}

void paintWithEffect(QPainter& painter, const QRectF& rect, double margin, EffectKey key,
                     const std::function<void(QPainter&)>& paint, const std::function<QImage(const QImage&)>& effect,
                     EffectCache& cache)
{
    paintCached(
        painter, rect, margin, std::move(key),
        [&](QImage content, QPointF origin) {
            {
                QPainter contentPainter(&content);
                contentPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                // Moves the origin to rect's top-left corner inside the margin, which is where
                // `paint` expects it.
                contentPainter.translate(origin);
                paint(contentPainter);
            }
            return effect(content);
        },
        cache);
}

} // namespace Plivon
