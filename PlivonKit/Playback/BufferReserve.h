#pragma once
// How much audio the buffering engine reads ahead. Stored in the settings as its raw text of minutes and seconds.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

class BufferReserve {
public:
    enum Value : int {
        fifteenSeconds, ///< "0:15"
        thirtySeconds,  ///< "0:30"
        oneMinute,      ///< "1:00"
        twoMinutes,     ///< "2:00"
        fiveMinutes,    ///< "5:00"
    };

    constexpr BufferReserve(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    /// Exactly one of the five texts; absent for any other text ("0:45", "00:15").
    static std::optional<BufferReserve> fromRawValue(std::string_view rawValue);
    static constexpr std::array<Value, 5> allCases{fifteenSeconds, thirtySeconds, oneMinute, twoMinutes, fiveMinutes};

    std::string rawValue() const;
    std::string id() const { return rawValue(); }
    /// The reserve's length in whole seconds (15, 30, 60, 120 or 300).
    int wholeSeconds() const;
    /// The same as a Double.
    double seconds() const { return wholeSeconds(); }
    /// The reserve's length at a sample rate: whole seconds times the rate, at that rate.
    Timecode timecode(int64_t sampleRate) const { return Timecode(wholeSeconds() * sampleRate, sampleRate); }

private:
    Value value_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::BufferReserve> {
    size_t operator()(PlivonKit::BufferReserve reserve) const noexcept
    {
        return std::hash<std::string>()(reserve.rawValue());
    }
};
