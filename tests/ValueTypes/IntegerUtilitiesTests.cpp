/*
 * Checks the integer helpers against fixed expectations: the CD audio timing constants, Roman
 * numeral text with its N/A fallback, and decimal digit counting and splitting across signed and
 * unsigned widths. It also checks a square root whose result type follows its argument.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PlivonKit/ValueTypes/IntegerUtilities.h"

using namespace PlivonKit;

TEST(IntegerUtilities, CddaConstants)
{
    EXPECT_EQ(CDDA::framesPerBlock, 588);
    EXPECT_EQ(CDDA::blocksPerSecond, 75);
    // 588 frames per block times 75 blocks per second gives the 44100 frames per second checked
    // here.
    EXPECT_EQ(CDDA::framesPerSecond, 44100);
    EXPECT_EQ(PlivonKitStrings::notAvailable, "N/A");
}

TEST(IntegerUtilities, RomanNumerals)
{
    // Numerals are expected only for 1 through 3999; zero, negatives, 4000 and both 64-bit
    // extremes all fall back to the N/A text. For example, 1994 is built from M, CM, XC and IV.
    struct Row {
        int64_t value;
        const char* expected;
    } rows[] = {
        {1, "I"},           {4, "IV"},    {9, "IX"},     {14, "XIV"},      {40, "XL"},
        {90, "XC"},         {400, "CD"},  {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {2024, "MMXXIV"},
        {0, "N/A"},         {-1, "N/A"},  {4000, "N/A"}, {std::numeric_limits<int64_t>::min(), "N/A"},
        {std::numeric_limits<int64_t>::max(), "N/A"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(romanNumeral(row.value), row.expected) << row.value;
    }
}

TEST(IntegerUtilities, DigitCounts)
{
    EXPECT_EQ(digitCount(0), 1);
    EXPECT_EQ(digitCount(9), 1);
    EXPECT_EQ(digitCount(10), 2);
    EXPECT_EQ(digitCount(44100), 5);
    EXPECT_EQ(digitCount(-44100), 5);
    EXPECT_EQ(digitCount(99999), 5);
    EXPECT_EQ(digitCount(100000), 6);
    // The magnitude of the smallest value does not fit its own type; it is counted exactly.
    EXPECT_EQ(digitCount(std::numeric_limits<int64_t>::min()), 19);
    EXPECT_EQ(digitCount(std::numeric_limits<int64_t>::max()), 19);
    // The largest unsigned 64-bit value, 18446744073709551615, has twenty digits, one more than
    // any signed 64-bit value.
    EXPECT_EQ(digitCount(std::numeric_limits<uint64_t>::max()), 20);
    EXPECT_EQ(digitCount(std::numeric_limits<int8_t>::min()), 3);
    EXPECT_EQ(digitCount(std::numeric_limits<int32_t>::min()), 10);
}

TEST(IntegerUtilities, DecimalDigits)
{
    // The sign is dropped and digits come most significant first; zero yields a single 0 digit
    // rather than an empty list.
    EXPECT_EQ(decimalDigits(-305), (std::vector<int64_t>{3, 0, 5}));
    EXPECT_EQ(decimalDigits(0), (std::vector<int64_t>{0}));
    EXPECT_EQ(decimalDigits(uint16_t{44100}), (std::vector<int64_t>{4, 4, 1, 0, 0}));
    EXPECT_EQ(decimalDigits(std::numeric_limits<int64_t>::min()),
              (std::vector<int64_t>{9, 2, 2, 3, 3, 7, 2, 0, 3, 6, 8, 5, 4, 7, 7, 5, 8, 0, 8}));
}

TEST(IntegerUtilities, SquareRoots)
{
    EXPECT_EQ(squareRoot(2), 1.4142135623730951);
    EXPECT_EQ(squareRoot(int64_t{144}), 12.0);
    EXPECT_EQ(squareRoot(2.25), 1.5);
    EXPECT_EQ(squareRoot(6.25f), 2.5f);
    // An integer argument yields a double while a float argument stays float, so each exact
    // comparison above is made at its type's own precision.
    static_assert(std::is_same_v<decltype(squareRoot(2)), double>);
    static_assert(std::is_same_v<decltype(squareRoot(2.0f)), float>);
}
