/*
 * Parses and compares release dates. parse hands the text to DateScanner, which turns it into code
 * points and reads signed integers and separator runs one at a time, skipping white space before
 * each. After the year, after the month and after the day it checks whether only white space is
 * left, and if so it returns the shorter date. Each item is range-checked in turn, and the day is
 * checked last against its month's length from monthTypeOf and isLeapYear. Ordering, description
 * and hashing look at whether the month and day are present before their values.
 */
#include "PlivonKit/ValueTypes/AudioDiscDate.h"

#include <limits>
#include <vector>

#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/Platform/Unicode.h"
#include "PlivonKit/ValueTypes/CueSheetErrors.h"

namespace PlivonKit {

namespace {

using SyntaxError = CueSheetErrors::SyntaxError;
using DateError = SyntaxError::DateError;

/// Just what dates need of a text scanner: white space and line breaks are skipped before each item,
/// and `atEnd` is true when only such characters are left.
class DateScanner {
public:
    // Broken UTF-8 cannot hold a date; its bytes become U+FFFD and fail where they stand.
    explicit DateScanner(std::string_view text) : text_(Unicode::codePointsReplacingInvalid(text)) {}

    const std::vector<char32_t>& codePoints() const { return text_; }

    // True for an empty remainder as well, so a text that ends right after a number gives a
    // shorter date.
    bool atEnd() const
    {
        for (size_t i = position_; i < text_.size(); ++i) {
            if (!Unicode::isWhitespaceOrNewline(text_[i])) {
                return false;
            }
        }
        return true;
    }

    /// A run of one or more "-" and "/".
    bool scanSeparator()
    {
        skip();
        size_t start = position_;
        while (position_ < text_.size() && (text_[position_] == U'-' || text_[position_] == U'/')) {
            ++position_;
        }
        // False when no "-" or "/" follows, which parse reports as an invalid separator; white
        // space alone does not separate items.
        return position_ > start;
    }

    struct Integer {
        int64_t value;
        bool overflowed; // the value is clamped to the 64-bit range
    };

    /// A decimal integer with an optional sign; nothing is consumed when there is none.
    std::optional<Integer> scanInteger()
    {
        skip();
        size_t start = position_;
        bool negative = false;
        if (position_ < text_.size() && (text_[position_] == U'+' || text_[position_] == U'-')) {
            negative = text_[position_] == U'-';
            ++position_;
        }
        // A sign with no digit after it is put back, so "-" alone reads as no integer, and for a
        // year parse reports it as not found.
        if (position_ >= text_.size() || !isAsciiDigit(text_[position_])) {
            position_ = start;
            return std::nullopt;
        }
        Integer result{0, false};
        for (; position_ < text_.size() && isAsciiDigit(text_[position_]); ++position_) {
            int64_t digit = text_[position_] - U'0';
            // Once the value is clamped, the remaining digits are still consumed so the scanner
            // stops after the whole number.
            if (result.overflowed) {
                continue;
            }
            // A negative number is built from negative digits, so it can reach the 64-bit minimum,
            // which has no positive counterpart; "-12" goes 0, -1, -12.
            if (__builtin_mul_overflow(result.value, int64_t(10), &result.value) ||
                __builtin_add_overflow(result.value, negative ? -digit : digit, &result.value)) {
                result.value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
                result.overflowed = true;
            }
        }
        return result;
    }

private:
    static bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

    void skip()
    {
        while (position_ < text_.size() && Unicode::isWhitespaceOrNewline(text_[position_])) {
            ++position_;
        }
    }

    std::vector<char32_t> text_;
    size_t position_ = 0;
};

bool isBlank(const std::vector<char32_t>& text)
{
    for (char32_t c : text) {
        if (!Unicode::isWhitespace(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

AudioDiscDate AudioDiscDate::parse(std::string_view text, std::optional<int64_t> lineNumber)
{
    const int64_t line = lineNumber.value_or(-1);
    DateScanner scanner(text);
    // Only spaces and tabs count as blank; a text of line breaks goes on and finds no year.
    if (isBlank(scanner.codePoints())) {
        throw SyntaxError::noArgument(line, "DATE");
    }

    auto year = scanner.scanInteger();
    if (!year) {
        throw DateError::InvalidYear::notFound(line);
    }
    // This check comes before the overflow check, so a very negative year that was clamped to the
    // minimum reports belowMinimum and not invalidFormat.
    if (year->value < earliestYear) {
        throw DateError::InvalidYear::belowMinimum(line);
    }
    if (year->overflowed) {
        // No upper limit on the year, but a year beyond 64 bits cannot be held; clamping it would
        // report a different date as the one read.
        throw DateError::invalidFormat(line);
    }
    if (scanner.atEnd()) {
        return AudioDiscDate(year->value);
    }

    if (!scanner.scanSeparator()) {
        throw DateError::invalidSeparator(line);
    }
    auto month = scanner.scanInteger();
    if (!month) {
        throw DateError::InvalidMonth::notFound(line);
    }
    if (month->value < 1) {
        throw DateError::InvalidMonth::below1(line);
    }
    if (month->value > 12) {
        throw DateError::InvalidMonth::above12(line);
    }
    if (scanner.atEnd()) {
        return AudioDiscDate(year->value, int(month->value));
    }

    if (!scanner.scanSeparator()) {
        throw DateError::invalidSeparator(line);
    }
    auto day = scanner.scanInteger();
    if (!day) {
        throw DateError::InvalidDay::notFound(line);
    }
    if (day->value < 1) {
        throw DateError::InvalidDay::below1(line);
    }
    if (day->value > 31) {
        throw DateError::InvalidDay::above31(line);
    }
    int64_t daysInMonth = 31;
    // The dereference holds because the month passed the 1...12 checks, and monthTypeOf has a type
    // for each of those months.
    switch (*monthTypeOf(month->value)) {
    case MonthType::february:
        daysInMonth = isLeapYear(year->value) ? 29 : 28;
        break;
    case MonthType::thirty:
        daysInMonth = 30;
        break;
    case MonthType::thirtyOne:
        daysInMonth = 31;
        break;
    }
    // For example "1999-02-29" gets 28 days because 1999 is not a leap year, so it fails here;
    // "2000-02-29" passes.
    if (day->value > daysInMonth) {
        throw DateError::invalidFormat(line);
    }
    // Anything after the day, such as a fourth number in "1999-05-07-01", is rejected.
    if (!scanner.atEnd()) {
        throw DateError::invalidFormat(line);
    }
    return AudioDiscDate(year->value, int(month->value), int(day->value));
}

std::optional<AudioDiscDate::MonthType> AudioDiscDate::monthType() const
{
    if (!month_) {
        return std::nullopt;
    }
    return monthTypeOf(*month_);
}

std::optional<AudioDiscDate::MonthType> AudioDiscDate::monthTypeOf(int64_t month)
{
    switch (month) {
    case 2:
        return MonthType::february;
    case 4:
    case 6:
    case 9:
    case 11:
        return MonthType::thirty;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return MonthType::thirtyOne;
    default:
        return std::nullopt;
    }
}

bool AudioDiscDate::isLeapYear(int64_t year)
{
    // Gregorian rule: 2000 and 2024 are leap years, and 1900 is not, being divisible by 100 but
    // not by 400.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

std::string AudioDiscDate::description() const
{
    // Month and day are zero-padded to two digits, so year 1999, month 5, day 7 becomes
    // "1999-05-07"; a day is written only when a month is present.
    std::string text = std::to_string(year_);
    if (month_) {
        text += stringPrintf("-%02d", *month_);
        if (day_) {
            text += stringPrintf("-%02d", *day_);
        }
    }
    return text;
}

bool AudioDiscDate::operator<(const AudioDiscDate& other) const
{
    if (year_ != other.year_) {
        return year_ < other.year_;
    }
    // A year alone never sorts before a date of the same year, and any date of that year with a
    // month sorts before it.
    if (!month_) {
        return false;
    }
    if (!other.month_) {
        return true;
    }
    if (!day_ && !other.day_) {
        return *month_ < *other.month_;
    }
    // Within a year, a date with a day sorts before one without a day whatever their months, so
    // 1999-05-07 comes before 1999-01. Months are compared only when both dates or neither have a
    // day.
    if (!day_) {
        return false;
    }
    if (!other.day_) {
        return true;
    }
    if (*month_ != *other.month_) {
        return *month_ < *other.month_;
    }
    return *day_ < *other.day_;
}

} // namespace PlivonKit

size_t std::hash<PlivonKit::AudioDiscDate>::operator()(const PlivonKit::AudioDiscDate& date) const noexcept
{
    size_t seed = 0;
    PlivonKit::hashCombine(seed, date.year());
    // Presence markers keep an absent month or day apart from a value of 0 fed in its place.
    PlivonKit::hashCombine(seed, date.month().has_value());
    PlivonKit::hashCombine(seed, date.month().value_or(0));
    PlivonKit::hashCombine(seed, date.day().has_value());
    PlivonKit::hashCombine(seed, date.day().value_or(0));
    return seed;
}
