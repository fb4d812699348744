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

void ButtonShadowViewModifier::paint(QPainter& painter, const QRectF& rect, const EffectKey& contentKey,
                                     const std::function<void(QPainter&)>& paint)
{
    EffectKey key("ButtonShadow");
    key.add(contentKey);
    paintWithEffect(painter, rect, reach(), key, paint, &ButtonShadowViewModifier::apply);
}

} // namespace Plivon
