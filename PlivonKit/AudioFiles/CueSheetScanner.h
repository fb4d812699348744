#pragma once
// The cue sheet parser's scanner: a forward cursor over the code points of one text. It compares
// case-sensitively and skips nothing by itself; every skip is an explicit call. Each read that finds nothing
// answers absent (or 0) and leaves the position where it was.
//
// A "character" is one code point, except that a CR LF pair is read as one character, as a line break.
//
// Nearly every sheet is plain ASCII: such a text is read byte by byte, where a byte is a code point, and its pieces
// are copied out whole; any other text is decoded to code points once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PlivonKit {

class CueSheetScanner {
public:
    enum class CharacterClass : uint8_t {
        whitespace, ///< the tab and the Unicode space separators; no line breaks
        lineBreak,  ///< U+000A to U+000D, U+0085, U+2028, U+2029
        wordEnd,    ///< whitespace and line breaks
        quoteEnd,   ///< line breaks and the double quote
    };

    static bool isMember(CharacterClass characterClass, char32_t c);

    /// Bytes that are not valid UTF-8 are read as U+FFFD, one per byte.
    explicit CueSheetScanner(std::string_view text);

    bool isAtEnd() const { return position_ >= size(); }
    /// Position in code points from the start.
    size_t position() const { return position_; }
    void setPosition(size_t position) { position_ = position < size() ? position : size(); }

    /// The code point at the position; absent at the end.
    std::optional<char32_t> peek() const;

    /// Reads one character and answers its (first) code point; absent at the end.
    std::optional<char32_t> scanCharacter();
    /// Reads `literal` (ASCII) when the text at the position starts with it.
    bool scanString(std::string_view literal);
    /// Reads every character of the class at the position; answers how many code points were read.
    size_t skip(CharacterClass characterClass);
    size_t skipWhitespace() { return skip(CharacterClass::whitespace); }
    /// Reads up to the first character of the class (or the end), as UTF-8; absent when that is nothing.
    std::optional<std::string> scanUpTo(CharacterClass characterClass);

    /// An optional "+" or "-" and one or more ASCII digits. Values beyond the 64-bit range stick to its limits.
    std::optional<int64_t> scanInteger();
    /// Decimal notation: optional sign, digits with an optional "." and fraction (or "." and a fraction), an
    /// optional exponent. Absent when there is no such number or when it is beyond the range of a double.
    std::optional<double> scanDouble();

private:
    size_t digitsAt(size_t position) const;
    char32_t at(size_t position) const { return ascii_ ? char32_t(uint8_t(bytes_[position])) : text_[position]; }
    size_t size() const { return ascii_ ? bytes_.size() : text_.size(); }

    bool ascii_;
    std::string bytes_;          // the text, when it is ASCII
    std::vector<char32_t> text_; // its code points, when it is not
    size_t position_ = 0;
};

} // namespace PlivonKit
