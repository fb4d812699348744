/*
 * Draws a symbol cell: centred in its bounds, always faint at the theme's off opacity, and when
 * lit drawn again in full colour inside the bloom modifier, whose effect key names this view and
 * the symbol.
 */
#include "Plivon/Display/DisplaySymbolView.h"

#include <QPainter>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/SymbolImage.h"

namespace Plivon {

QSizeF DisplaySymbolView::sizeHint() const
{
    return SymbolImage(image).sizeForPointSize(size);
}

void DisplaySymbolView::paint(QPainter& painter, const QRectF& bounds) const
{
    const SymbolImage symbol(image);
    const QSizeF drawn = symbol.sizeForPointSize(size);
    // Centred, so a bounds larger than the symbol leaves equal room around it.
    const QRectF rect(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    const Bloom::Colors& colors = theme.symbols;
    symbol.paint(painter, rect, colors.symbol.withOpacity(theme.offSymbolsOpacity));
    if (!isOn) {
        return;
    }
    EffectKey key("DisplaySymbolView");
    key.add(image);
    BloomViewModifier{colors, theme.glowProfile}.paint(painter, rect, key, [&](QPainter& lit) {
        // The lit pass gets its own painter, so the symbol is placed at its origin at the drawn
        // size.
        symbol.paint(lit, QRectF(QPointF(0, 0), rect.size()), colors.symbol);
    });
}

} // namespace Plivon
