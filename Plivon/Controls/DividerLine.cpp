/*
 * Sizes and paints a divider as a filled rectangle with continuous corners across its bounds.
 */
#include "Plivon/Controls/DividerLine.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ContinuousRoundedRect.h"

namespace Plivon {

QSizeF DividerLine::sizeHint() const
{
    return {0, std::isfinite(height) ? std::max(0.0, height) : 0.0};
}

void DividerLine::paint(QPainter& painter, const QRectF& bounds) const
{
    // A zero, negative or non-finite height, or an invalid rect, draws nothing.
    if (!(height > 0) || !std::isfinite(height) || !bounds.isValid()) {
        return;
    }
    const QRectF line(bounds.left(), bounds.center().y() - height / 2, bounds.width(), height);
    // A negative or non-finite radius gives square corners; continuousRoundedRect turns one too
    // large for the height into a circular corner of at most half the height.
    const double corner = std::isfinite(radius) ? std::max(radius, 0.0) : 0.0;
    const QPainterPath path = continuousRoundedRect(line, CornerRadii::all(corner));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color.toQColor());
    painter.restore();
}

} // namespace Plivon
