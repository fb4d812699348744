#pragma once
// Unicode services on utf8proc: validation, code points, normalisation, canonical equality and order,
// grapheme counts and character classes. Text is UTF-8 std::string throughout the core.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PlivonKit::Unicode {

bool isValidUtf8(std::string_view text);

/// The code points of valid UTF-8 text; absent for invalid input.
std::optional<std::vector<char32_t>> codePoints(std::string_view text);
/// The code points of any bytes: each byte that does not start a valid UTF-8 sequence becomes U+FFFD.
std::vector<char32_t> codePointsReplacingInvalid(std::string_view text);
std::string encode(const std::vector<char32_t>& codePoints);
void appendCodePoint(std::string& text, char32_t codePoint);

/// NFC / NFD of valid UTF-8 (invalid input is answered unchanged).
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

/// Equality under canonical equivalence ("é" precomposed equals "e" + combining acute).
bool canonicallyEqual(std::string_view a, std::string_view b);
/// Code point order of the canonical (NFC) forms, case-sensitive, no locale rules.
bool canonicallyLess(std::string_view a, std::string_view b);
int canonicalCompare(std::string_view a, std::string_view b);
/// Equality ignoring letter case (full Unicode case folding) as well as canonical differences: "Track01.WAV"
/// equals "track01.wav". Text that is not valid UTF-8 compares byte for byte.
bool equalIgnoringCase(std::string_view a, std::string_view b);
/// A hash that agrees with canonicallyEqual.
size_t canonicalHash(std::string_view text);

/// canonicallyLess as a comparator, for sets and maps whose keys are equal under canonical equivalence.
struct CanonicalLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyLess(a, b); }
};

/// User-perceived characters (extended grapheme clusters).
size_t graphemeCount(std::string_view text);

/// White space without line breaks: Unicode category Zs and the tab.
bool isWhitespace(char32_t c);
/// Line breaks: LF, VT, FF, CR, NEL, LS, PS.
bool isNewline(char32_t c);
bool isWhitespaceOrNewline(char32_t c);
bool isDecimalDigit(char32_t c);
bool isControl(char32_t c);
/// Letters: the Unicode categories Lu, Ll, Lt, Lm and Lo.
bool isLetter(char32_t c);
/// The simple (one code point) lower-case mapping; other characters unchanged.
char32_t lowercased(char32_t c);

/// Trims white space and line breaks at both ends.
std::string trimmed(std::string_view text);

} // namespace PlivonKit::Unicode
