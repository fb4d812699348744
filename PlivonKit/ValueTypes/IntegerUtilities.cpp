/*
 * Converts 1...3999 to Roman numerals by greedy subtraction, and passes square roots of double and
 * float to std::sqrt.
 */
#include "PlivonKit/ValueTypes/IntegerUtilities.h"

#include <cmath>

namespace PlivonKit {

std::string romanNumeral(int64_t value)
{
    if (value < 1 || value > 3999) {
        return std::string(PlivonKitStrings::notAvailable);
    }
    static constexpr struct {
        int64_t threshold;
        const char* letters;
    } table[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
    };
    std::string text;
    // Rows run from largest to smallest, with each subtractive pair as a row of its own, so greedy
    // subtraction is enough: 1994 takes M, CM, XC, IV and gives MCMXCIV.
    for (const auto& row : table) {
        while (value >= row.threshold) {
            text += row.letters;
            value -= row.threshold;
        }
    }
    return text;
}

double squareRoot(double value)
{
    return std::sqrt(value);
}

float squareRoot(float value)
{
    return std::sqrt(value);
}

} // namespace PlivonKit
