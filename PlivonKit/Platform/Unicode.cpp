/*
 * Wraps utf8proc for UTF-8 strings: decoding and encoding code points, normalisation, canonical
 * and case-insensitive comparison and hashing, grapheme counts and character classes. Pure ASCII
 * skips utf8proc where its answer is known, and text that is not valid UTF-8 falls back to its raw
 * bytes instead of failing.
 */
#include "PlivonKit/Platform/Unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace PlivonKit::Unicode {

namespace {

// ASCII is its own form under every normalisation, and its byte order is its canonical order.
bool isASCII(std::string_view text)
{
    // The cast keeps bytes of 0x80 and up from reading as negative chars.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// utf8proc's mapping of the text under `options`; absent for text that is not UTF-8.
std::optional<std::string> utf8procMapped(std::string_view text, utf8proc_option_t options)
{
    // utf8proc_map mallocs the result into `out`, or returns a negative error code.
    utf8proc_uint8_t* out = nullptr;
    auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                               static_cast<utf8proc_ssize_t>(text.size()), &out, options);
    if (length < 0) {
        return std::nullopt;
    }
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(out, &std::free);
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
}

std::optional<std::string> mapped(std::string_view text, utf8proc_option_t options)
{
    // Every normalisation leaves ASCII unchanged, so it is copied without calling utf8proc.
    if (isASCII(text)) {
        return std::string(text);
    }
    return utf8procMapped(text, options);
}

} // namespace

bool isValidUtf8(std::string_view text) { return codePoints(text).has_value(); }

std::optional<std::vector<char32_t>> codePoints(std::string_view text)
{
    std::vector<char32_t> result;
    result.reserve(text.size());
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codePoint = 0;
        auto used = utf8proc_iterate(bytes, remaining, &codePoint);
        // A negative length or a code point of -1 marks a malformed or truncated sequence, which
        // rejects the whole text.
        if (used <= 0 || codePoint < 0) {
            return std::nullopt;
        }
        result.push_back(static_cast<char32_t>(codePoint));
        bytes += used;
        remaining -= used;
    }
    return result;
}

std::vector<char32_t> codePointsReplacingInvalid(std::string_view text)
{
    std::vector<char32_t> result;
    result.reserve(text.size());
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codePoint = 0;
        auto used = utf8proc_iterate(bytes, remaining, &codePoint);
        if (used <= 0 || codePoint < 0) {
            result.push_back(U'\uFFFD');
            // Skips only the first bad byte, so bytes 0xC3 0x41 give U+FFFD and then 'A'.
            used = 1;
        } else {
            result.push_back(static_cast<char32_t>(codePoint));
        }
        bytes += used;
        remaining -= used;
    }
    return result;
}

void appendCodePoint(std::string& text, char32_t codePoint)
{
    utf8proc_uint8_t buffer[4];
    auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codePoint), buffer);
    text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

std::string encode(const std::vector<char32_t>& codePoints)
{
    std::string text;
    text.reserve(codePoints.size());
    for (auto c : codePoints) {
        appendCodePoint(text, c);
    }
    return text;
}

std::string nfc(std::string_view text)
{
    // STABLE with COMPOSE gives NFC; if mapping fails, the input bytes come back unchanged.
    return mapped(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE)).value_or(std::string(text));
}

std::string nfd(std::string_view text)
{
    return mapped(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE)).value_or(std::string(text));
}

// Identical bytes skip normalising; otherwise equal decompositions decide, and invalid text, left
// unchanged by nfd, compares byte for byte.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || nfd(a) == nfd(b); }

int canonicalCompare(std::string_view a, std::string_view b)
{
    // Two ASCII texts are already NFC, so a byte compare gives the same order without allocating.
    if (isASCII(a) && isASCII(b)) {
        const int order = a.compare(b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // UTF-8 byte order is code point order; invalid text (left as it is by nfc) still orders by its bytes
    // instead of collapsing into one value.
    int order = nfc(a).compare(nfc(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Hashes the NFC form: texts with the same NFD share their NFC, so canonically equal texts hash
// alike.
size_t canonicalHash(std::string_view text) { return std::hash<std::string>()(nfc(text)); }

bool canonicallyLess(std::string_view a, std::string_view b) { return canonicalCompare(a, b) < 0; }

size_t graphemeCount(std::string_view text)
{
    // Invalid UTF-8 counts one character per byte.
    auto points = codePoints(text);
    if (!points) {
        return text.size();
    }
    size_t count = 0;
    utf8proc_int32_t state = 0;
    for (size_t i = 0; i < points->size(); ++i) {
        // The first code point opens a cluster; a later one opens one only at a break, so 'e' plus
        // U+0301 counts 1.
        if (i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>((*points)[i - 1]),
                                                       static_cast<utf8proc_int32_t>((*points)[i]), &state)) {
            ++count;
        }
    }
    return count;
}

bool isWhitespace(char32_t c)
{
    // The tab is a control character (Cc), not Zs, so it is added by hand.
    if (c == U'\t') {
        return true;
    }
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c) { return isWhitespace(c) || isNewline(c); }

bool isDecimalDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool isLetter(char32_t c)
{
    auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    // Lu, Ll, Lt, Lm and Lo are adjacent in utf8proc's category enumeration, so one range covers
    // them.
    return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

char32_t lowercased(char32_t c)
{
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

std::string trimmed(std::string_view text)
{
    auto points = codePoints(text);
    if (!points) {
        return std::string(text);
    }
    size_t begin = 0;
    size_t end = points->size();
    while (begin < end && isWhitespaceOrNewline((*points)[begin])) {
        ++begin;
    }
    while (end > begin && isWhitespaceOrNewline((*points)[end - 1])) {
        --end;
    }
    // When all of it is white space, begin meets end and the result is empty.
    return encode(std::vector<char32_t>(points->begin() + static_cast<long>(begin), points->begin() + static_cast<long>(end)));
}

} // namespace PlivonKit::Unicode

namespace PlivonKit::Unicode {

namespace {

std::optional<std::string> caseFolded(std::string_view text)
{
    if (isASCII(text)) {
        std::string folded(text);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return folded;
    }
    // Folds case and composes, so case or canonical differences fold to the same bytes; absent for
    // invalid UTF-8.
    return utf8procMapped(text,
                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    auto foldedA = caseFolded(a);
    auto foldedB = caseFolded(b);
    // If either side is not valid UTF-8, nothing is folded and the raw bytes must match.
    if (!foldedA || !foldedB) {
        return a == b;
    }
    return *foldedA == *foldedB;
}

} // namespace PlivonKit::Unicode
