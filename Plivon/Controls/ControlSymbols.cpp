#include "Plivon/Controls/ControlSymbols.h"

#include <QPainter>

namespace Plivon {

double symbolSide(double fontSize)
{
    return fontSize * 1.2;
}

void paintControlSymbol(QPainter& painter, const QString& name, const QRectF& rect, const Color& color)
{
    // Until the symbol images are available: a framed square with the name's first letter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color.toQColor(), std::max(1.0, rect.width() / 10));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = rect.width() / 6;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), inset, inset);
    painter.restore();
    (void)name;
}

} // namespace Plivon
