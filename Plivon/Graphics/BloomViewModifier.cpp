/*
 * Turns a bloom's colours and profile into three raster shadows, glow then halo then diffusion,
 * and uses them to measure how far the glow reaches, to draw the shadows under content, and to
 * build effect-cache keys. paint combines addTo's key with the caller's content key and passes
 * reach and apply to paintWithEffect. The shadows are rebuilt from colors and profile on each
 * call.
 */
#include "Plivon/Graphics/BloomViewModifier.h"

namespace Plivon {

namespace {

RasterEffects::Shadow shadowOf(const Color& color, const Bloom::ShadowProfile& profile)
{
    return RasterEffects::Shadow{color.toQColor(), profile.radius, profile.opacity, QPointF(profile.x, profile.y)};
}

} // namespace

std::array<RasterEffects::Shadow, 3> BloomViewModifier::shadows() const
{
    return {shadowOf(colors.glow, profile.glow), shadowOf(colors.halo, profile.halo),
            shadowOf(colors.diffusion, profile.diffusion)};
}

double BloomViewModifier::reach() const
{
    const auto all = shadows();
    return RasterEffects::reach(all);
}

QImage BloomViewModifier::apply(const QImage& content) const
{
    const auto all = shadows();
    return RasterEffects::withShadowsUnder(content, all);
}

void BloomViewModifier::addTo(EffectKey& key) const
{
    // The element's own colour, which callers draw it in; of the shadows only what reaches the pixels: an invisible
    // shadow draws nothing whatever its numbers.
    key.add(colors.symbol);
    for (const RasterEffects::Shadow& shadow : shadows()) {
        // The flag goes in for every shadow so keys stay aligned: with only glow visible or only
        // halo visible, and equal numbers, keys would otherwise match.
        key.add(shadow.isVisible());
        if (shadow.isVisible()) {
            key.add(shadow.color).add(shadow.radius).add(shadow.opacity).add(shadow.offset);
        }
    }
}

void BloomViewModifier::paint(QPainter& painter, const QRectF& rect, const EffectKey& contentKey,
                              const std::function<void(QPainter&)>& paint) const
{
    EffectKey key("Bloom");
    addTo(key);
    key.add(contentKey);
    paintWithEffect(painter, rect, reach(), key, paint, [this](const QImage& content) { return apply(content); });
}

} // namespace Plivon
