#pragma once
// The frames of the disc's stream that one track's checksums cover. A track's pregap belongs to the track before it.

#include <cstdint>

namespace PlivonKit::AccurateRip {

struct TrackRange {
    int64_t start = 0; ///< the key frame of the track's INDEX 01 cue
    int64_t end = 0;   ///< inclusive: the frame before the next track's INDEX 01, or the disc's last frame
    int64_t length = 0;
    bool operator==(const TrackRange&) const = default;
};

} // namespace PlivonKit::AccurateRip
