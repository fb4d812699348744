#pragma once
// How much a sound server's sink takes at a time, learnt from how far its read index moved between replies.

#include <cstdint>
#include <optional>
#include <span>

namespace PlivonKit {

/// The sink's block: the largest length of which every step of `steps` (the read index's moves between the server's
/// replies, each over one or several blocks) is a whole multiple, give or take a frame or two and 3 % (a server that
/// resamples takes blocks whose length in our frames wavers), where the steps span different numbers of blocks. Absent
/// without steps, when every step is the same multiple of every length that fits (as the steps of a read index that
/// moves with the clock are), or when no such length of at least 32 frames fits: the sink then takes no blocks to
/// speak of.
std::optional<int64_t> sinkBlockFrames(std::span<const int64_t> steps);

} // namespace PlivonKit
