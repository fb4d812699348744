#pragma once
// Symbols and texts of the player window's bars and rows, drawn in one colour with the small button shadow under
// them, through the shared effect cache (an unchanged label is never blurred again).

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/SymbolImage.h"

class QPainter;

namespace Plivon {

/// The platform's standard grey that the bars' symbols and texts are drawn in.
inline constexpr Color barGray = Color::Platform::gray;

/// Draws `symbol` in `color`, fitted to `rect` (aspect kept, centred), with the button shadow under it.
void paintShadowedSymbol(QPainter& painter, const SymbolImage& symbol, const QRectF& rect, const Color& color);

/// Draws `text` in `font` and `color` inside `rect` with `alignment` (one line), with the button shadow under it.
void paintShadowedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                       const Color& color, Qt::Alignment alignment = Qt::AlignCenter);

/// The width of `text` in `font`, in logical pixels.
double textWidth(const QString& text, const QFont& font);

} // namespace Plivon
