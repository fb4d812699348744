#pragma once
// Random (version 4) identifiers, for discs, tracks and cues.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace PlivonKit {

class Uuid {
public:
    /// A new random identifier.
    Uuid();
    /// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" (upper case, as the platform prints them).
    std::string uuidString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::Uuid> {
    size_t operator()(const PlivonKit::Uuid& uuid) const noexcept
    {
        size_t value = 0;
        for (auto byte : uuid.bytes()) {
            value = value * 131 + byte;
        }
        return value;
    }
};
