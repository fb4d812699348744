#pragma once
// The two AccurateRip checksums of one track read at one offset.

#include <array>
#include <cstdint>
#include <functional>

#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit::AccurateRip {

/// Which of the two checksums.
enum class Version : uint8_t { v1, v2 };
inline constexpr std::array<Version, 2> allVersions{Version::v1, Version::v2};

struct Signature {
    uint32_t v1 = 0;
    /// 0 where no V2 value was computed (every offset but 0).
    uint32_t v2 = 0;

    static constexpr Signature zero() { return {}; }
    uint32_t value(Version version) const { return version == Version::v1 ? v1 : v2; }
    bool operator==(const Signature&) const = default;
};

} // namespace PlivonKit::AccurateRip

template <>
struct std::hash<PlivonKit::AccurateRip::Signature> {
    size_t operator()(const PlivonKit::AccurateRip::Signature& signature) const noexcept
    {
        size_t seed = 0;
        PlivonKit::hashCombine(seed, signature.v1);
        PlivonKit::hashCombine(seed, signature.v2);
        return seed;
    }
};
