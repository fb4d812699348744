#include "PlivonKit/Audio/SinkBlock.h"

#include <algorithm>
#include <cmath>

namespace PlivonKit {

std::optional<int64_t> sinkBlockFrames(std::span<const int64_t> steps)
{
    int64_t smallest = 0;
    for (int64_t step : steps) {
        if (step > 0 && (smallest == 0 || step < smallest)) {
            smallest = step;
        }
    }
    if (smallest == 0) {
        return std::nullopt;
    }
    // The smallest step is a whole number of blocks: the first of its divisions that every step fits is the block.
    for (int64_t parts = 1; smallest / parts >= 32; ++parts) {
        const double block = static_cast<double>(smallest) / static_cast<double>(parts);
        const double tolerance = std::max(2.0, 0.03 * block);
        const bool fits = std::all_of(steps.begin(), steps.end(), [&](int64_t step) {
            if (step <= 0) {
                return true;
            }
            const double blocks = std::round(static_cast<double>(step) / block);
            return std::abs(static_cast<double>(step) - blocks * block) <= tolerance * std::max(1.0, blocks / 4);
        });
        if (fits) {
            return static_cast<int64_t>(std::ceil(block));
        }
    }
    return std::nullopt;
}

} // namespace PlivonKit
