/*
 * Builds an error's text: its own description when present, otherwise the generic form with type
 * name and optional line. what() computes this once and caches it.
 */
#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

std::string LocalizedError::genericDescription() const
{
    std::string text = "The operation couldn't be completed. (" + typeName();
    if (auto line = lineNumber()) {
        text += ", line " + std::to_string(*line);
    }
    return text + ")";
}

std::string LocalizedError::localizedDescription() const
{
    if (auto description = errorDescription()) {
        return *description;
    }
    return genericDescription();
}

const char* LocalizedError::what() const noexcept
{
    try {
        // call_once keeps the cached text stable across threads; if building it throws, a fixed
        // name is returned.
        std::call_once(whatOnce_, [this] { what_ = localizedDescription(); });
        return what_.c_str();
    } catch (...) {
        return "LocalizedError";
    }
}

} // namespace PlivonKit
