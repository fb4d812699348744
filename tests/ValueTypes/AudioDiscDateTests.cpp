/*
 * Tests AudioDiscDate: how a cue sheet's DATE argument is parsed into a year with an optional
 * month and day, which error each bad argument throws and with which line, month lengths and leap
 * years, equality, hashing and ordering. The helper `outcome` reduces each parse to one string.
 * That string is either the date's description or the thrown error's type name joined to its line,
 * so the parse table can set each input beside its result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "PlivonKit/ValueTypes/AudioDiscDate.h"
#include "PlivonKit/ValueTypes/CueSheetErrors.h"

using namespace PlivonKit;
using SyntaxError = CueSheetErrors::SyntaxError;
using DateError = SyntaxError::DateError;

namespace {

/// The typeName of what `parse` threw, or the date's description when it succeeded.
std::string outcome(std::string_view text, std::optional<int64_t> line = 8)
{
    // The line defaults to 8, so every error in the parse table ends in "@8".
    try {
        return AudioDiscDate::parse(text, line).description();
    } catch (const LocalizedError& error) {
        // A parse given no line still reports a line number, -1, as the next test checks.
        return error.typeName() + "@" + std::to_string(*error.lineNumber());
    }
}

} // namespace

TEST(AudioDiscDate, ParseTable)
{
    // Every date error's type name starts with this prefix; only the case after it differs.
    const std::string date = "CueSheet.Parser.SyntaxError.DateError.";
    struct Row {
        std::string text;
        std::string expected;
    };
    // The rows show the parser's rules. The year may carry a leading "+", and a leading "-" makes
    // it negative and so below the minimum. "/" and "-" both separate, and extra dashes and blanks
    // around a separator are passed over. A "." or a lone blank is an invalid separator. Text of
    // spaces and tabs alone has no argument, but "\n\n" gets as far as the year check. Each field
    // is range-checked first (month 1 to 12, day 1 to 31), and only then against its month's
    // length, so 1999-04-31 fails with invalidFormat while 1999-04-32 fails with above31.
    const std::vector<Row> rows = {
        {"1857", "1857"},
        {"1856", date + "InvalidYear.belowMinimum@8"},
        {"+1999", "1999"},
        {"-2000", date + "InvalidYear.belowMinimum@8"},
        {"1999/05/07", "1999-05-07"},
        {"1999-05-07", "1999-05-07"},
        {"1999 - 5 - 7", "1999-05-07"},
        {"1999--5--7", "1999-05-07"},
        {"1999-/5", "1999-05"},
        {"  1999-05  ", "1999-05"},
        {"1999-05-07 \r\n", "1999-05-07"},
        {"\t1999\n", "1999"},
        {"", "CueSheet.Parser.SyntaxError.noArgument@8"},
        {"   ", "CueSheet.Parser.SyntaxError.noArgument@8"},
        {" \t ", "CueSheet.Parser.SyntaxError.noArgument@8"},
        {"\n\n", date + "InvalidYear.notFound@8"},
        {"May 1999", date + "InvalidYear.notFound@8"},
        {"+", date + "InvalidYear.notFound@8"},
        {"1999.05", date + "invalidSeparator@8"},
        {"1999 05", date + "invalidSeparator@8"},
        {"1999-05.07", date + "invalidSeparator@8"},
        {"1999-", date + "InvalidMonth.notFound@8"},
        {"1999-May", date + "InvalidMonth.notFound@8"},
        {"1999-13", date + "InvalidMonth.above12@8"},
        {"1999-00", date + "InvalidMonth.below1@8"},
        {"1999 - -1", date + "InvalidMonth.below1@8"},
        {"1999-05-", date + "InvalidDay.notFound@8"},
        {"1999-05-00", date + "InvalidDay.below1@8"},
        {"2000-02-29", "2000-02-29"},
        {"1900-02-29", date + "invalidFormat@8"},
        {"1999-02-29", date + "invalidFormat@8"},
        {"1999-02-28", "1999-02-28"},
        {"1999-04-31", date + "invalidFormat@8"},
        {"1999-04-30", "1999-04-30"},
        {"1999-12-31", "1999-12-31"},
        {"1999-04-32", date + "InvalidDay.above31@8"},
        {"2003-11-20T00:00:00Z", date + "invalidFormat@8"},
        {"1999-05-07-01", date + "invalidFormat@8"},
        {"1999-02-30x", date + "invalidFormat@8"},
        // No upper limit on the year, as long as it fits.
        {"9223372036854775807", "9223372036854775807"},
        // A year past 64 bits is refused rather than clamped to another year.
        {"99999999999999999999", date + "invalidFormat@8"},
        {"-99999999999999999999", date + "InvalidYear.belowMinimum@8"},
        {"1999-99999999999999999999", date + "InvalidMonth.above12@8"},
        {"1999-05-99999999999999999999", date + "InvalidDay.above31@8"},
        // White space beyond ASCII is skipped too.
        {"\u00A01999\u2003-\u20035", "1999-05"},
        {"1999\xFF", date + "invalidSeparator@8"},
    };
    // Each row's input text is printed on failure, because many rows share the same expected
    // outcome.
    for (const auto& row : rows) {
        EXPECT_EQ(outcome(row.text), row.expected) << "text: " << row.text;
    }
}

// Each of these inputs fails at a different stage, from the empty argument to a day past
// February's end, and each one must still report -1.
TEST(AudioDiscDate, WithoutLineEveryErrorCarriesMinusOne)
{
    for (const char* text : {"", "x", "1856", "1999.5", "1999-", "1999-13", "1999-0", "1999-1-", "1999-1-0",
                             "1999-1-32", "1999-2-30"}) {
        auto result = outcome(text, std::nullopt);
        EXPECT_TRUE(result.ends_with("@-1")) << text << " -> " << result;
    }
}

TEST(AudioDiscDate, ErrorsAreTheirOwnTypes)
{
    // Each of these calls is caught by the most specific type: a year, month or day fault throws
    // its own nested type. A separator fault is caught as DateError itself.
    EXPECT_THROW(AudioDiscDate::parse("1856"), DateError::InvalidYear);
    EXPECT_THROW(AudioDiscDate::parse("1999-13"), DateError::InvalidMonth);
    EXPECT_THROW(AudioDiscDate::parse("1999-1-32"), DateError::InvalidDay);
    EXPECT_THROW(AudioDiscDate::parse("1999.5"), DateError);
    try {
        // A blank argument is a SyntaxError of the noArgument case, not a DateError, and its text
        // names the DATE command.
        AudioDiscDate::parse(" ", 5);
        FAIL() << "no error";
    } catch (const SyntaxError& error) {
        EXPECT_EQ(error.kind(), SyntaxError::Case::noArgument);
        EXPECT_EQ(error.localizedDescription(), "The command 'DATE' on line 5 is missing its argument");
    }
    try {
        AudioDiscDate::parse("1999-04-31", 3);
        FAIL() << "no error";
    } catch (const DateError& error) {
        EXPECT_EQ(error.kind(), DateError::Case::invalidFormat);
        // A date error gives no text of its own, so its localized description falls back to the
        // generic form built from the type name and the line.
        EXPECT_EQ(error.localizedDescription(),
                  "The operation couldn't be completed. (CueSheet.Parser.SyntaxError.DateError.invalidFormat, line 3)");
    }
}

// A year-only date holds no month and no day, so it has no month type either. earliestYear is
// 1857, the bound the parse table tests with 1856.
TEST(AudioDiscDate, FieldsAndDescription)
{
    auto date = AudioDiscDate::parse("1999-05-07");
    EXPECT_EQ(date.year(), 1999);
    EXPECT_EQ(date.month(), 5);
    EXPECT_EQ(date.day(), 7);
    auto yearOnly = AudioDiscDate::parse("1999");
    EXPECT_EQ(yearOnly.month(), std::nullopt);
    EXPECT_EQ(yearOnly.day(), std::nullopt);
    EXPECT_EQ(yearOnly.monthType(), std::nullopt);
    EXPECT_EQ(AudioDiscDate(1999, 5).description(), "1999-05");
    EXPECT_EQ(AudioDiscDate::sample().description(), "1986-09-24");
    EXPECT_EQ(AudioDiscDate::earliestYear, 1857);
}

TEST(AudioDiscDate, MonthTypesAndLeapYears)
{
    using MT = AudioDiscDate::MonthType;
    // Month lengths for 2001, which is not a leap year, listed from January to December.
    const MT expected[] = {MT::thirtyOne, MT::february, MT::thirtyOne, MT::thirty,    MT::thirtyOne, MT::thirty,
                           MT::thirtyOne, MT::thirtyOne, MT::thirty,   MT::thirtyOne, MT::thirty,    MT::thirtyOne};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(AudioDiscDate::monthTypeOf(month), expected[month - 1]) << month;
        EXPECT_EQ(AudioDiscDate(2001, month).monthType(), expected[month - 1]);
    }
    EXPECT_EQ(AudioDiscDate::monthTypeOf(0), std::nullopt);
    EXPECT_EQ(AudioDiscDate::monthTypeOf(13), std::nullopt);
    // The constructor accepts month 13 without throwing; only monthType reports nothing for it.
    EXPECT_EQ(AudioDiscDate(2001, 13).monthType(), std::nullopt);

    // Leap years follow the Gregorian rule: 1996 and 2000 are leap years, 1900 is not, and neither
    // is 1999.
    EXPECT_TRUE(AudioDiscDate::isLeapYear(2000));
    EXPECT_TRUE(AudioDiscDate::isLeapYear(1996));
    EXPECT_FALSE(AudioDiscDate::isLeapYear(1900));
    EXPECT_FALSE(AudioDiscDate::isLeapYear(1999));
    EXPECT_TRUE(AudioDiscDate(2400).isLeapYear());
}

TEST(AudioDiscDate, EqualityAndHashing)
{
    // Slashes and unpadded numbers parse to the same value as the constructor gives, with the same
    // hash.
    EXPECT_EQ(AudioDiscDate::parse("1999/5/7"), AudioDiscDate(1999, 5, 7));
    EXPECT_EQ(std::hash<AudioDiscDate>()(AudioDiscDate::parse("1999/5/7")),
              std::hash<AudioDiscDate>()(AudioDiscDate(1999, 5, 7)));
    // Precision is part of equality, so 1999 differs from 1999-01 even though both begin on the
    // same day.
    EXPECT_NE(AudioDiscDate(1999), AudioDiscDate(1999, 1));
    EXPECT_NE(AudioDiscDate(1999, 1), AudioDiscDate(1999, 1, 1));
    EXPECT_NE(AudioDiscDate(1999, 1, 1), AudioDiscDate(1999, 1, 2));
    EXPECT_NE(AudioDiscDate(1999), AudioDiscDate(2000));
}

// Dates are ordered by year first. Within a year, dates with a day come first, then dates with a
// month only, then the bare year; dates of equal precision follow the calendar. For example,
// 2000-12-31 sorts before 2000-01.
TEST(AudioDiscDate, Ordering)
{
    struct Row {
        AudioDiscDate a, b;
        bool less;
    };
    const std::vector<Row> rows = {
        {AudioDiscDate(2000, 1, 15), AudioDiscDate(2000, 3, 10), true},
        {AudioDiscDate(2000, 3, 10), AudioDiscDate(2000, 3, 11), true},
        {AudioDiscDate(2000, 3, 11), AudioDiscDate(2000, 3, 10), false},
        // Within a year, a month-only date sorts before the year alone ...
        {AudioDiscDate(2000, 5), AudioDiscDate(2000), true},
        {AudioDiscDate(2000), AudioDiscDate(2000, 5), false},
        // ... and a date with a day before any date with a month only.
        {AudioDiscDate(2000, 12, 31), AudioDiscDate(2000, 1), true},
        {AudioDiscDate(2000, 1), AudioDiscDate(2000, 12, 31), false},
        {AudioDiscDate(2000, 3), AudioDiscDate(2000, 4), true},
        {AudioDiscDate(1999), AudioDiscDate(2000, 1), true},
        {AudioDiscDate(2000, 1), AudioDiscDate(1999), false},
        {AudioDiscDate(2000), AudioDiscDate(2000), false},
        {AudioDiscDate(2000, 3, 10), AudioDiscDate(2000, 3, 10), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.a < row.b, row.less) << row.a.description() << " < " << row.b.description();
        // The other three operators must agree with < on each row. On the two equal rows, both >=
        // and <= must hold.
        EXPECT_EQ(row.b > row.a, row.less);
        EXPECT_EQ(row.a >= row.b, !row.less);
        EXPECT_EQ(row.b <= row.a, !row.less);
    }

    std::vector<AudioDiscDate> dates = {AudioDiscDate(2000),        AudioDiscDate(2000, 2), AudioDiscDate(1999),
                                        AudioDiscDate(2000, 2, 1),  AudioDiscDate(2000, 1), AudioDiscDate(2001, 1, 1),
                                        AudioDiscDate(2000, 3, 5)};
    std::sort(dates.begin(), dates.end());
    std::vector<std::string> sorted;
    for (const auto& d : dates) {
        sorted.push_back(d.description());
    }
    // In 2000 this gives the full dates 02-01 and 03-05, then the months 01 and 02, then the bare
    // year, and only then 2001.
    EXPECT_EQ(sorted, (std::vector<std::string>{"1999", "2000-02-01", "2000-03-05", "2000-01", "2000-02", "2000",
                                                "2001-01-01"}));
}
