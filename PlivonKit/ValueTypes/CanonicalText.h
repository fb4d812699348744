#pragma once
// Equality and hashing of optional texts under Unicode canonical equivalence, for the metadata records.

#include <cstddef>
#include <optional>
#include <string>

#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

/// Absent equals only absent; present texts compare under canonical equivalence.
inline bool canonicallyEqualText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a.has_value() == b.has_value() && (!a || Unicode::canonicallyEqual(*a, *b));
}

/// Feeds a presence marker, then the text's canonical hash when present.
inline void hashCanonicalText(size_t& seed, const std::optional<std::string>& text)
{
    hashCombine(seed, text.has_value());
    if (text) {
        hashCombine(seed, Unicode::canonicalHash(*text));
    }
}

/// Feeds a presence marker, then the value's hash when present.
template <typename T>
void hashOptional(size_t& seed, const std::optional<T>& value)
{
    hashCombine(seed, value.has_value());
    if (value) {
        hashCombine(seed, *value);
    }
}

} // namespace PlivonKit
