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
    QImage lit = RasterEffects::premultiplied(content);
    if (isOn) {
        // The text in the lit colour: its coverage kept, its own colours replaced.
        QPainter painter(&lit);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), lit.deviceIndependentSize()), symbol.toQColor());
    }
    if (isOn && theme.dotMatrixEffect) {
        DotMatrixMaskViewModifier().apply(lit, area);
    }
    // Dark text has nothing to cast a glow: the result is the unlit field alone.
    if (isOn) {
        lit = bloom().apply(lit);
    }

    QImage result(lit.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(lit.devicePixelRatio());
    result.fill(Qt::transparent);
    {
        QImage unlit(lit.size(), QImage::Format_ARGB32_Premultiplied);
        unlit.setDevicePixelRatio(lit.devicePixelRatio());
        unlit.fill(Qt::transparent);
        {
            QPainter painter(&unlit);
            painter.fillRect(area, symbol.withOpacity(theme.offSymbolsOpacity).toQColor());
        }
        if (theme.dotMatrixEffect) {
            DotMatrixMaskViewModifier().apply(unlit, area);
        }
        QPainter painter(&result);
        painter.drawImage(QPointF(0, 0), unlit);
        if (isOn) {
            painter.drawImage(QPointF(0, 0), lit);
        }
    }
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
