#pragma once
// Paints a laid-out line of console-font dots with QPainter, at any device pixel ratio.

#include <QColor>
#include <QImage>
#include <QPointF>

#include "Plivon/Graphics/PsfTextLayout.h"

class QPainter;

namespace Plivon {

class PsfTextPainter {
public:
    /// The dots as an image of one pixel per dot: `color` where lit, transparent elsewhere (ARGB32 premultiplied).
    /// A copy; a null image for an empty layout.
    static QImage image(const PsfTextLayout& layout, const QColor& color);

    /// Draws the dots with the layout's top-left corner at `topLeft`, each dot a square of `dotSize` logical
    /// pixels. Dots are scaled without smoothing, so they keep hard edges at every pixel ratio; where a dot is not a
    /// whole number of device pixels, neighbouring dots differ in size by one device pixel.
    static void draw(QPainter& painter, const PsfTextLayout& layout, QPointF topLeft, double dotSize,
                     const QColor& color);
};

} // namespace Plivon
