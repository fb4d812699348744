#pragma once
// One line of text set in console-font glyphs: one cell per character (two for a wide one), each cell a glyph box
// of fixed size with optional blank rows above and below, an optional ninth column and optional double width. The result is a grid
// of dots (lit or not), drawn by PsfTextPainter. Nothing here depends on Qt or reads files, but a face's font of last
// resort the first time a character needs it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Plivon/Graphics/PsfFont.h"

namespace Plivon {

/// How a dot font sets glyphs in cells, and the fonts it takes them from.
struct PsfFace {
    /// The font's own file; null when it could not be loaded (the fallbacks still draw).
    std::shared_ptr<const PsfFont> primary;
    /// Fonts asked in order for a character the primary lacks; null entries are skipped.
    std::vector<std::shared_ptr<const PsfFont>> fallbacks;
    /// Asked after the fallbacks for a character none of them has: the font of last resort (null: none), kept alive
    /// as long as the other fonts. It may read a large file when first asked, which text the fonts above draw never
    /// costs.
    std::function<std::shared_ptr<const PsfFont>()> lastResort;
    /// The glyph box in dots. A glyph of another size is fitted to it: rows resampled (merged when shrinking, so
    /// that no stroke vanishes), columns centred when narrower and merged when wider.
    int glyphWidth = 8;
    int glyphHeight = 16;
    int rowsAbove = 0;
    int rowsBelow = 0;
    /// One more column right of the box: blank, except for the block and box-drawing characters U+2500–U+259F,
    /// which repeat the box's last column so that lines and shades join, as VGA hardware draws 9-dot cells.
    bool ninthColumn = false;
    /// Every column drawn this many times (2 for a double-width font).
    int columnRepeat = 1;

    int cellWidth() const { return (glyphWidth + (ninthColumn ? 1 : 0)) * columnRepeat; }
    int cellHeight() const { return rowsAbove + glyphHeight + rowsBelow; }
};

class PsfTextLayout {
public:
    /// The characters of UTF-8 text as a line sets them: composed (NFC), each byte of invalid UTF-8 as U+FFFD,
    /// control characters (tabs, line breaks) as blanks. One cell each.
    static std::vector<char32_t> characters(std::string_view utf8);

    /// The most cells a layout holds, whatever `maxCells` says: wider than any screen, and small enough that a
    /// hostile title of a million characters costs no more than a long one.
    static constexpr size_t maxLineCells = 4096;

    /// The cells `characters` take in `face`: one each, two for a character drawn by a glyph twice as wide as
    /// the face's (the CJK, kana and Hangul of a fallback font).
    static size_t cellCount(const PsfFace& face, std::span<const char32_t> characters);

    /// Lays out `characters` in cells of `face`. With `maxCells` (at most maxLineCells), a longer line keeps the
    /// characters that fit in maxCells − 1 cells and ends in an ellipsis. A character no font has is drawn as
    /// U+FFFD, else "?", else left blank.
    static PsfTextLayout layout(const PsfFace& face, std::span<const char32_t> characters,
                                std::optional<size_t> maxCells = std::nullopt);

    size_t cellCount() const { return cellCount_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    /// One byte per dot of row `y`, 1 where lit; `columns()` bytes. 0 ≤ `y` < rows().
    std::span<const uint8_t> dotRow(int y) const
    {
        return std::span<const uint8_t>(dots_).subspan(size_t(y) * size_t(columns_), size_t(columns_));
    }
    bool dot(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < columns_ && y < rows_ && dots_[size_t(y) * size_t(columns_) + size_t(x)] != 0;
    }

private:
    size_t cellCount_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<uint8_t> dots_;
};

} // namespace Plivon
