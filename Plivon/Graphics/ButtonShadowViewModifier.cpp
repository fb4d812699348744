/*
 * Builds one fixed drop shadow and uses it three ways: laid under content, alone, or painted
 * through the effect cache with a margin equal to its reach.
 */
#include "Plivon/Graphics/ButtonShadowViewModifier.h"

namespace Plivon {

RasterEffects::Shadow ButtonShadowViewModifier::shadow()
{
    return RasterEffects::Shadow{QColor(0, 0, 0), 2.0, 0.67, QPointF(1.5, 1.5)};
}

double ButtonShadowViewModifier::reach()
{
    return RasterEffects::reach(shadow());
}

QImage ButtonShadowViewModifier::apply(const QImage& content)
{
    return RasterEffects::withDropShadow(content, shadow());
}

QImage ButtonShadowViewModifier::shadowOf(const QImage& content)
{
    const RasterEffects::Shadow cast = shadow();
    // A span over the single local shadow, valid only for the length of this call.
    return RasterEffects::shadowsOf(content, std::span<const RasterEffects::Shadow>(&cast, 1));
}

void ButtonShadowViewModifier::paint(QPainter& painter, const QRectF& rect, const EffectKey& contentKey,
                                     const std::function<void(QPainter&)>& paint)
{
    // The content key is nested inside a "ButtonShadow" key, so the same content under a different
    // effect never shares a cached image.
    EffectKey key("ButtonShadow");
    key.add(contentKey);
    paintWithEffect(painter, rect, reach(), key, paint, &ButtonShadowViewModifier::apply);
}

} // namespace Plivon
