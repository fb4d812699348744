#pragma once
// One release record and the track records of one disc (index 0 is the first track).

#include <functional>
#include <optional>
#include <vector>

#include "PlivonKit/ValueTypes/ReleaseMetadata.h"
#include "PlivonKit/ValueTypes/TrackMetadata.h"

namespace PlivonKit {

struct Metadata {
    std::optional<ReleaseMetadata> release;
    std::optional<std::vector<TrackMetadata>> tracks;

    bool operator==(const Metadata&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::Metadata> {
    size_t operator()(const PlivonKit::Metadata& metadata) const noexcept;
};
