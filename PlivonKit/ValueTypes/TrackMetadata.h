#pragma once
// What is known about one track. Texts compare under Unicode canonical equivalence.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/ValueTypes/Artists.h"
#include "PlivonKit/ValueTypes/ReplayGain.h"

namespace PlivonKit {

struct TrackMetadata {
    std::optional<std::string> isrc; ///< as written in the source, unchecked
    Artists artists;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    /// Titles of the track's subdivisions by their position in the track (0: the first, the pregap when
    /// there is one). Entries may be absent, and the list may be shorter than the track's subdivisions.
    std::vector<std::optional<std::string>> chaptersTitle;
    std::optional<ReplayGain> replayGain;

    bool operator==(const TrackMetadata& other) const;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::TrackMetadata> {
    size_t operator()(const PlivonKit::TrackMetadata& track) const noexcept;
};
