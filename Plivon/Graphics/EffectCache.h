#pragma once
// Images that effects made, kept so that an unchanged view is never blurred again. A key spells out everything the
// pixels depend on (the kind of drawing, its size, the pixel ratio, the theme values it uses and an identity of its
// content), field by field, so two keys are equal exactly when their drawings are. The least recently used images
// go first once the cache holds more than its budget. Used on the main thread only.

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

    /// The cache the views share (64 MiB).
    static EffectCache& shared();

    /// The image kept under `key`, or the one `make` draws now (then kept). The answer is an implicitly shared copy.
    QImage image(const EffectKey& key, const std::function<QImage()>& make);
    /// The image kept under `key`, or a null image; counts as a use.
    QImage find(const EffectKey& key);
    void insert(const EffectKey& key, const QImage& image);
    void clear();

    qsizetype count() const { return entries_.size(); }
    qsizetype bytes() const { return bytes_; }
    qsizetype budget() const { return budget_; }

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

} // namespace Plivon
