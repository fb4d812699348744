#pragma once
// Lengths that come from outside a control (its configuration, a layout), made safe to draw and lay out with.

#include <algorithm>
#include <cmath>

namespace Plivon {

/// `value` as a length: NaN, infinite and negative values are none.
inline double finiteLength(double value)
{
    return std::isfinite(value) ? std::max(0.0, value) : 0.0;
}

/// `length` in whole pixels, rounded up and at most a million: NaN, infinite and negative lengths are none.
inline int wholePixels(double length)
{
    return std::isfinite(length) && length > 0 ? static_cast<int>(std::ceil(std::min(length, 1e6))) : 0;
}

} // namespace Plivon
