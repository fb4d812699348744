/*
 * Paints straight onto the caller's QPainter: drawSwatch lays a colour over drawCheckerboard's
 * backdrop and frames it, and drawLabel sets text at a baseline. Each function saves the painter's
 * state and restores it before returning.
 */
#include "tools/gallery/GalleryPainting.h"

#include <QFont>

#include <cmath>

namespace Gallery {

void drawCheckerboard(QPainter& painter, const QRectF& rect)
{
    painter.save();
    // The clip trims the last squares, which can run past the right or bottom edge; restore then
    // drops the clip again.
    painter.setClipRect(rect);
    painter.fillRect(rect, QColor(200, 200, 200));
    constexpr double square = 4;
    for (double y = rect.top(); y < rect.bottom(); y += square) {
        // Row parity shifts alternate rows by one square: at y = top + 4, row is 1, so dark
        // squares start at left + 4 and step 8.
        const int row = static_cast<int>(std::lround((y - rect.top()) / square));
        for (double x = rect.left() + (row % 2) * square; x < rect.right(); x += 2 * square) {
            painter.fillRect(QRectF(x, y, square, square), QColor(120, 120, 120));
        }
    }
    painter.restore();
}

void drawSwatch(QPainter& painter, const QRectF& rect, const Plivon::Color& color)
{
    drawCheckerboard(painter, rect);
    painter.fillRect(rect, color.toQColor());
    painter.save();
    // A pen width of 0 is Qt's cosmetic hairline, one device pixel wide at any scale.
    painter.setPen(QPen(QColor(255, 255, 255, 60), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

void drawLabel(QPainter& painter, QPointF baseline, const QString& text, const Plivon::Color& color, int pixelSize,
               bool bold, bool monospace)
{
    QFont font(monospace ? "DejaVu Sans Mono" : "DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.save();
    painter.setFont(font);
    painter.setPen(color.toQColor());
    painter.drawText(baseline, text);
    painter.restore();
}

} // namespace Gallery
