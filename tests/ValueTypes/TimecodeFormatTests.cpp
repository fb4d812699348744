/*
 * Checks how a Timecode is rendered as text through TimecodeFormat. Each preset Style maps to one
 * fixed format record, and formatted() must give the same string whether it gets the style or that
 * record. Tables pair a timecode, a style or a hand-built format, and the expected string. They
 * cover padding, signs, caps, dropped leading fields, infinities, out-of-range widths and rates
 * below 1. The last test draws placeholder layouts with blankDisplay, which reads only the rate
 * and the requested shape.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PlivonKit/ValueTypes/Timecode.h"

using namespace PlivonKit;

namespace {

using Style = TimecodeFormat::Style;
using Unit = TimecodeFormat::Unit;
using Granularity = TimecodeFormat::Granularity;

// The nine presets, the same ones the Presets table pins down, so the infinity test can walk every
// one of them.
constexpr Style allStyles[] = {Style::all,        Style::standard, Style::discPlayer,
                               Style::discPlayerCentiseconds, Style::cddaPlayer, Style::cdda,
                               Style::cddaCueSheet, Style::toc,  Style::frames};

// Whole seconds plus leftover frames at 44100 frames per second; at44100(3, 22050) is 3.5 s, which
// is position 3 * 44100 + 22050 = 154350.
Timecode at44100(int64_t seconds, int64_t frames = 0)
{
    return Timecode({.frames = frames, .seconds = seconds}, 44100);
}

} // namespace

TEST(TimecodeFormat, Presets)
{
    // The format rows are positional: unit, unitCapValue, unitFieldWidth, granularity,
    // showPositiveSign, fullDisplay. cddaPlayer's 99 in the second slot is why 120 minutes print
    // as "99:00", and cddaCueSheet's 2 in the third slot gives "00:03:37".
    struct Row {
        Style style;
        TimecodeFormat format;
    } rows[] = {
        {Style::all, {Unit::day, std::nullopt, std::nullopt, Granularity::frame, true, true}},
        {Style::standard, {Unit::hour, std::nullopt, std::nullopt, Granularity::centisecond, false, true}},
        {Style::discPlayer, {Unit::minute, std::nullopt, std::nullopt, Granularity::second, false, true}},
        {Style::discPlayerCentiseconds,
         {Unit::minute, std::nullopt, std::nullopt, Granularity::centisecond, false, false}},
        {Style::cddaPlayer, {Unit::minute, 99, std::nullopt, Granularity::second, false, true}},
        {Style::cdda, {Unit::minute, std::nullopt, std::nullopt, Granularity::cdda75thOfSecond, true, true}},
        {Style::cddaCueSheet, {Unit::minute, std::nullopt, 2, Granularity::cdda75thOfSecond, false, true}},
        {Style::toc, {Unit::minute, std::nullopt, 2, Granularity::centisecond, false, true}},
        {Style::frames, {Unit::hour, std::nullopt, std::nullopt, Granularity::frame, false, true}},
    };
    for (const auto& row : rows) {
        // The style's integer is streamed so that a failing row names its preset.
        EXPECT_EQ(timecodeFormat(row.style), row.format) << static_cast<int>(row.style);
    }
}

// Minute-based styles fold the hour into 62 minutes. The cdda styles turn 22050 frames into 22050
// / 588 = 37.5 blocks of 1/75 s, truncated to 37. Centisecond styles show 50, and frame
// granularity prints the raw 22050. Only the styles whose format sets showPositiveSign print a
// leading "+".
TEST(TimecodeFormat, EveryPresetPrintsOneHourTwoMinutesThreeAndAHalfSeconds)
{
    const Timecode t({.frames = 22050, .seconds = 3, .minutes = 2, .hours = 1}, 44100);
    struct Row {
        Style style;
        const char* expected;
    } rows[] = {
        {Style::all, "+0 01:02:03'22050"},
        {Style::standard, "1:02:03.50"},
        {Style::discPlayer, "62:03"},
        {Style::discPlayerCentiseconds, "62:03.50"},
        {Style::cddaPlayer, "62:03"},
        {Style::cdda, "+62:03:37"},
        {Style::cddaCueSheet, "62:03:37"},
        {Style::toc, "62:03.50"},
        {Style::frames, "1:02:03'22050"},
    };
    for (const auto& row : rows) {
        // Both overloads are checked: the one taking a Style and the one taking the TimecodeFormat
        // built from it.
        EXPECT_EQ(t.formatted(row.style), row.expected) << static_cast<int>(row.style);
        EXPECT_EQ(t.formatted(timecodeFormat(row.style)), row.expected);
    }
}

// Rows near each preset's limits: caps, padding, sign handling, day rollover and truncation of the
// fractional field.
TEST(TimecodeFormat, EdgeCasesOfThePresets)
{
    struct Row {
        Timecode timecode;
        Style style;
        const char* expected;
    } rows[] = {
        {at44100(3, 22050), Style::discPlayerCentiseconds, "03.50"},
        {at44100(3, 22050), Style::cddaCueSheet, "00:03:37"},
        {at44100(3, 22050), Style::standard, "0:00:03.50"},
        {at44100(3, 22050), Style::toc, "00:03.50"},
        {at44100(7200), Style::cddaPlayer, "99:00"},
        {at44100(7200 + 59), Style::cddaPlayer, "99:59"},
        {at44100(-1), Style::cdda, "-0:01:00"},
        {at44100(0), Style::cdda, "+0:00:00"},
        {at44100(0), Style::all, "+0 00:00:00'00000"},
        {at44100(-1), Style::all, "-0 00:00:01'00000"},
        {at44100(2 * 86400 + 3723, 22050), Style::all, "+2 01:02:03'22050"},
        {at44100(2 * 86400 + 3723), Style::standard, "49:02:03.00"},
        {Timecode(-(65 * 44100 + 44099), 44100), Style::discPlayerCentiseconds, "-1:05.99"},
        {at44100(0, 587), Style::cddaCueSheet, "00:00:00"},
        {at44100(0, 588), Style::cddaCueSheet, "00:00:01"},
        {at44100(0, 44099), Style::cddaCueSheet, "00:00:74"},
        {at44100(100 * 60), Style::toc, "100:00.00"},
        {Timecode(24000, 48000), Style::frames, "0:00:00'24000"},
        {Timecode(1, 8000), Style::all, "+0 00:00:00'0001"},
        {Timecode(3, 75), Style::cdda, "+0:00:03"},
        {Timecode(-5, 1), Style::standard, "-0:00:05.00"},
    };
    for (const auto& row : rows) {
        // A failing row reports the position and rate it was built from.
        EXPECT_EQ(row.timecode.formatted(row.style), row.expected)
            << row.timecode.position() << " @ " << row.timecode.frameRate();
    }
}

// Infinities ignore every field and granularity: each style prints just a sign and the infinity
// symbol.
TEST(TimecodeFormat, InfinitiesInEveryStyle)
{
    const Timecode positive = Timecode::positiveInfinity(44100);
    const Timecode negative = Timecode::negativeInfinity(44100);
    for (auto style : allStyles) {
        EXPECT_EQ(positive.formatted(style), "+\u221E");
        EXPECT_EQ(negative.formatted(style), "-\u221E");
    }
    EXPECT_EQ(Timecode::positiveInfinity(1).formatted({.unit = Unit::second}), "+\u221E");
    // A position at the int64 maximum reads as positive infinity at any rate, here 7, and
    // description() shows it that way too.
    EXPECT_EQ(Timecode(std::numeric_limits<int64_t>::max(), 7).description(), "+\u221E");
}

// Hand-built formats that set one or two fields and leave the rest at their defaults; zero holds
// 4410 frames, which is 0.1 s.
TEST(TimecodeFormat, CustomFormats)
{
    const Timecode t = at44100(3723, 22050); // 1:02:03.5
    const Timecode zero = at44100(0, 4410);
    struct Row {
        Timecode timecode;
        TimecodeFormat format;
        std::string expected;
    } rows[] = {
        {t, {.unit = Unit::day, .granularity = Granularity::second, .fullDisplay = false}, "01:02:03"},
        {t, {.unit = Unit::day, .unitFieldWidth = 3, .granularity = Granularity::second}, "000 01:02:03"},
        {t, {.unit = Unit::hour, .granularity = Granularity::decisecond, .fullDisplay = false}, "1:02:03.5"},
        {zero, {.unit = Unit::hour, .granularity = Granularity::decisecond, .fullDisplay = false}, "00:00.1"},
        {t, {.unit = Unit::hour, .unitFieldWidth = 2, .granularity = Granularity::milisecond}, "01:02:03.500"},
        {t, {.unit = Unit::minute, .unitFieldWidth = 4}, "0062:03"},
        {t, {.unit = Unit::minute, .unitCapValue = 10}, "10:03"},
        {t, {.unit = Unit::minute, .unitCapValue = 0, .fullDisplay = false}, "03"},
        {t, {.unit = Unit::second}, "3723"},
        {t, {.unit = Unit::second, .unitFieldWidth = 6, .fullDisplay = false}, "003723"},
        {t, {.unit = Unit::second, .granularity = Granularity::cdda75thOfSecond, .showPositiveSign = true},
         "+3723:37"},
        {-t, {.unit = Unit::second, .showPositiveSign = true}, "-3723"},
        {zero, {.unit = Unit::second, .granularity = Granularity::milisecond}, "0.100"},
        // A width below 0 reads as "%0-5d": its minus is the left-justify flag, so the number is padded on the right
        // with spaces. A huge width is held to 64 digits.
        {t, {.unit = Unit::minute, .unitFieldWidth = -5}, "62   :03"},
        {t, {.unit = Unit::minute, .unitFieldWidth = -1}, "62:03"},
        {t, {.unit = Unit::minute, .unitFieldWidth = 0}, "62:03"},
        {t, {.unit = Unit::second, .unitFieldWidth = -1'000'000'000'000}, "3723" + std::string(60, ' ')},
        {t, {.unit = Unit::second, .unitFieldWidth = 1'000'000'000'000}, std::string(60, '0') + "3723"},
        // A leading number beyond 32 bits is printed whole.
        {Timecode(5'000'000'000, 1), {.unit = Unit::second}, "5000000000"},
        {Timecode(std::numeric_limits<int64_t>::max() - 1, 1), {.unit = Unit::second}, "9223372036854775806"},
        // A rate below 1 has no fields and no fraction.
        {Timecode(77, 0), {.unit = Unit::minute, .granularity = Granularity::frame}, "0:00'0"},
        {Timecode(77, 0), {.unit = Unit::minute, .granularity = Granularity::centisecond}, "0:00.00"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.timecode.formatted(row.format), row.expected) << row.expected;
    }
}

// blankDisplay draws a placeholder in a given shape: a sign slot (a space for Sign::none), a
// leading field of `digits` characters, and the lower fields filled with 8 or '-'. A digits value
// of 0 or below leaves the leading field empty, as in " :88.88". The frame fraction's length again
// follows the rate: five digits at 44100 and 48000, four at 8000, one at rate 0.
TEST(TimecodeFormat, BlankDisplays)
{
    using Sign = Timecode::Sign;
    using Blank = Timecode::BlankType;
    struct Row {
        int64_t rate;
        Sign sign;
        Unit unit;
        Granularity granularity;
        int64_t digits;
        Blank blank;
        const char* expected;
    } rows[] = {
        {44100, Sign::positive, Unit::minute, Granularity::cdda75thOfSecond, 2, Blank::full, "+88:88.88"},
        {44100, Sign::none, Unit::hour, Granularity::frame, 1, Blank::hyphen, " -:--:--.-----"},
        {44100, Sign::negative, Unit::minute, Granularity::second, 2, Blank::full, "-88:88"},
        {44100, Sign::none, Unit::day, Granularity::decisecond, 1, Blank::full, " 8 88:88:88.88"},
        {44100, Sign::positive, Unit::second, Granularity::milisecond, 3, Blank::hyphen, "+---.---"},
        {44100, Sign::none, Unit::minute, Granularity::centisecond, 0, Blank::full, " :88.88"},
        {44100, Sign::none, Unit::minute, Granularity::centisecond, -4, Blank::full, " :88.88"},
        {48000, Sign::none, Unit::second, Granularity::frame, 1, Blank::full, " 8.88888"},
        {8000, Sign::none, Unit::second, Granularity::frame, 1, Blank::full, " 8.8888"},
        {0, Sign::none, Unit::second, Granularity::frame, 1, Blank::full, " 8.8"},
    };
    for (const auto& row : rows) {
        // Only the rate of the timecode matters.
        EXPECT_EQ(Timecode(-123456, row.rate)
                      .blankDisplay(row.sign, row.unit, row.granularity, row.digits, row.blank),
                  row.expected);
    }
}
