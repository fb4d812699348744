#pragma once
// One release record and the track records of one disc (index 0 is the first track).

#include <functional>
#include <optional>
#include <vector>

#include "PlivonKit/Platform/Url.h"

#include "PlivonKit/ValueTypes/ReleaseMetadata.h"
#include "PlivonKit/ValueTypes/TrackMetadata.h"

namespace PlivonKit {

struct Metadata {
    std::optional<ReleaseMetadata> release;
    std::optional<std::vector<TrackMetadata>> tracks;

    /// Reads the tags of audio files (one per track, in track order) into a present release record and one
    /// track record per file. Runs on any thread; see TagLoader.h for the rules. Throws FileError or
    /// TagLoaderError for a file that cannot be read.
    static Metadata loadFromAudioFiles(const std::vector<Url>& urls);

    bool operator==(const Metadata&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::Metadata> {
    size_t operator()(const PlivonKit::Metadata& metadata) const noexcept;
};
