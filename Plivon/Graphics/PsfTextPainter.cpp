/*
 * Converts a layout's dot grid into a premultiplied image of one pixel per dot, and draws that
 * image scaled with smoothing off so the dots keep hard edges.
 */
#include "Plivon/Graphics/PsfTextPainter.h"

#include <QPainter>

namespace Plivon {

QImage PsfTextPainter::image(const PsfTextLayout& layout, const QColor& color)
{
    if (layout.columns() == 0 || layout.rows() == 0) {
        return {};
    }
    QImage image(layout.columns(), layout.rows(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied once, so every lit pixel gets the same value; unlit pixels are 0, fully
    // transparent.
    const QRgb lit = qPremultiply(color.rgba());
    for (int y = 0; y < layout.rows(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto dots = layout.dotRow(y);
        for (int x = 0; x < layout.columns(); ++x) {
            line[x] = dots[size_t(x)] != 0 ? lit : 0;
        }
    }
    return image;
}

void PsfTextPainter::draw(QPainter& painter, const PsfTextLayout& layout, QPointF topLeft, double dotSize,
                          const QColor& color)
{
    const QImage dots = image(layout, color);
    // !(dotSize > 0) also rejects NaN, so a zero, negative or NaN dot size draws nothing.
    if (dots.isNull() || !(dotSize > 0)) {
        return;
    }
    // save and restore leave the caller's render hints as they were after smoothing is turned off.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(topLeft, QSizeF(layout.columns() * dotSize, layout.rows() * dotSize)), dots);
    painter.restore();
}

} // namespace Plivon
