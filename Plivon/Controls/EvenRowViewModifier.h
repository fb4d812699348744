#pragma once
// The faint zebra band behind alternate rows of the tables and the track list. The caller decides which rows count
// as even; the row's own content is drawn over the band unchanged.

#include <QRectF>

class QPainter;

namespace Plivon {

struct EvenRowViewModifier {
    /// Paint the band behind this row.
    bool even = false;

    /// Fills `row` with the even-row gradient (top to bottom) when `even`; leaves it untouched otherwise.
    void paint(QPainter& painter, const QRectF& row) const;

    bool operator==(const EvenRowViewModifier&) const = default;
};

} // namespace Plivon
