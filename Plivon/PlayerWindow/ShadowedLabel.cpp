/*
 * Paints a symbol or one line of text through ButtonShadowViewModifier, which takes a cache key
 * and a callback that draws the content into a layer whose origin is the rect's corner and whose
 * size is the rect's. The key names every input of that drawing, so an unchanged label reuses its
 * shadowed image. An empty symbol or text, or an invalid rect, draws nothing.
 */
#include "Plivon/PlayerWindow/ShadowedLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"

namespace Plivon {

void paintShadowedSymbol(QPainter& painter, const SymbolImage& symbol, const QRectF& rect, const Color& color)
{
    if (symbol.isEmpty() || !rect.isValid()) {
        return;
    }
    EffectKey key("ShadowedSymbol");
    key.add(symbol.name()).add(color);
    ButtonShadowViewModifier::paint(
        painter, rect, key, [&](QPainter& layer) { symbol.paint(layer, QRectF(QPointF(0, 0), rect.size()), color); });
}

void paintShadowedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                       const Color& color, Qt::Alignment alignment)
{
    if (text.isEmpty() || !rect.isValid()) {
        return;
    }
    EffectKey key("ShadowedText");
    // The font goes in as its full description string and the alignment as its flag bits, so a
    // change of size, weight or alignment makes a new key.
    key.add(text.toStdString()).add(font.toString().toStdString()).add(color).add(static_cast<int>(alignment));
    ButtonShadowViewModifier::paint(painter, rect, key, [&](QPainter& layer) {
        layer.setFont(font);
        layer.setPen(color.toQColor());
        layer.drawText(QRectF(QPointF(0, 0), rect.size()), static_cast<int>(alignment) | Qt::TextSingleLine, text);
    });
}

double textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace Plivon
