#pragma once
// What a checksum computation or a verification run throws when its stop token asked it to stop. It says nothing
// about the disc or the database: a caller that cancelled shows nothing for it, where it would show an error.

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit::AccurateRip {

class VerificationCancelled final : public LocalizedError {
public:
    std::optional<std::string> errorDescription() const override
    {
        return std::string("The verification was cancelled.");
    }
    std::string typeName() const override { return "AccurateRip.VerificationCancelled"; }
    bool operator==(const VerificationCancelled&) const { return true; }
};

} // namespace PlivonKit::AccurateRip
