#pragma once
// Byte order of a DataCursor and of a reader's sample data.

#include <cstdint>

namespace PlivonKit {

enum class Endian : uint8_t {
    big,    ///< most significant byte first (AIFF)
    little, ///< least significant byte first (WAVE)
};

} // namespace PlivonKit
