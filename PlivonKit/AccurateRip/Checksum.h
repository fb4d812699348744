#pragma once
// The checksums of one track at every offset of a window.

#include <cstdint>
#include <vector>

#include "PlivonKit/AccurateRip/Signature.h"

namespace PlivonKit::AccurateRip {

struct Checksum {
    struct Entry {
        /// Read offset in sample frames: positive reads the track late.
        int64_t offset = 0;
        Signature signature;
        bool operator==(const Entry&) const = default;
    };

    /// Zero-based position of the track on the disc.
    int64_t trackIndex = 0;
    /// One entry per offset from -radius to +radius, ascending; only offset 0 carries a V2 value.
    std::vector<Entry> entries;
    bool operator==(const Checksum&) const = default;
};

} // namespace PlivonKit::AccurateRip
