#pragma once
// Rounded rectangles with continuous corners: the curvature eases in from the straight edge instead of jumping to a
// circle, so a corner reaches about 1.53 times its radius along each edge. A corner too large for its rectangle for
// that becomes a plain circular corner of at most half the shorter side.

#include <QPainterPath>
#include <QRectF>

namespace Plivon {

struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static constexpr CornerRadii all(double radius) { return {radius, radius, radius, radius}; }
    constexpr bool operator==(const CornerRadii&) const = default;
};

/// The outline of `rect` with each corner rounded by its radius (0: a square corner).
QPainterPath continuousRoundedRect(const QRectF& rect, const CornerRadii& radii);

} // namespace Plivon
