/*
 * Turns UTF-8 into code points, finds each one's glyph through the face's primary font, its
 * fallbacks and its last-resort font, and places each character in one or two cells. It then
 * paints every glyph row into a byte grid of dots. A glyph of another size is fitted to the face's
 * box: several source rows are ORed into one target row when shrinking, and columns are centred or
 * ORed together. cellCount and layout resolve glyphs the same way, so for a line that is not cut,
 * cellCount gives the same total that layout uses.
 */
#include "Plivon/Graphics/PsfTextLayout.h"

#include <algorithm>
#include <bit>

#include "PlivonKit/Platform/Unicode.h"

namespace Plivon {

namespace {

// A glyph index paired with the font it indexes; the font is not owned here.
struct GlyphSource {
    const PsfFont* font;
    uint32_t glyph;
};

std::optional<GlyphSource> findGlyph(const PsfFace& face, char32_t character)
{
    // Search order: the primary font, then each non-null fallback, then the last-resort font.
    if (face.primary) {
        if (auto glyph = face.primary->glyphIndex(character)) {
            return GlyphSource{face.primary.get(), *glyph};
        }
    }
    for (const auto& font : face.fallbacks) {
        if (font) {
            if (auto glyph = font->glyphIndex(character)) {
                return GlyphSource{font.get(), *glyph};
            }
        }
    }
    if (face.lastResort) {
        // lastResort is called only when no earlier font has the character, so a line those fonts
        // cover never calls it; it may return null.
        if (const auto font = face.lastResort()) {
            if (auto glyph = font->glyphIndex(character)) {
                return GlyphSource{font.get(), *glyph};
            }
        }
    }
    return std::nullopt;
}

std::optional<GlyphSource> resolveGlyph(const PsfFace& face, char32_t character)
{
    // Each candidate goes through the whole chain of fonts before the next is tried; nullopt
    // leaves the cell blank.
    for (char32_t candidate : {character, U'\uFFFD', U'?'}) {
        if (auto source = findGlyph(face, candidate)) {
            return source;
        }
    }
    return std::nullopt;
}

/// Whether the glyph fills two cells: it is about twice as wide as the face's box.
bool isWide(const PsfFace& face, const GlyphSource& source)
{
    // Wide means at least 1.5 times the box: with an 8-dot box, a 12-dot or 16-dot glyph takes two
    // cells and a 9-dot one does not (18 < 24).
    return source.font->glyphWidth(source.glyph) * 2 >= face.glyphWidth * 3;
}

bool isBoxDrawing(char32_t character)
{
    return character >= 0x2500 && character <= 0x259f;
}

/// The source lines [first, end) that target line `index` of `targetCount` covers when `sourceCount` lines are
/// fitted to `targetCount`: a span of several when shrinking, one when growing.
std::pair<int, int> sourceSpan(int index, int targetCount, int sourceCount)
{
    // Shrinking 32 rows to 16, target 3 covers rows 6 and 7; growing 8 rows to 16, target 3 gives
    // first 1 and end max(2, 2) = 2, one row.
    if (sourceCount == targetCount) {
        return {index, index + 1};
    }
    const int first = index * sourceCount / targetCount;
    // The max keeps at least one source line in every span, so no target line is empty when
    // growing.
    const int end = std::max(first + 1, (index + 1) * sourceCount / targetCount);
    return {first, end};
}

/// A glyph row fitted to `width` columns (column x in bit x).
uint32_t fitColumns(uint32_t row, int sourceWidth, int width)
{
    if (sourceWidth == width) {
        return row;
    }
    if (sourceWidth < width) {
        // A narrower glyph is centred: a 6-dot row in 8 columns moves right by one column.
        return row << ((width - sourceWidth) / 2);
    }
    uint32_t fitted = 0;
    for (int x = 0; x < width; ++x) {
        const auto [first, end] = sourceSpan(x, width, sourceWidth);
        // A mask of source bits first to end − 1; the 32-bit case avoids shifting a 32-bit value
        // by 32, which C++ leaves undefined.
        const uint32_t span = (end - first >= 32 ? ~uint32_t(0) : (uint32_t(1) << (end - first)) - 1) << first;
        // Any lit source column in the span lights the target column, so thin strokes survive the
        // merge.
        if ((row & span) != 0) {
            fitted |= uint32_t(1) << x;
        }
    }
    return fitted;
}

} // namespace

std::vector<char32_t> PsfTextLayout::characters(std::string_view utf8)
{
    // Invalid UTF-8 cannot be normalised; its valid parts are taken as they are.
    std::vector<char32_t> result = PlivonKit::Unicode::isValidUtf8(utf8)
                                       ? PlivonKit::Unicode::codePointsReplacingInvalid(PlivonKit::Unicode::nfc(utf8))
                                       : PlivonKit::Unicode::codePointsReplacingInvalid(utf8);
    // Control characters become blanks so each still takes one cell.
    for (char32_t& character : result) {
        if (PlivonKit::Unicode::isControl(character)) {
            character = U' ';
        }
    }
    return result;
}

size_t PsfTextLayout::cellCount(const PsfFace& face, std::span<const char32_t> characters)
{
    size_t cells = 0;
    for (char32_t character : characters) {
        const auto source = resolveGlyph(face, character);
        // A character with no glyph anywhere still takes one cell.
        cells += source && isWide(face, *source) ? 2 : 1;
    }
    return cells;
}

PsfTextLayout PsfTextLayout::layout(const PsfFace& face, std::span<const char32_t> characters,
                                    std::optional<size_t> maxCells)
{
    // Rows are 32-bit masks: a ninth column needs a bit beside the box.
    const int glyphWidth = std::clamp(face.glyphWidth, 1, PsfFont::maxWidth - (face.ninthColumn ? 1 : 0));
    const int glyphHeight = std::clamp(face.glyphHeight, 1, PsfFont::maxHeight);
    const int repeat = std::clamp(face.columnRepeat, 1, 4);
    const int boxWidth = glyphWidth + (face.ninthColumn ? 1 : 0);
    const int cellWidth = boxWidth * repeat;
    const int rowsAbove = std::clamp(face.rowsAbove, 0, PsfFont::maxHeight);

    // Each character with its glyph and the cell it starts in; a wide glyph takes two cells.
    struct Placed {
        char32_t character;
        std::optional<GlyphSource> source;
        size_t cell;
        bool wide;
    };
    // A maxCells above maxLineCells is capped; with no maxCells the cap itself is the limit, and
    // overflow still ends in an ellipsis.
    const size_t cellLimit = std::min(maxCells.value_or(maxLineCells), maxLineCells);
    std::vector<Placed> line;
    size_t cells = 0;
    bool cut = false;
    for (char32_t character : characters) {
        auto source = resolveGlyph(face, character);
        const bool wide = source && isWide(face, *source);
        // Stops at the first character that does not fit, including a wide one when only one cell
        // is left.
        if (cells + (wide ? 2 : 1) > cellLimit) {
            cut = true;
            break;
        }
        line.push_back({character, source, cells, wide});
        cells += wide ? 2 : 1;
    }
    // With a limit of 0 nothing fits and no ellipsis is added. With limit 5 and six narrow
    // characters, the fifth (ending at 5 > 4) is dropped, four stay, and the ellipsis takes cell
    // 4.
    if (cut && cellLimit > 0) {
        // The ellipsis takes the last cell; the characters it displaces go.
        auto endOf = [](const Placed& placed) { return placed.cell + (placed.wide ? 2 : 1); };
        while (!line.empty() && endOf(line.back()) > cellLimit - 1) {
            line.pop_back();
        }
        cells = line.empty() ? 0 : endOf(line.back());
        // The ellipsis is placed as narrow; if no font has U+2026, resolveGlyph falls back to
        // U+FFFD or '?'.
        line.push_back({U'\u2026', resolveGlyph(face, U'\u2026'), cells, false});
        cells += 1;
    }

    PsfTextLayout result;
    result.cellCount_ = cells;
    result.columns_ = int(cells) * cellWidth;
    result.rows_ = rowsAbove + glyphHeight + std::clamp(face.rowsBelow, 0, PsfFont::maxHeight);
    // Every dot starts unlit, so rowsAbove and rowsBelow stay blank.
    result.dots_.assign(size_t(result.columns_) * size_t(result.rows_), 0);

    for (const Placed& placed : line) {
        if (!placed.source) {
            continue;
        }
        const auto& source = placed.source;
        const PsfFont& font = *source->font;
        // Only box-drawing characters in a face with a ninth column get the ninth column lit.
        const bool repeatLastColumn = face.ninthColumn && isBoxDrawing(placed.character);
        // A wide glyph spans both boxes and the ninth column between them.
        const int width = placed.wide ? std::min(2 * glyphWidth + (face.ninthColumn ? 1 : 0), 32) : glyphWidth;
        const size_t cell = placed.cell;
        for (int y = 0; y < glyphHeight; ++y) {
            uint32_t row = 0;
            // Rows are resampled from the font's height, not the face's, so a taller font's rows
            // are merged.
            const auto [first, end] = sourceSpan(y, glyphHeight, font.height());
            for (int sourceRow = first; sourceRow < end; ++sourceRow) {
                row |= font.row(source->glyph, sourceRow);
            }
            row = fitColumns(row, font.glyphWidth(source->glyph), width);
            // Bit glyphWidth − 1 is the box's last column; copying it into bit glyphWidth lights
            // the ninth column.
            if (repeatLastColumn && (row >> (glyphWidth - 1) & 1) != 0) {
                row |= uint32_t(1) << glyphWidth;
            }
            uint8_t* out =
                result.dots_.data() + size_t(rowsAbove + y) * size_t(result.columns_) + cell * size_t(cellWidth);
            // Visits only lit bits, clearing the lowest each time; lit column x fills repeat bytes
            // starting at x × repeat.
            for (uint32_t lit = row; lit != 0; lit &= lit - 1) {
                std::fill_n(out + std::countr_zero(lit) * repeat, repeat, uint8_t(1));
            }
        }
    }
    return result;
}

} // namespace Plivon
