/*
 * Converts the five reserve choices to and from their settings text and to whole seconds.
 */
#include "PlivonKit/Playback/BufferReserve.h"

namespace PlivonKit {

std::optional<BufferReserve> BufferReserve::fromRawValue(std::string_view rawValue)
{
    // Matches only the exact text of one of the cases, by comparing it with each case's
    // `rawValue`.
    for (auto value : allCases) {
        if (BufferReserve(value).rawValue() == rawValue) {
            return BufferReserve(value);
        }
    }
    return std::nullopt;
}

std::string BufferReserve::rawValue() const
{
    switch (value_) {
    case fifteenSeconds: return "0:15";
    case thirtySeconds: return "0:30";
    case oneMinute: return "1:00";
    case twoMinutes: return "2:00";
    case fiveMinutes: return "5:00";
    }
    // Reached only for a value outside the five cases, which then reads as fifteen seconds.
    return "0:15";
}

int BufferReserve::wholeSeconds() const
{
    switch (value_) {
    case fifteenSeconds: return 15;
    case thirtySeconds: return 30;
    case oneMinute: return 60;
    case twoMinutes: return 120;
    case fiveMinutes: return 300;
    }
    return 15;
}

} // namespace PlivonKit
