#pragma once
// Gradients shared by several views: colours spread evenly from the first stop to the last. The direction is the
// view's (an even row runs from top to bottom).

#include <vector>

#include "Plivon/Graphics/Color.h"

class QGradient;

namespace Plivon {

struct Gradient {
    std::vector<Color> colors;

    /// Puts the colours on `gradient` as evenly spaced stops (0 and 1 for two colours).
    void applyStops(QGradient& gradient) const;
    bool operator==(const Gradient&) const = default;
};

struct Gradients {
    /// The background of even rows: the primary colour at 0.08, then at 0.025.
    static const Gradient& evenRow();
};

} // namespace Plivon
