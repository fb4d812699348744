#include "Plivon/PlayerWindow/DiscCardShadow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"

namespace Plivon {

namespace {

/// Parts are cast on a grid of this many points, so that every part starts on a whole device pixel (at the ratios
/// whose multiple of it is whole) and at the same phase of a shrunk blur's plane as the whole card's.
constexpr int gridStep = 4;

/// How far the shadow reaches from what casts it, in whole points.
int shadowReach()
{
    static const int reach = static_cast<int>(std::ceil(ButtonShadowViewModifier::reach()));
    return reach;
}

/// `area` (points) in device pixels at `ratio`.
QRect devicePixels(const QRect& area, double ratio)
{
    return QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio).toAlignedRect();
}

/// Black in the coverage's alpha: what casts the shadow (a shadow takes only the shape of what casts it).
QImage caster(const QImage& coverage, double ratio)
{
    QImage image = RasterEffects::transparentImage(coverage.size(), ratio);
    if (image.isNull()) {
        return image;
    }
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* alpha = coverage.constScanLine(y);
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            pixels[x] = static_cast<QRgb>(alpha[x]) << 24;
        }
    }
    return image;
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    const auto bytes = static_cast<size_t>(a.width()) * static_cast<size_t>(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) {
            return false;
        }
    }
    return true;
}

/// Copies `source` into `target` (of the same format) with its top-left pixel at `at`, clipped to `target`.
void copyInto(QImage& target, const QImage& source, QPoint at)
{
    const QRect area = QRect(at, source.size()) & target.rect();
    if (area.isEmpty() || source.format() != target.format()) {
        return;
    }
    const int bytesPerPixel = target.depth() / 8;
    const auto bytes = static_cast<size_t>(area.width()) * static_cast<size_t>(bytesPerPixel);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::memcpy(target.scanLine(y) + static_cast<ptrdiff_t>(area.left()) * bytesPerPixel,
                    source.constScanLine(y - at.y()) + static_cast<ptrdiff_t>(area.left() - at.x()) * bytesPerPixel,
                    bytes);
    }
}

} // namespace

DiscCardShadow::DiscCardShadow(DiscInfoView* card, QWidget* parent) : QWidget(parent), card_(card)
{
    setObjectName("DiscCardShadow");
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The card's width limits and the height it needs are this view's.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    layout->addWidget(card_);
    card_->setFaceEffect([this](const QImage& picture) { return shadowedFace(picture); });
}

QImage DiscCardShadow::shadowedFace(const QImage& picture)
{
    const double ratio = picture.devicePixelRatio();
    QImage coverage = RasterEffects::premultiplied(picture).convertToFormat(QImage::Format_Alpha8);
    auto face = std::find_if(faces_.begin(), faces_.end(),
                             [&](const Face& kept) { return samePixels(kept.coverage, coverage); });
    if (face == faces_.end()) {
        QImage shadow = ButtonShadowViewModifier::shadowOf(caster(coverage, ratio));
        ++castCount_;
        if (faces_.size() >= 2) {
            faces_.erase(faces_.begin());
        }
        faces_.push_back({std::move(coverage), std::move(shadow)});
        face = faces_.end() - 1;
    }
    // The picture over a copy of its shadow, pixel for pixel.
    QImage result = face->shadow.copy();
    result.setDevicePixelRatio(1.0);
    QImage content = RasterEffects::premultiplied(picture);
    content.setDevicePixelRatio(1.0);
    {
        QPainter painter(&result);
        painter.drawImage(0, 0, content);
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

QRect DiscCardShadow::aligned(const QRect& area) const
{
    const double steps = castRatio_ * gridStep;
    if (std::abs(steps - std::round(steps)) > 1e-9) {
        // No grid lands on whole pixels at this ratio: the whole card is taken.
        return rect();
    }
    const int left = area.left() / gridStep * gridStep;
    const int top = area.top() / gridStep * gridStep;
    const int right = (area.left() + area.width() + gridStep - 1) / gridStep * gridStep;
    const int bottom = (area.top() + area.height() + gridStep - 1) / gridStep * gridStep;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & rect();
}

QImage DiscCardShadow::coverage(const QRect& area, double ratio) const
{
    QImage image = RasterEffects::transparentImage(devicePixels(area, ratio).size(), ratio);
    if (image.isNull()) {
        return image;
    }
    card_->render(&image, QPoint(), QRegion(area), QWidget::DrawChildren);
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    alpha.setDevicePixelRatio(ratio);
    return alpha;
}

void DiscCardShadow::castWhole(double ratio)
{
    castSize_ = size();
    castRatio_ = ratio;
    coverage_ = coverage(rect(), ratio);
    shadow_ = ButtonShadowViewModifier::shadowOf(caster(coverage_, ratio));
    ++castCount_;
}

std::optional<QRect> DiscCardShadow::refresh(const QRect& dirty)
{
    const QRect changed = aligned(dirty);
    if (changed.isEmpty()) {
        return std::nullopt;
    }
    const QRect changedPixels = devicePixels(changed, castRatio_);
    const QImage now = coverage(changed, castRatio_);
    if (samePixels(now, coverage_.copy(changedPixels))) {
        return std::nullopt;
    }
    copyInto(coverage_, now, changedPixels.topLeft());
    // The shadow changes as far as it reaches from the change, and is cast from what lies as far again around that.
    const int reach = shadowReach();
    const QRect shadowed = aligned(changed.adjusted(-reach, -reach, reach, reach));
    const QRect casting = aligned(shadowed.adjusted(-reach, -reach, reach, reach));
    const QRect castingPixels = devicePixels(casting, castRatio_);
    const QImage cast = ButtonShadowViewModifier::shadowOf(caster(coverage_.copy(castingPixels), castRatio_));
    const QRect shadowedPixels = devicePixels(shadowed, castRatio_);
    copyInto(shadow_, cast.copy(shadowedPixels.translated(-castingPixels.topLeft())), shadowedPixels.topLeft());
    ++castCount_;
    return shadowed;
}

void DiscCardShadow::paintEvent(QPaintEvent* event)
{
    // A turning card draws its faces' pictures with their own shadow.
    if (card_->isTurning()) {
        return;
    }
    QPainter painter(this);
    const double ratio = Plivon::devicePixelRatio(painter);
    if (shadow_.isNull() || castSize_ != size() || castRatio_ != ratio) {
        castWhole(ratio);
    } else {
        // Part by part while the region is a few rectangles, else at once.
        const QRegion region = event->region() & rect();
        QRegion shadowed;
        if (region.rectCount() <= 4) {
            for (const QRect& part : region) {
                if (const auto changed = refresh(part)) {
                    shadowed += *changed;
                }
            }
        } else if (const auto changed = refresh(region.boundingRect())) {
            shadowed += *changed;
        }
        // Where the new shadow reaches beyond this repaint, it is painted next.
        const QRegion beyond = shadowed - region;
        if (!beyond.isEmpty()) {
            QMetaObject::invokeMethod(this, [this, beyond] { update(beyond); }, Qt::QueuedConnection);
        }
    }
    painter.drawImage(QPointF(0, 0), shadow_);
}

} // namespace Plivon
