#pragma once
// Combining hashes of a value's fields, for std::hash specialisations of value types that compare field by field.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace PlivonKit {

/// Mixes `value` into `seed`; the result depends on the order of the calls.
inline void hashCombine(size_t& seed, size_t value) noexcept
{
    // 64-bit variant of the boost mix, with a finaliser so that small integers spread.
    uint64_t x = seed + 0x9e3779b97f4a7c15ULL + value;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    seed = static_cast<size_t>(x ^ (x >> 31));
}

template <typename T>
void hashCombine(size_t& seed, const T& value)
{
    hashCombine(seed, std::hash<T>()(value));
}

} // namespace PlivonKit
