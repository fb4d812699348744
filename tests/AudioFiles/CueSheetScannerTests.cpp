/*
 * Table-driven checks of CueSheetScanner, which reads numbers, words up to a character class,
 * single characters and literal strings from a text, and advances position() only over what it
 * accepted. Each case builds a fresh scanner over a literal and compares both the returned value
 * and the position afterwards. A read that fails must therefore leave the position where it
 * started.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PlivonKit/AudioFiles/CueSheetScanner.h"

using PlivonKit::CueSheetScanner;
using Class = CueSheetScanner::CharacterClass;

// Saturation is checked just past the limit and far past it. For "9223372036854775808" the result
// is still max and the position is 19, so every digit is consumed even after the value is pinned.
TEST(CueSheetScanner, IntegersTakeASignAndSaturate)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Row {
        const char* text;
        std::optional<int64_t> value;
        // Byte offset expected once the read returns; every failing row expects 0.
        size_t position; // after the read
    } rows[] = {
        {"01 AUDIO", 1, 2},
        {"+7:", 7, 2},
        {"-0", 0, 2},
        {"-12x", -12, 3},
        {"9223372036854775807", max, 19},
        {"9223372036854775808", max, 19},
        {"99999999999999999999999999", max, 26},
        {"-9223372036854775808", min, 20},
        {"-99999999999999999999999999", min, 27},
        // Nothing is skipped before the number, and a sign alone is no number.
        {" 1", std::nullopt, 0},
        {"+", std::nullopt, 0},
        {"-a", std::nullopt, 0},
        {"\xEF\xBC\x91", std::nullopt, 0}, // fullwidth digit one
        {"", std::nullopt, 0},
    };
    // A new scanner per row keeps the position of one case from leaking into the next.
    for (const auto& row : rows) {
        CueSheetScanner scanner(row.text);
        EXPECT_EQ(scanner.scanInteger(), row.value) << row.text;
        EXPECT_EQ(scanner.position(), row.position) << row.text;
    }
}

// scanDouble takes an optional sign, digits around a point, and an exponent only when digits
// follow it. "1e3x" stops at 3, while "2e+" stops at 1 so the dangling exponent stays unread.
// Out-of-range values and the words inf and nan give nullopt without moving.
TEST(CueSheetScanner, DecimalNumbers)
{
    struct Row {
        const char* text;
        std::optional<double> value;
        size_t position;
    } rows[] = {
        {"-7.89 dB", -7.89, 5},
        {"+0.987654", 0.987654, 9},
        {"3", 3.0, 1},
        {"5.", 5.0, 2},
        {".5", 0.5, 2},
        {"1e3x", 1000.0, 3},
        {"1E-2", 0.01, 4},
        {"2e", 2.0, 1},  // an exponent without digits is not read
        {"2e+", 2.0, 1},
        {"1,5", 1.0, 1}, // the decimal separator is the point only
        {".", std::nullopt, 0},
        {"-.", std::nullopt, 0},
        {"dB", std::nullopt, 0},
        {"inf", std::nullopt, 0},
        {"nan", std::nullopt, 0},
        {"1e999", std::nullopt, 0}, // beyond the range of a double
    };
    for (const auto& row : rows) {
        CueSheetScanner scanner(row.text);
        EXPECT_EQ(scanner.scanDouble(), row.value) << row.text;
        EXPECT_EQ(scanner.position(), row.position) << row.text;
    }
}

TEST(CueSheetScanner, CharacterClassesAndLineBreaks)
{
    // NBSP and ideographic space are whitespace; NEL and LINE SEPARATOR are line breaks.
    CueSheetScanner scanner("\t \u00A0\u3000TITLE\u2028x\r\ny\rz\u0085\"q\"");
    // Four characters are skipped and counted, whatever number of bytes each one takes.
    EXPECT_EQ(scanner.skipWhitespace(), 4u);
    EXPECT_EQ(scanner.scanUpTo(Class::wordEnd), "TITLE");
    EXPECT_EQ(scanner.scanCharacter(), U'\u2028');
    EXPECT_EQ(scanner.scanUpTo(Class::lineBreak), "x");
    // The position is saved so the next check can show that the CR LF pair advances two places yet
    // comes back as a single U'\r'.
    size_t before = scanner.position();
    EXPECT_EQ(scanner.scanCharacter(), U'\r'); // CR LF is one character
    EXPECT_EQ(scanner.position(), before + 2);
    EXPECT_EQ(scanner.scanUpTo(Class::lineBreak), "y");
    EXPECT_EQ(scanner.scanCharacter(), U'\r'); // a lone CR
    EXPECT_EQ(scanner.peek(), U'z');
    EXPECT_EQ(scanner.scanUpTo(Class::lineBreak), "z");
    // The line break is already next, so scanUpTo reads nothing, returns nullopt rather than an
    // empty string, and stays put.
    EXPECT_EQ(scanner.scanUpTo(Class::lineBreak), std::nullopt); // nothing read is absent
    EXPECT_EQ(scanner.scanCharacter(), U'\u0085');
    // A failed scanString leaves the position unchanged, so the shorter literal that follows still
    // matches.
    EXPECT_FALSE(scanner.scanString("\"Q"));  // case-sensitive
    EXPECT_TRUE(scanner.scanString("\""));
    EXPECT_EQ(scanner.scanUpTo(Class::quoteEnd), "q");
    EXPECT_EQ(scanner.scanCharacter(), U'"');
    // At the end, reads report nullopt or false instead of throwing.
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanCharacter(), std::nullopt);
    EXPECT_FALSE(scanner.scanString("x"));
}

// Each bad byte, including a lead byte cut short by the space, reads as its own U+FFFD, and the
// space after it is still treated as whitespace.
TEST(CueSheetScanner, InvalidBytesReadAsReplacementCharacters)
{
    CueSheetScanner scanner("A\xFF\xC3 B");
    EXPECT_EQ(scanner.scanUpTo(Class::whitespace), "A\uFFFD\uFFFD");
    EXPECT_EQ(scanner.skipWhitespace(), 1u);
    EXPECT_EQ(scanner.scanUpTo(Class::whitespace), "B");
}
