/*
 * Fits the asset's width × height frame into the bounds with its proportions. The unlit image is
 * always drawn from the cache, and when lit the asset is drawn again in full colour through a
 * bloom modifier keyed by its name.
 */
#include "Plivon/Display/DisplayImageView.h"

#include <QPainter>

#include "Plivon/Display/DisplayImageAssets.h"
#include "Plivon/Graphics/BloomViewModifier.h"

namespace Plivon {

void DisplayImageView::paint(QPainter& painter, const QRectF& bounds) const
{
    // A zero, negative or NaN size draws nothing, since NaN fails both comparisons.
    if (!(width > 0 && height > 0)) {
        return;
    }
    QSizeF frame(width, height);
    frame.scale(bounds.size(), Qt::KeepAspectRatio);
    const QRectF rect(bounds.center() - QPointF(frame.width() / 2, frame.height() / 2), frame);
    const Bloom::Colors& colors = theme.symbols;
    DisplayImageAssets::drawKept(painter, image, rect, colors.symbol.withOpacity(theme.offSymbolsOpacity).toQColor());
    if (!isOn) {
        return;
    }
    EffectKey key("DisplayImageView");
    key.add(image);
    BloomViewModifier{colors, theme.glowProfile}.paint(painter, rect, key, [&](QPainter& lit) {
        DisplayImageAssets::draw(lit, image, QRectF(QPointF(0, 0), rect.size()), colors.symbol.toQColor());
    });
}

} // namespace Plivon
