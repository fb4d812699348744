#pragma once
// The tracks that agree with the database at one read offset, and how strongly.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "PlivonKit/AccurateRip/Signature.h"
#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit::AccurateRip {

/// The summed confidence of the submissions whose CRC equals a track's V1 and its V2 checksum.
struct Confidence {
    int64_t v1 = 0;
    int64_t v2 = 0;

    static constexpr Confidence zero() { return {}; }
    bool isZero() const { return v1 == 0 && v2 == 0; }
    int64_t value(Version version) const { return version == Version::v1 ? v1 : v2; }
    bool operator==(const Confidence&) const = default;
};

struct TrackMatch {
    int64_t trackIndex = 0;
    /// The track's V1 at this offset and, at offset 0 only, its V2.
    Signature signature;
    Confidence confidence;
    bool operator==(const TrackMatch&) const = default;
};

struct OffsetMatch {
    int64_t offset = 0;
    /// In track order, at most one per track.
    std::vector<TrackMatch> trackMatches;

    /// The sum of V1 and V2 confidence over the track matches.
    int64_t totalConfidence() const;
    /// A copy of the first track match of that track; absent when the track did not match here.
    std::optional<TrackMatch> trackMatch(int64_t trackIndex) const;
    bool operator==(const OffsetMatch&) const = default;
};

} // namespace PlivonKit::AccurateRip

template <>
struct std::hash<PlivonKit::AccurateRip::Confidence> {
    size_t operator()(const PlivonKit::AccurateRip::Confidence& confidence) const noexcept
    {
        size_t seed = 0;
        PlivonKit::hashCombine(seed, confidence.v1);
        PlivonKit::hashCombine(seed, confidence.v2);
        return seed;
    }
};
