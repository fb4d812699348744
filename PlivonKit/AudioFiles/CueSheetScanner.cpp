/*
 * Implements the scanner's cursor. The constructor chooses once between keeping the ASCII bytes as
 * they are and decoding to a code point array. Every read then goes through at() and size(), which
 * follow that choice. Classes come from a bit table below 0x80 and from the Unicode functions
 * above it. The number readers look ahead on a local index with digitsAt and move the position
 * only when they succeed.
 */
#include "PlivonKit/AudioFiles/CueSheetScanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

namespace {

// The classes of the ASCII characters, one bit per class, so that a plain sheet needs no Unicode lookup.
constexpr uint8_t bit(CueSheetScanner::CharacterClass characterClass)
{
    return uint8_t(1u << unsigned(characterClass));
}

// Tab and space are whitespace and word ends. 0x0A to 0x0D end lines, words and quotes. The double
// quote ends only quotes. Every other ASCII character is in no class, so it continues a word.
constexpr std::array<uint8_t, 128> asciiClasses = [] {
    using Class = CueSheetScanner::CharacterClass;
    std::array<uint8_t, 128> table{};
    for (char32_t c : {U'\t', U' '}) {
        table[c] = bit(Class::whitespace) | bit(Class::wordEnd);
    }
    for (char32_t c = 0x0A; c <= 0x0D; ++c) {
        table[c] = bit(Class::lineBreak) | bit(Class::wordEnd) | bit(Class::quoteEnd);
    }
    table[U'"'] = bit(Class::quoteEnd);
    return table;
}();

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

} // namespace

bool CueSheetScanner::isMember(CharacterClass characterClass, char32_t c)
{
    // Below 0x80 the table answers. The switch covers every class, so the final false is reached
    // only for a value outside the enumeration.
    if (c < 0x80) {
        return (asciiClasses[c] & bit(characterClass)) != 0;
    }
    switch (characterClass) {
    case CharacterClass::whitespace: return Unicode::isWhitespace(c);
    case CharacterClass::lineBreak: return Unicode::isNewline(c);
    case CharacterClass::wordEnd: return Unicode::isWhitespaceOrNewline(c);
    case CharacterClass::quoteEnd: return c == U'"' || Unicode::isNewline(c);
    }
    return false;
}

CueSheetScanner::CueSheetScanner(std::string_view text) : ascii_(isASCII(text))
{
    if (ascii_) {
        bytes_ = text;
    } else {
        text_ = Unicode::codePointsReplacingInvalid(text);
    }
}

std::optional<char32_t> CueSheetScanner::peek() const
{
    if (isAtEnd()) {
        return std::nullopt;
    }
    return at(position_);
}

std::optional<char32_t> CueSheetScanner::scanCharacter()
{
    if (isAtEnd()) {
        return std::nullopt;
    }
    char32_t c = at(position_++);
    // A CR followed by LF is consumed as one line break and answered as CR. The size check keeps a
    // final lone CR from reading past the end.
    if (c == U'\r' && position_ < size() && at(position_) == U'\n') {
        ++position_;
    }
    return c;
}

bool CueSheetScanner::scanString(std::string_view literal)
{
    // The position never exceeds size(), so this subtraction cannot wrap. Each literal byte is
    // compared with a code point, which matches only for ASCII.
    if (size() - position_ < literal.size()) {
        return false;
    }
    for (size_t i = 0; i < literal.size(); ++i) {
        if (at(position_ + i) != static_cast<unsigned char>(literal[i])) {
            return false;
        }
    }
    position_ += literal.size();
    return true;
}

size_t CueSheetScanner::skip(CharacterClass characterClass)
{
    size_t start = position_;
    if (ascii_) {
        const uint8_t mask = bit(characterClass);
        // Indexing the table by byte stays in range because this path is taken only when every
        // byte is below 0x80.
        while (position_ < bytes_.size() && (asciiClasses[uint8_t(bytes_[position_])] & mask) != 0) {
            ++position_;
        }
        return position_ - start;
    }
    while (position_ < size() && isMember(characterClass, at(position_))) {
        ++position_;
    }
    return position_ - start;
}

std::optional<std::string> CueSheetScanner::scanUpTo(CharacterClass characterClass)
{
    size_t start = position_;
    if (ascii_) {
        const uint8_t mask = bit(characterClass);
        while (position_ < bytes_.size() && (asciiClasses[uint8_t(bytes_[position_])] & mask) == 0) {
            ++position_;
        }
        if (position_ == start) {
            return std::nullopt;
        }
        return bytes_.substr(start, position_ - start);
    }
    while (position_ < size() && !isMember(characterClass, at(position_))) {
        ++position_;
    }
    if (position_ == start) {
        return std::nullopt;
    }
    std::string result;
    // This reserves one byte per code point, which is a lower bound when any code point needs more
    // UTF-8 bytes.
    result.reserve(position_ - start);
    for (size_t i = start; i < position_; ++i) {
        Unicode::appendCodePoint(result, text_[i]);
    }
    return result;
}

size_t CueSheetScanner::digitsAt(size_t position) const
{
    size_t end = position;
    while (end < size() && at(end) >= U'0' && at(end) <= U'9') {
        ++end;
    }
    return end - position;
}

std::optional<int64_t> CueSheetScanner::scanInteger()
{
    size_t index = position_;
    bool negative = false;
    // A sign with no digit after it gives absent and leaves the position, since only the local
    // index moved.
    if (index < size() && (at(index) == U'+' || at(index) == U'-')) {
        negative = at(index) == U'-';
        ++index;
    }
    size_t count = digitsAt(index);
    if (count == 0) {
        return std::nullopt;
    }
    // Accumulate toward the sign so that the lowest value is reached without overflow; then stick to the limit.
    int64_t value = 0;
    // For example, "-12" runs 0*10-1 = -1, then -1*10-2 = -12. "-9223372036854775808" ends exactly
    // at the lowest value.
    for (size_t i = index; i < index + count; ++i) {
        auto digit = static_cast<int64_t>(at(i) - U'0');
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
    // A plus sign is left out of the copied text.
    if (index < size() && (at(index) == U'+' || at(index) == U'-')) {
        if (at(index) == U'-') {
            number += '-';
        }
        ++index;
    }
    size_t integerDigits = digitsAt(index);
    size_t fractionDigits = 0;
    size_t end = index + integerDigits;
    if (end < size() && at(end) == U'.') {
        fractionDigits = digitsAt(end + 1);
        // A "." with no digits on either side is not taken, and the check below answers absent.
        // "5." takes the point and reads as 5.
        if (integerDigits > 0 || fractionDigits > 0) {
            end += 1 + fractionDigits;
        }
    }
    if (integerDigits == 0 && fractionDigits == 0) {
        return std::nullopt;
    }
    // An exponent is taken only when digits follow: "2e" or "2e+" reads just 2 and leaves the
    // letter unread.
    if (end < size() && (at(end) == U'e' || at(end) == U'E')) {
        size_t exponent = end + 1;
        if (exponent < size() && (at(exponent) == U'+' || at(exponent) == U'-')) {
            ++exponent;
        }
        size_t exponentDigits = digitsAt(exponent);
        if (exponentDigits > 0) {
            end = exponent + exponentDigits;
        }
    }
    for (size_t i = index; i < end; ++i) {
        number += static_cast<char>(at(i));
    }
    double value = 0;
    auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A parse that stops early, reports an error such as overflow, or gives a non-finite value
    // answers absent with the position unchanged.
    if (error != std::errc() || rest != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    position_ = end;
    return value;
}

} // namespace PlivonKit
