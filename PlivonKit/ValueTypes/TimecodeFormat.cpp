// The presets, and the two texts of a Timecode: `formatted` and the blank display. They live here so that every rule
// of the timecode text is in one file.

#include "PlivonKit/ValueTypes/TimecodeFormat.h"

#include <algorithm>

#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/ValueTypes/IntegerUtilities.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

// Each style maps to a fixed format, and the fields a preset does not name keep the struct's
// defaults, so unitCapValue and unitFieldWidth stay absent except where set; for example, standard
// prints 1 h 2 min 3.5 s as "1:02:03.50".
TimecodeFormat timecodeFormat(TimecodeFormat::Style style)
{
    using Unit = TimecodeFormat::Unit;
    using Granularity = TimecodeFormat::Granularity;
    using Style = TimecodeFormat::Style;
    switch (style) {
    case Style::all:
        return {.unit = Unit::day, .granularity = Granularity::frame, .showPositiveSign = true, .fullDisplay = true};
    case Style::standard:
        return {.unit = Unit::hour, .granularity = Granularity::centisecond, .showPositiveSign = false,
                .fullDisplay = true};
    case Style::discPlayer:
        return {.unit = Unit::minute, .granularity = Granularity::second, .showPositiveSign = false,
                .fullDisplay = true};
    case Style::discPlayerCentiseconds:
        return {.unit = Unit::minute, .granularity = Granularity::centisecond, .showPositiveSign = false,
                .fullDisplay = false};
    case Style::cddaPlayer:
        return {.unit = Unit::minute, .unitCapValue = 99, .granularity = Granularity::second,
                .showPositiveSign = false, .fullDisplay = true};
    case Style::cdda:
        return {.unit = Unit::minute, .granularity = Granularity::cdda75thOfSecond, .showPositiveSign = true,
                .fullDisplay = true};
    case Style::cddaCueSheet:
        return {.unit = Unit::minute, .unitFieldWidth = 2, .granularity = Granularity::cdda75thOfSecond,
                .showPositiveSign = false, .fullDisplay = true};
    case Style::toc:
        return {.unit = Unit::minute, .unitFieldWidth = 2, .granularity = Granularity::centisecond,
                .showPositiveSign = false, .fullDisplay = true};
    case Style::frames:
        return {.unit = Unit::hour, .granularity = Granularity::frame, .showPositiveSign = false,
                .fullDisplay = true};
    }
    // Reached only for a value outside the listed enumerators; it yields the default format:
    // minutes, whole seconds, no plus sign, full display.
    return {};
}

namespace {

// Padding wider than any 64-bit number serves nothing; the width is clamped so that a careless format cannot ask for
// an enormous text.
constexpr int maxFieldWidth = 64;

/// frames x scale / rate, truncated; frames < rate, so the product is taken in 128 bits.
unsigned long long scaledFraction(int64_t frames, int64_t rate, unsigned scale)
{
    // A rate below 1 gives a fraction of 0 instead of dividing by zero.
    if (rate < 1) {
        return 0;
    }
    using Wide = unsigned __int128;
    // Example: 37 frames at rate 75 with scale 100 gives 3700 / 75 = 49, so ".49"; the remainder
    // is dropped, never rounded up.
    return static_cast<unsigned long long>(Wide(static_cast<uint64_t>(frames)) * scale / static_cast<uint64_t>(rate));
}

} // namespace

std::string Timecode::formatted(const TimecodeFormat& format) const
{
    using Unit = TimecodeFormat::Unit;
    using Granularity = TimecodeFormat::Granularity;

    // An overflown timecode ignores the format entirely, so a positive one gets "+" even when
    // showPositiveSign is false.
    if (isOverflown_) {
        return isNegative_ ? "-\u221E" : "+\u221E";
    }

    // The sign is written separately from isNegative_ below; the fields are printed as unsigned
    // magnitudes.
    const auto d = static_cast<unsigned long long>(dayField_);
    const auto h = static_cast<unsigned long long>(hourField_);
    const auto m = static_cast<unsigned long long>(minuteField_);
    const auto s = static_cast<unsigned long long>(secondField_);

    // The days of a finite position at a rate of at least 1 stay below 2^63 / 86400, so no step overflows.
    unsigned long long leading = 0;
    // Example: 1 day, 2 h and 3 min with Unit::minute give (24 + 2) * 60 + 3 = 1563 minutes.
    switch (format.unit) {
    case Unit::day:
        leading = d;
        break;
    case Unit::hour:
        leading = d * 24 + h;
        break;
    case Unit::minute:
        leading = (d * 24 + h) * 60 + m;
        break;
    case Unit::second:
        leading = ((d * 24 + h) * 60 + m) * 60 + s;
        break;
    }
    // Only the leading number is capped and the smaller fields keep their values: under
    // cddaPlayer, 100 min 5 s prints "99:05".
    if (format.unitCapValue && *format.unitCapValue < leading) {
        leading = *format.unitCapValue;
    }
    // A leading number above 32 bits is printed whole rather than cut to its low bits.
    // A negative width is printf's: "%0-5d" justifies the number left in five columns.
    const int width = format.unitFieldWidth
                          ? static_cast<int>(std::clamp<int64_t>(*format.unitFieldWidth, -maxFieldWidth, maxFieldWidth))
                          : 0;
    // A width of 0 pads nothing, so the number takes only its own digits; cddaCueSheet's width 2
    // turns 5 minutes into "05".
    const std::string lead = stringPrintf("%0*llu", width, leading);
    // This tests the capped value. The leading number is hidden only when fullDisplay is off and
    // it is zero: discPlayerCentiseconds prints 0 min 7.25 s as "07.25".
    const bool showLeading = format.fullDisplay || leading != 0;

    std::string text;
    // A negative value always gets "-"; showPositiveSign only adds "+" to values that are not
    // negative, zero included.
    if (isNegative_) {
        text.push_back('-');
    } else if (format.showPositiveSign) {
        text.push_back('+');
    }
    // Every field after the leading one is two zero-padded digits. With Unit::second the leading
    // number is the whole text before the fraction.
    switch (format.unit) {
    case Unit::day:
        if (showLeading) {
            text.append(lead).append(stringPrintf(" %02llu:%02llu:%02llu", h, m, s));
        } else {
            text.append(stringPrintf("%02llu:%02llu:%02llu", h, m, s));
        }
        break;
    case Unit::hour:
        if (showLeading) {
            text.append(lead).append(stringPrintf(":%02llu:%02llu", m, s));
        } else {
            text.append(stringPrintf("%02llu:%02llu", m, s));
        }
        break;
    case Unit::minute:
        if (showLeading) {
            text.append(lead).append(stringPrintf(":%02llu", s));
        } else {
            text.append(stringPrintf("%02llu", s));
        }
        break;
    case Unit::second:
        text.append(lead);
        break;
    }

    // The decimal fractions scale frameField_ against frameRate_ and truncate; the frame
    // granularity prints the raw frame count instead, zero-padded to the digit count of
    // frameRate_.
    switch (format.granularity) {
    case Granularity::second:
        break;
    case Granularity::decisecond:
        text += stringPrintf(".%llu", scaledFraction(frameField_, frameRate_, 10));
        break;
    case Granularity::centisecond:
        text += stringPrintf(".%02llu", scaledFraction(frameField_, frameRate_, 100));
        break;
    case Granularity::milisecond:
        text += stringPrintf(".%03llu", scaledFraction(frameField_, frameRate_, 1000));
        break;
    case Granularity::cdda75thOfSecond:
        // At a frame rate equal to CDDA::blocksPerSecond, the frame field passes through
        // unchanged, since frames * scale / rate equals frames.
        text += stringPrintf(":%02llu", scaledFraction(frameField_, frameRate_, CDDA::blocksPerSecond));
        break;
    case Granularity::frame:
        text += stringPrintf("'%0*lld", static_cast<int>(digitCount(frameRate_)),
                             static_cast<long long>(frameField_));
        break;
    }
    return text;
}

// Equivalent to building the preset with timecodeFormat and formatting with it.
std::string Timecode::formatted(TimecodeFormat::Style style) const
{
    return formatted(timecodeFormat(style));
}

// Builds a placeholder with the cell layout of a formatted text, every digit replaced by '8' or by
// '-'. A negative unitDigitCount is clamped to zero blanks.
std::string Timecode::blankDisplay(Sign sign, TimecodeFormat::Unit unit, TimecodeFormat::Granularity granularity,
                                   int64_t unitDigitCount, BlankType blankType) const
{
    using Unit = TimecodeFormat::Unit;
    using Granularity = TimecodeFormat::Granularity;

    const char blank = blankType == BlankType::full ? '8' : '-';
    auto appendBlanks = [blank](std::string& text, int64_t count) {
        text.append(static_cast<size_t>(std::max<int64_t>(count, 0)), blank);
    };

    char signCell = ' ';
    switch (sign) {
    case Sign::none:
        break;
    case Sign::positive:
        signCell = '+';
        break;
    case Sign::negative:
        signCell = '-';
        break;
    }
    // Unlike formatted, the sign always takes one cell, a space for Sign::none, so the text's
    // width does not depend on the sign.
    std::string text(1, signCell);
    appendBlanks(text, unitDigitCount);

    switch (unit) {
    case Unit::day:
        // Example: a full blank with Sign::none, Unit::hour, one unit digit and centiseconds
        // traces to " 8:88:88.88".
        text += ' ';
        appendBlanks(text, 2);
        text += ':';
        appendBlanks(text, 2);
        text += ':';
        appendBlanks(text, 2);
        break;
    case Unit::hour:
        text += ':';
        appendBlanks(text, 2);
        text += ':';
        appendBlanks(text, 2);
        break;
    case Unit::minute:
        text += ':';
        appendBlanks(text, 2);
        break;
    case Unit::second:
        break;
    }

    // Every fraction of the blank display follows a ".", whatever separator the lit text uses.
    switch (granularity) {
    case Granularity::second:
        break;
    case Granularity::decisecond:
    case Granularity::centisecond:
    case Granularity::cdda75thOfSecond:
        text += '.';
        appendBlanks(text, 2);
        break;
    case Granularity::milisecond:
        text += '.';
        appendBlanks(text, 3);
        break;
    case Granularity::frame:
        text += '.';
        // Uses the same digit count as formatted's frame field, so the lit and blank texts line up
        // for frames.
        appendBlanks(text, digitCount(frameRate_));
        break;
    }
    return text;
}

} // namespace PlivonKit
