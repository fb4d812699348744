#pragma once
// Failure of the checksum computation before or while reading: the disc's layout gives some track no usable range,
// or the frames delivered for a track are not what was asked for.

#include <cstdint>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit::AccurateRip {

class ChecksumError final : public LocalizedError {
public:
    enum class Case : uint8_t {
        invalidAudioDiscTOC, ///< a track has no start (INDEX 01), or the disc has no frames
    };

    static ChecksumError invalidAudioDiscTOC() { return ChecksumError(Case::invalidAudioDiscTOC); }
    explicit ChecksumError(Case kind) : kind_(kind) {}

    Case kind() const { return kind_; }
    std::optional<std::string> errorDescription() const override
    {
        return std::string("The disc's table of contents gives a track no start (INDEX 01), so the disc's checksums "
                           "can't be computed.");
    }
    std::string typeName() const override { return "AccurateRip.ChecksumError.invalidAudioDiscTOC"; }
    bool operator==(const ChecksumError& other) const { return kind_ == other.kind_; }

private:
    Case kind_;
};

} // namespace PlivonKit::AccurateRip
