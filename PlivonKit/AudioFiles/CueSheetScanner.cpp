#include "PlivonKit/AudioFiles/CueSheetScanner.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

bool CueSheetScanner::isMember(CharacterClass characterClass, char32_t c)
{
    switch (characterClass) {
    case CharacterClass::whitespace: return Unicode::isWhitespace(c);
    case CharacterClass::lineBreak: return Unicode::isNewline(c);
    case CharacterClass::wordEnd: return Unicode::isWhitespaceOrNewline(c);
    case CharacterClass::quoteEnd: return c == U'"' || Unicode::isNewline(c);
    }
    return false;
}

CueSheetScanner::CueSheetScanner(std::string_view text) : text_(Unicode::codePointsReplacingInvalid(text)) {}

std::optional<char32_t> CueSheetScanner::peek() const
{
    if (isAtEnd()) {
        return std::nullopt;
    }
    return text_[position_];
}

std::optional<char32_t> CueSheetScanner::scanCharacter()
{
    if (isAtEnd()) {
        return std::nullopt;
    }
    char32_t c = text_[position_++];
    if (c == U'\r' && position_ < text_.size() && text_[position_] == U'\n') {
        ++position_;
    }
    return c;
}

bool CueSheetScanner::scanString(std::string_view literal)
{
    if (text_.size() - position_ < literal.size()) {
        return false;
    }
    for (size_t i = 0; i < literal.size(); ++i) {
        if (text_[position_ + i] != static_cast<unsigned char>(literal[i])) {
            return false;
        }
    }
    position_ += literal.size();
    return true;
}

size_t CueSheetScanner::skip(CharacterClass characterClass)
{
    size_t start = position_;
    while (position_ < text_.size() && isMember(characterClass, text_[position_])) {
        ++position_;
    }
    return position_ - start;
}

std::optional<std::string> CueSheetScanner::scanUpTo(CharacterClass characterClass)
{
    size_t start = position_;
    while (position_ < text_.size() && !isMember(characterClass, text_[position_])) {
        ++position_;
    }
    if (position_ == start) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(position_ - start);
    for (size_t i = start; i < position_; ++i) {
        Unicode::appendCodePoint(result, text_[i]);
    }
    return result;
}

size_t CueSheetScanner::digitsAt(size_t position) const
{
    size_t end = position;
    while (end < text_.size() && text_[end] >= U'0' && text_[end] <= U'9') {
        ++end;
    }
    return end - position;
}

std::optional<int64_t> CueSheetScanner::scanInteger()
{
    size_t index = position_;
    bool negative = false;
    if (index < text_.size() && (text_[index] == U'+' || text_[index] == U'-')) {
        negative = text_[index] == U'-';
        ++index;
    }
    size_t count = digitsAt(index);
    if (count == 0) {
        return std::nullopt;
    }
    // Accumulate toward the sign so that the lowest value is reached without overflow; then stick to the limit.
    int64_t value = 0;
    for (size_t i = index; i < index + count; ++i) {
        auto digit = static_cast<int64_t>(text_[i] - U'0');
        value = saturatingMul(value, 10);
        value = negative ? saturatingSub(value, digit) : saturatingAdd(value, digit);
    }
    position_ = index + count;
    return value;
}

std::optional<double> CueSheetScanner::scanDouble()
{
    size_t index = position_;
    std::string number;
    if (index < text_.size() && (text_[index] == U'+' || text_[index] == U'-')) {
        if (text_[index] == U'-') {
            number += '-';
        }
        ++index;
    }
    size_t integerDigits = digitsAt(index);
    size_t fractionDigits = 0;
    size_t end = index + integerDigits;
    if (end < text_.size() && text_[end] == U'.') {
        fractionDigits = digitsAt(end + 1);
        if (integerDigits > 0 || fractionDigits > 0) {
            end += 1 + fractionDigits;
        }
    }
    if (integerDigits == 0 && fractionDigits == 0) {
        return std::nullopt;
    }
    if (end < text_.size() && (text_[end] == U'e' || text_[end] == U'E')) {
        size_t exponent = end + 1;
        if (exponent < text_.size() && (text_[exponent] == U'+' || text_[exponent] == U'-')) {
            ++exponent;
        }
        size_t exponentDigits = digitsAt(exponent);
        if (exponentDigits > 0) {
            end = exponent + exponentDigits;
        }
    }
    for (size_t i = index; i < end; ++i) {
        number += static_cast<char>(text_[i]);
    }
    double value = 0;
    auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || rest != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    position_ = end;
    return value;
}

} // namespace PlivonKit
