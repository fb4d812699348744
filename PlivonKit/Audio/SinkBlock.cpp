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
        bool fits = true;
        std::optional<double> multiple;
        bool severalMultiples = false;
        for (int64_t step : steps) {
            if (step <= 0) {
                continue;
            }
            const double blocks = std::round(static_cast<double>(step) / block);
            fits = fits && std::abs(static_cast<double>(step) - blocks * block) <= tolerance * std::max(1.0, blocks / 4);
            severalMultiples = severalMultiples || (multiple && *multiple != blocks);
            multiple = blocks;
        }
        // Steps that are all one multiple say nothing of blocks: a read index that moves with the clock, asked at a
        // steady pace, moves as much between every two replies.
        if (fits && severalMultiples) {
            return static_cast<int64_t>(std::ceil(block));
        }
    }
    return std::nullopt;
}

} // namespace PlivonKit
