#pragma once
// The step in which the buffering engine reports its level: a second's or a tenth of a second's worth of buffers.

namespace PlivonKit {

enum class BufferLevelGranularity {
    second,     ///< one second of buffers (the default, and what the player always uses)
    decisecond, ///< a tenth of a second of buffers
};

} // namespace PlivonKit
