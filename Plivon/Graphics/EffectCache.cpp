#include "Plivon/Graphics/EffectCache.h"

#include <cmath>
#include <limits>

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
    static EffectCache cache(64 * 1024 * 1024);
    return cache;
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
        bytes_ -= found.value()->image.sizeInBytes();
        order_.erase(found.value());
        entries_.erase(found);
    }
    order_.push_front(Entry{key, image});
    entries_.insert(key, order_.begin());
    bytes_ += image.sizeInBytes();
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
        bytes_ -= oldest.image.sizeInBytes();
        entries_.remove(oldest.key);
        order_.pop_back();
    }
}

} // namespace Plivon
