#pragma once
// A thin line with continuous rounded corners in one colour, as wide as its container and `height` points tall,
// centred vertically. The tables draw theirs thin (radius 0.5, height 1), the track list regular (radius 0.75,
// height 1.5).

#include <QRectF>
#include <QSizeF>

#include <cstdint>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

struct DividerLine {
    /// Names the line's heaviness; the drawing follows `radius` and `height`.
    enum class Weight : uint8_t { thin, regular, semibold };

    Color color;
    Weight weight = Weight::thin;
    /// Corner radius, in points.
    double radius = 0.5;
    /// Thickness, in points.
    double height = 1;

    /// No width of its own (it takes what its container offers), `height` tall.
    QSizeF sizeHint() const;
    /// Fills the full width of `bounds`, `height` tall, centred vertically.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const DividerLine&) const = default;
};

} // namespace Plivon
