#include "Plivon/Display/DotMatrixViewModifier.h"

#include <QPainter>

#include "Plivon/Display/DotMatrixMaskViewModifier.h"

namespace Plivon {

BloomViewModifier DotMatrixViewModifier::bloom() const
{
    return BloomViewModifier{theme.dotMatrixText, theme.glowProfile};
}

QImage DotMatrixViewModifier::apply(const QImage& content, const QRectF& area) const
{
    const Color symbol = theme.dotMatrixText.symbol;
    const QImage source = RasterEffects::premultiplied(content);
    const double ratio = source.devicePixelRatio();

    // The unlit field: the text colour at the off opacity over the whole area, in dots with the effect.
    QImage result = RasterEffects::transparentImage(source.size(), ratio);
    if (result.isNull()) {
        return result;
    }
    {
        QPainter painter(&result);
        painter.fillRect(area, symbol.withOpacity(theme.offSymbolsOpacity).toQColor());
    }
    if (theme.dotMatrixEffect) {
        DotMatrixMaskViewModifier().apply(result, area);
    }
    // Dark text is invisible and has nothing to cast a glow: the unlit field is all there is.
    if (!isOn) {
        return result;
    }
    // The text in the lit colour (its coverage kept, its own colours replaced), in dots, then its glow, which is not
    // masked.
    QImage lit = RasterEffects::tinted(source, symbol.toQColor());
    if (theme.dotMatrixEffect) {
        DotMatrixMaskViewModifier().apply(lit, area);
    }
    lit = bloom().apply(lit);
    QPainter painter(&result);
    painter.drawImage(QPointF(0, 0), lit);
    painter.end();
    return result;
}

void DotMatrixViewModifier::paint(QPainter& painter, const QRectF& area, const EffectKey& contentKey,
                                  const std::function<void(QPainter&)>& paint) const
{
    EffectKey key("DotMatrix");
    key.add(theme.dotMatrixEffect).add(isOn).add(theme.dotMatrixText.symbol).add(theme.offSymbolsOpacity);
    bloom().addTo(key);
    key.add(contentKey);
    paintCached(painter, area, glowMargin(), key, [&](QImage content, QPointF origin) {
        {
            QPainter contentPainter(&content);
            contentPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            contentPainter.translate(origin);
            paint(contentPainter);
        }
        return apply(content, QRectF(origin, area.size()));
    });
}

} // namespace Plivon
