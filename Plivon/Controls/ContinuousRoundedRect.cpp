#include "Plivon/Controls/ContinuousRoundedRect.h"

#include <algorithm>
#include <cmath>

namespace Plivon {

namespace {

// How far along each edge a continuous corner of radius 1 reaches.
constexpr double continuousExtent = 1.52866483;
// The control distance that makes a cubic Bézier follow a quarter circle.
constexpr double circleControl = 0.5522847498;

/// One corner at `corner`, met travelling along `in` and left along `out` (unit vectors, clockwise on screen).
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, double radius, double shortSide, bool first)
{
    const auto at = [&](double along, double across, double r) { return corner - along * r * in + across * r * out; };
    const auto start = [&](QPointF point) {
        if (first) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    };
    if (!(radius > 0)) {
        start(corner);
        return;
    }
    if (radius * continuousExtent <= shortSide / 2) {
        const double r = radius;
        start(at(continuousExtent, 0, r));
        path.cubicTo(at(1.08849323, 0, r), at(0.86840689, 0, r), at(0.66993427, 0.06549600, r));
        path.lineTo(at(0.63149399, 0.07491100, r));
        path.cubicTo(at(0.37282392, 0.16905899, r), at(0.16906013, 0.37282401, r), at(0.07491176, 0.63149399, r));
        path.cubicTo(at(0, 0.86840701, r), at(0, 1.08849299, r), at(0, continuousExtent, r));
        return;
    }
    const double r = std::min(radius, shortSide / 2);
    start(at(1, 0, r));
    path.cubicTo(at(1 - circleControl, 0, r), at(0, 1 - circleControl, r), at(0, 1, r));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, const CornerRadii& radii)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const double shortSide = std::min(r.width(), r.height());
    if (!(shortSide > 0)) {
        path.addRect(r);
        return path;
    }
    // Clockwise from the top-left corner.
    addCorner(path, r.topLeft(), QPointF(0, -1), QPointF(1, 0), radii.topLeft, shortSide, true);
    addCorner(path, r.topRight(), QPointF(1, 0), QPointF(0, 1), radii.topRight, shortSide, false);
    addCorner(path, r.bottomRight(), QPointF(0, 1), QPointF(-1, 0), radii.bottomRight, shortSide, false);
    addCorner(path, r.bottomLeft(), QPointF(-1, 0), QPointF(0, -1), radii.bottomLeft, shortSide, false);
    path.closeSubpath();
    return path;
}

} // namespace Plivon
