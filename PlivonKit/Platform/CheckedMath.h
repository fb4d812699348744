#pragma once
// Checked integer arithmetic and double-to-integer conversion for values that come from outside
// (headers, cue sheets, servers): every operation answers absent instead of overflowing.

#include <cmath>
#include <cstdint>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

namespace PlivonKit {

template <std::integral T>
std::optional<T> checkedAdd(T a, T b)
{
    T result;
    if (__builtin_add_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

template <std::integral T>
std::optional<T> checkedSub(T a, T b)
{
    T result;
    if (__builtin_sub_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

template <std::integral T>
std::optional<T> checkedMul(T a, T b)
{
    T result;
    if (__builtin_mul_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

/// The value as T when it is an integer type's value in range; absent otherwise.
template <std::integral T, std::integral U>
std::optional<T> checkedCast(U value)
{
    if (!std::in_range<T>(value)) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

/// A finite double truncated toward zero into T's range; absent for NaN, infinities and out-of-range values.
template <std::integral T>
std::optional<T> checkedCast(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    double truncated = std::trunc(value);
    // Compare against 2^(bits) bounds in double, exactly representable.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double upperExclusive = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (truncated < lowest || truncated >= upperExclusive) {
        return std::nullopt;
    }
    return static_cast<T>(truncated);
}

/// Saturating 64-bit arithmetic: results outside the range stick to the nearest limit.
inline int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t result;
    if (__builtin_add_overflow(a, b, &result)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return result;
}

inline int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t result;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return result;
}

inline int64_t saturatingMul(int64_t a, int64_t b)
{
    int64_t result;
    if (__builtin_mul_overflow(a, b, &result)) {
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return result;
}

} // namespace PlivonKit
