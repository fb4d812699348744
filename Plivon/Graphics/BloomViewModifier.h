#pragma once
// The glow of every lit element: the glow, halo and diffusion shadows of a Bloom profile, each laid under the result
// of the ones before it, so that the halo also spreads the glow and the diffusion spreads both. The element itself
// is drawn by its view (usually in `colors.symbol`); the modifier only adds the shadows. A shadow at opacity 0 adds
// nothing, whatever its radius and offset.

#include <QImage>
#include <QRectF>

#include <array>
#include <functional>

#include "Plivon/Graphics/Bloom.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"

class QPainter;

namespace Plivon {

struct BloomViewModifier {
    Bloom::Colors colors;
    Bloom::Profile profile;

    /// The glow, halo and diffusion shadows, in that order.
    std::array<RasterEffects::Shadow, 3> shadows() const;
    /// How far, in points, the glow can reach beyond the element: the room a glowing view keeps around it.
    double reach() const;
    /// `content` (an image at any pixel ratio, with room around the element) with the glow laid under it.
    QImage apply(const QImage& content) const;
    /// Adds the colours and profile to a cache key.
    void addTo(EffectKey& key) const;

    /// Draws the element that `paint` draws (in logical coordinates with the origin at `rect`'s top-left corner)
    /// with its glow, through the shared effect cache; `contentKey` names what `paint` draws.
    void paint(QPainter& painter, const QRectF& rect, const EffectKey& contentKey,
               const std::function<void(QPainter&)>& paint) const;

    bool operator==(const BloomViewModifier&) const = default;
};

} // namespace Plivon
