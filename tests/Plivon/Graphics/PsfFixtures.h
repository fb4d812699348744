#pragma once
// Small PSF1 and PSF2 fonts written in the test, each field settable so that a test can make the header lie, and a
// gzip wrapper, for the console-font tests.

#include <cstdint>
#include <string>
#include <vector>

namespace PlivonTest {

/// A PSF2 font: `glyphs` rows of `bytesPerRow` bytes each, MSB leftmost; `table` the raw Unicode table bytes.
struct Psf2Fixture {
    uint32_t version = 0;
    uint32_t headerSize = 32;
    uint32_t flags = 1;
    uint32_t glyphCount = 0;
    uint32_t charSize = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    std::vector<uint8_t> glyphs;
    std::vector<uint8_t> table;

    std::vector<uint8_t> bytes() const;

    /// Four glyphs of 10 × 4 dots (two bytes a row): 0 blank for " ", 1 an "A" shape for "A" and "Å" (with the
    /// sequence "A" + U+030A), 2 a bar in the last column for "─" (U+2500), 3 a box for U+FFFD.
    static Psf2Fixture sample();
};

/// A PSF1 font of 256 (or 512, mode bit 0) glyphs of 8 × `height` dots; `table` the UCS-2 values of its table.
struct Psf1Fixture {
    uint8_t mode = 0x02;
    uint8_t charSize = 4;
    std::vector<uint8_t> glyphs;
    std::vector<uint16_t> table;

    std::vector<uint8_t> bytes() const;

    /// 256 glyphs of 8 × 4 dots, all blank except glyph 65 ("A", with the sequence "A" + U+030A), glyph 1
    /// (U+263A, dots in columns 0, 1, 2 and 7 of rows 0 to 3) and glyph 2 (U+263B); the table names these and
    /// ASCII for the blank glyphs 32…64.
    static Psf1Fixture sample();
};

/// `bytes` wrapped in a gzip member (zlib's deflate).
std::vector<uint8_t> gzipped(const std::vector<uint8_t>& bytes);

} // namespace PlivonTest
