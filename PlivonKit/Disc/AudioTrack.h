#pragma once
// One track of a disc: its zero-based index, its metadata and the positions of its cues in the disc's `cues`.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/ValueTypes/CanonicalText.h"
#include "PlivonKit/Platform/Uuid.h"
#include "PlivonKit/ValueTypes/TrackMetadata.h"

namespace PlivonKit {

struct AudioTrack {
    Uuid id;
    /// Zero-based track index; the track's number is `index` + 1.
    int64_t index = 0;
    std::optional<TrackMetadata> metadata;
    /// Positions in the disc's `cues` of this track's cues, ascending.
    std::vector<int64_t> cueIndices;

    int64_t number() const { return index + 1; }

    bool operator==(const AudioTrack&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioTrack> {
    size_t operator()(const PlivonKit::AudioTrack& track) const noexcept
    {
        using PlivonKit::hashCombine;
        size_t seed = 0;
        hashCombine(seed, track.id);
        hashCombine(seed, track.index);
        PlivonKit::hashOptional(seed, track.metadata);
        hashCombine(seed, track.cueIndices.size());
        for (int64_t cueIndex : track.cueIndices) {
            hashCombine(seed, cueIndex);
        }
        return seed;
    }
};
