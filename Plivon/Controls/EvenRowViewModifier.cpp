/*
 * Paints the zebra band over a whole row flagged even as a vertical gradient; odd or invalid rows
 * are left untouched.
 */
#include "Plivon/Controls/EvenRowViewModifier.h"

#include <QLinearGradient>
#include <QPainter>

#include "Plivon/Themes/Gradients.h"

namespace Plivon {

void EvenRowViewModifier::paint(QPainter& painter, const QRectF& row) const
{
    if (!even || !row.isValid()) {
        return;
    }
    QLinearGradient gradient(row.topLeft(), row.bottomLeft());
    Gradients::evenRow().applyStops(gradient);
    painter.fillRect(row, gradient);
}

} // namespace Plivon
