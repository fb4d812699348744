#pragma once
// Drawing helpers the gallery's pages share: swatches over a checkerboard (so opacity shows), labels.

#include <QPainter>
#include <QRectF>
#include <QString>

#include "Plivon/Graphics/Color.h"

namespace Gallery {

/// A light and dark checkerboard of 4-pixel squares, the backdrop of translucent colours.
void drawCheckerboard(QPainter& painter, const QRectF& rect);

/// `color` over a checkerboard, with a hairline frame.
void drawSwatch(QPainter& painter, const QRectF& rect, const Plivon::Color& color);

/// Text in a sans-serif face of `pixelSize`, in `color`, with its baseline at `baseline`.
void drawLabel(QPainter& painter, QPointF baseline, const QString& text, const Plivon::Color& color,
               int pixelSize = 11, bool bold = false, bool monospace = false);

} // namespace Gallery
