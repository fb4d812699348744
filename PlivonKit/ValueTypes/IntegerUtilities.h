#pragma once
// The numbers that define CD digital audio, Roman numerals, decimal digit helpers and square roots, shared by the
// core library and the application.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace PlivonKit {

namespace CDDA {
/// Sample frames in one CD block (sector).
inline constexpr int64_t framesPerBlock = 588;
/// Blocks per second of audio.
inline constexpr int64_t blocksPerSecond = 75;
/// Sample frames per second: the CD-DA sample rate.
inline constexpr int64_t framesPerSecond = 44100;
static_assert(framesPerBlock * blocksPerSecond == framesPerSecond);
} // namespace CDDA

/// Constant texts shared by the library (components add their own nested namespaces, such as Metadata or Player).
namespace PlivonKitStrings {
/// Shown for a missing number: an out-of-range Roman numeral, an absent table cell.
inline constexpr std::string_view notAvailable = "N/A";
} // namespace PlivonKitStrings

template <typename T>
concept IntegerValue = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool>;

/// The magnitude of any integer as its unsigned type; exact for the smallest signed value too.
template <IntegerValue T>
constexpr std::make_unsigned_t<T> unsignedMagnitude(T value)
{
    using U = std::make_unsigned_t<T>;
    if constexpr (std::is_signed_v<T>) {
        return value < 0 ? static_cast<U>(U{0} - static_cast<U>(value)) : static_cast<U>(value);
    } else {
        return value;
    }
}

/// The Roman numeral of 1...3999; "N/A" for any other value.
std::string romanNumeral(int64_t value);

/// Decimal digits of the value's magnitude (1 for 0); the sign is not counted.
template <IntegerValue T>
constexpr int64_t digitCount(T value)
{
    auto magnitude = unsignedMagnitude(value);
    int64_t count = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++count;
    }
    return count;
}

/// The decimal digits of the value's magnitude, most significant first (0 gives {0}); the sign is dropped.
template <IntegerValue T>
std::vector<int64_t> decimalDigits(T value)
{
    auto magnitude = unsignedMagnitude(value);
    std::vector<int64_t> digits;
    do {
        digits.insert(digits.begin(), static_cast<int64_t>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

double squareRoot(double value);
float squareRoot(float value);
/// The square root of an integer converted to double.
template <std::signed_integral T>
double squareRoot(T value)
{
    return squareRoot(static_cast<double>(value));
}

} // namespace PlivonKit
