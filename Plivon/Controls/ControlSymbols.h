#pragma once
// Symbol images inside the themed controls, tinted as templates.

#include <QRectF>
#include <QString>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

/// The side of the square a symbol takes beside text of `fontSize` logical pixels.
double symbolSide(double fontSize);

/// Draws the symbol named `name` into `rect` in `color`.
void paintControlSymbol(QPainter& painter, const QString& name, const QRectF& rect, const Color& color);

} // namespace Plivon
