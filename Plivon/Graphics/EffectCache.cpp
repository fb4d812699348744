#include "Plivon/Graphics/EffectCache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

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
    add(static_cast<int64_t>(text.size()));
    append(text.data(), text.size());
    return *this;
}

EffectKey& EffectKey::add(const QColor& color)
{
    if (!color.isValid()) {
        return add(int64_t{-1});
    }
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

EffectCache::EffectCache(qsizetype budgetBytes) : budget_(budgetBytes) {}

EffectCache& EffectCache::shared()
{
    static EffectCache cache(16 * 1024 * 1024);
    return cache;
}

qsizetype EffectCache::cost(const QImage& image)
{
    const double ratio = std::max(1.0, image.devicePixelRatio());
    return static_cast<qsizetype>(static_cast<double>(image.sizeInBytes()) / (ratio * ratio));
}

QImage EffectCache::find(const EffectKey& key)
{
    const auto found = entries_.constFind(key);
    if (found == entries_.constEnd()) {
        return {};
    }
    order_.splice(order_.begin(), order_, found.value());
    return found.value()->image;
}

void EffectCache::insert(const EffectKey& key, const QImage& image)
{
    if (const auto found = entries_.find(key); found != entries_.end()) {
        bytes_ -= cost(found.value()->image);
        order_.erase(found.value());
        entries_.erase(found);
    }
    order_.push_front(Entry{key, image});
    entries_.insert(key, order_.begin());
    bytes_ += cost(image);
    evict();
}

QImage EffectCache::image(const EffectKey& key, const std::function<QImage()>& make)
{
    QImage found = find(key);
    if (!found.isNull()) {
        return found;
    }
    QImage made = make();
    insert(key, made);
    return made;
}

void EffectCache::clear()
{
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

void EffectCache::evict()
{
    // The newest entry stays even when it alone is over the budget: its view paints it again at once.
    while (bytes_ > budget_ && order_.size() > 1) {
        Entry& oldest = order_.back();
        bytes_ -= cost(oldest.image);
        entries_.remove(oldest.key);
        order_.pop_back();
    }
}

qreal devicePixelRatio(const QPainter& painter)
{
    if (const QPaintEngine* engine = painter.paintEngine(); engine != nullptr && engine->paintDevice() != nullptr) {
        return engine->paintDevice()->devicePixelRatioF();
    }
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

void paintCached(QPainter& painter, const QRectF& rect, double margin, EffectKey key,
                 const std::function<QImage(QImage blank, QPointF origin)>& render, EffectCache& cache)
{
    if (!std::isfinite(margin) || margin < 0) {
        margin = 0;
    }
    const QRectF area = rect.adjusted(-margin, -margin, margin, margin);
    if (!area.isValid() || !std::isfinite(area.width()) || !std::isfinite(area.height()) || painter.device() == nullptr) {
        return;
    }
    const qreal ratio = devicePixelRatio(painter);
    // Where the area's corner falls between device pixels (only under a plain translation and scale).
    QPointF origin = area.topLeft();
    QPointF phase;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0) {
        const QPointF corner = toDevice.map(area.topLeft());
        if (std::isfinite(corner.x()) && std::isfinite(corner.y())) {
            const QPointF snapped(std::floor(corner.x() + 1e-6), std::floor(corner.y() + 1e-6));
            const auto fraction = [](double value) { return std::abs(value) < 1e-6 ? 0.0 : value; };
            phase = QPointF(fraction(corner.x() - snapped.x()) / toDevice.m11(),
                            fraction(corner.y() - snapped.y()) / toDevice.m22());
            origin = area.topLeft() - phase;
        }
    }
    const double width = std::ceil((area.width() + phase.x()) * ratio - 1e-6);
    const double height = std::ceil((area.height() + phase.y()) * ratio - 1e-6);
    // Nothing to draw, or more pixels than any view has.
    if (!(width >= 1 && height >= 1 && width * height <= double(1 << 26))) {
        return;
    }
    key.add(rect.size()).add(margin).add(phase).add(ratio);
    const QImage image = cache.image(key, [&] {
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
                contentPainter.translate(origin);
                paint(contentPainter);
            }
            return effect(content);
        },
        cache);
}

} // namespace Plivon
