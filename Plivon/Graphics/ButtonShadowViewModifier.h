#pragma once
// The small drop shadow of raised controls, labels and cards: black at opacity 0.67, blur radius 2, moved 1.5 points
// right and 1.5 points down, under the content.

#include <QImage>
#include <QRectF>

#include <functional>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"

class QPainter;

namespace Plivon {

struct ButtonShadowViewModifier {
    static RasterEffects::Shadow shadow();
    /// The room, in points, the shadow needs around its content.
    static double reach();
    /// `content` (with room around it) with the shadow under it.
    static QImage apply(const QImage& content);
    /// The shadow `apply` lays under `content`, alone.
    static QImage shadowOf(const QImage& content);
    /// Draws what `paint` draws (logical coordinates, origin at `rect`'s top-left corner) with the shadow under it,
    /// through the shared effect cache; `contentKey` names what `paint` draws.
    static void paint(QPainter& painter, const QRectF& rect, const EffectKey& contentKey,
                      const std::function<void(QPainter&)>& paint);
};

} // namespace Plivon
