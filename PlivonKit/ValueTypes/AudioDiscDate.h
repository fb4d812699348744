#pragma once
// A release date: a year, optionally a month, optionally a day (a day only together with a month).
// Dates come from the text of a cue sheet's DATE command or an audio file's DATE tag; `parse` accepts
// only dates that exist in the Gregorian calendar, from 1857 on, with no upper limit on the year.

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace PlivonKit {

class AudioDiscDate {
public:
    /// How many days a month has.
    enum class MonthType : uint8_t {
        february,  ///< 28, or 29 in a leap year
        thirty,    ///< 30
        thirtyOne, ///< 31
    };

    static constexpr int64_t earliestYear = 1857;

    /// Parses "year[sep month[sep day]]", where a separator is a run of "-" and "/" and white space
    /// around items is skipped. Throws, with `line` (-1 when absent):
    /// CueSheetErrors::SyntaxError::noArgument ("DATE") for a blank text, or one of
    /// CueSheetErrors::SyntaxError::DateError and its nested year, month and day errors.
    static AudioDiscDate parse(std::string_view text, std::optional<int64_t> line = std::nullopt);

    /// A year alone. No validation: dates from outside go through `parse`.
    explicit AudioDiscDate(int64_t year) : year_(year) {}
    AudioDiscDate(int64_t year, int month) : year_(year), month_(month) {}
    AudioDiscDate(int64_t year, int month, int day) : year_(year), month_(month), day_(day) {}

    /// 1986-09-24; nothing in the player reads it.
    static AudioDiscDate sample() { return AudioDiscDate(1986, 9, 24); }

    int64_t year() const { return year_; }
    std::optional<int> month() const { return month_; }
    /// Present only together with a month.
    std::optional<int> day() const { return day_; }

    /// Absent without a month or for a month outside 1...12.
    std::optional<MonthType> monthType() const;
    static std::optional<MonthType> monthTypeOf(int64_t month);
    static bool isLeapYear(int64_t year);
    bool isLeapYear() const { return isLeapYear(year_); }

    /// "1999", "1999-05" or "1999-05-07".
    std::string description() const;

    bool operator==(const AudioDiscDate&) const = default;
    /// Within one year a date with a month sorts before the year alone, and a date with a day before a date
    /// with only a month; across years, by year.
    bool operator<(const AudioDiscDate& other) const;
    bool operator>(const AudioDiscDate& other) const { return other < *this; }
    bool operator<=(const AudioDiscDate& other) const { return !(other < *this); }
    bool operator>=(const AudioDiscDate& other) const { return !(*this < other); }

private:
    int64_t year_;
    std::optional<int> month_;
    std::optional<int> day_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioDiscDate> {
    size_t operator()(const PlivonKit::AudioDiscDate& date) const noexcept;
};
