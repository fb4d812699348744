#pragma once
// A console font in the PC Screen Font format (PSF1 or PSF2), plain or gzip-compressed as Debian ships it: a fixed
// cell of width × height dots, a run of glyph bitmaps, and usually a Unicode table that names the code points each
// glyph draws. Also GNU Unifont's .hex form (one text line per code point), whose glyphs of 16 dots square draw the
// wide characters (CJK, kana, Hangul) no console font has. Parsing takes the whole file in one call and checks every size and offset against the data and the
// caps below before anything is read, so a damaged or hostile file is refused with a PsfFontError and never read out
// of bounds. A parsed font is immutable and may be shared between threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace Plivon {

class PsfFont {
public:
    enum class Format : uint8_t {
        psf1, ///< 8 dots wide, 256 or 512 glyphs, UCS-2 Unicode table
        psf2, ///< any width, any glyph count, UTF-8 Unicode table
        hex,  ///< GNU Unifont .hex: 16 dots high, each glyph 8 or 16 dots wide (width() is 16)
    };

    /// Bytes accepted from a file and bytes a gzip layer may inflate to: the largest Debian console fonts hold
    /// some 100 KB, a font of every BMP code point at 32 × 32 dots would not fit, and nothing needs it.
    static constexpr size_t maxDataSize = size_t(4) << 20;
    static constexpr int maxWidth = 32;
    static constexpr int maxHeight = 64;
    static constexpr uint32_t maxGlyphCount = 65536;

    /// Parses a whole PSF1, PSF2 or Unifont .hex file, inflating it first when it starts with the gzip magic
    /// number. Throws PsfFontError.
    static PsfFont parse(std::span<const uint8_t> bytes);

    Format format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t glyphCount() const { return glyphCount_; }
    bool hasUnicodeTable() const { return hasUnicodeTable_; }

    /// The glyph that draws `codePoint`: the first glyph whose Unicode table entry names it; in a font without a
    /// table, ASCII code points name the glyph of their own number. Absent when the font has no glyph for it.
    /// Multi-code-point sequences of the table are not matched: callers pass composed (NFC) text.
    std::optional<uint32_t> glyphIndex(char32_t codePoint) const;

    /// One row of a glyph as a bit mask, column x (from the left) in bit x. `glyph` < glyphCount(),
    /// 0 ≤ `row` < height() (checked: outside, the row is empty).
    uint32_t row(uint32_t glyph, int row) const;
    /// The columns a glyph uses from the left: width(), except for the narrow glyphs of a .hex font (8).
    int glyphWidth(uint32_t glyph) const;

private:
    PsfFont() = default;
    static PsfFont parseInflated(std::span<const uint8_t> bytes);
    static PsfFont parsePsf1(std::span<const uint8_t> bytes);
    static PsfFont parsePsf2(std::span<const uint8_t> bytes);
    static PsfFont parseHex(std::span<const uint8_t> bytes);
    void addMapping(char32_t codePoint, uint32_t glyph);

    Format format_ = Format::psf1;
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    uint32_t glyphCount_ = 0;
    bool hasUnicodeTable_ = false;
    std::vector<uint8_t> bitmaps_; // glyphCount_ × height_ × bytesPerRow_, rows top to bottom, MSB leftmost
    std::unordered_map<char32_t, uint32_t> glyphOfCodePoint_;
    std::vector<uint8_t> glyphWidths_; // .hex only: each glyph's width

};

} // namespace Plivon
