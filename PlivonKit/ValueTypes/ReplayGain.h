#pragma once
// Loudness data of a track or a disc, as its ReplayGain tags give it.

#include <cstddef>
#include <functional>

#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit {

struct ReplayGain {
    double gain = 0; ///< adjustment in decibels
    double peak = 0; ///< peak amplitude

    /// Numeric equality: 0.0 equals -0.0, and a NaN equals nothing.
    bool operator==(const ReplayGain&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::ReplayGain> {
    size_t operator()(const PlivonKit::ReplayGain& value) const noexcept
    {
        // -0.0 hashes as 0.0, since the two are equal.
        size_t seed = 0;
        PlivonKit::hashCombine(seed, value.gain == 0 ? 0.0 : value.gain);
        PlivonKit::hashCombine(seed, value.peak == 0 ? 0.0 : value.peak);
        return seed;
    }
};
