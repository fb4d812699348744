#include "Plivon/Graphics/PsfTextLayout.h"

#include <algorithm>
#include <bit>

#include "PlivonKit/Platform/Unicode.h"

namespace Plivon {

namespace {

struct GlyphSource {
    const PsfFont* font;
    uint32_t glyph;
};

std::optional<GlyphSource> findGlyph(const PsfFace& face, char32_t character)
{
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
    return std::nullopt;
}

std::optional<GlyphSource> resolveGlyph(const PsfFace& face, char32_t character)
{
    for (char32_t candidate : {character, U'\uFFFD', U'?'}) {
        if (auto source = findGlyph(face, candidate)) {
            return source;
        }
    }
    return std::nullopt;
}

bool isBoxDrawing(char32_t character)
{
    return character >= 0x2500 && character <= 0x259f;
}

/// The source lines [first, end) that target line `index` of `targetCount` covers when `sourceCount` lines are
/// fitted to `targetCount`: a span of several when shrinking, one when growing.
std::pair<int, int> sourceSpan(int index, int targetCount, int sourceCount)
{
    if (sourceCount == targetCount) {
        return {index, index + 1};
    }
    const int first = index * sourceCount / targetCount;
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
        return row << ((width - sourceWidth) / 2);
    }
    uint32_t fitted = 0;
    for (int x = 0; x < width; ++x) {
        const auto [first, end] = sourceSpan(x, width, sourceWidth);
        const uint32_t span = (end - first >= 32 ? ~uint32_t(0) : (uint32_t(1) << (end - first)) - 1) << first;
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
    for (char32_t& character : result) {
        if (PlivonKit::Unicode::isControl(character)) {
            character = U' ';
        }
    }
    return result;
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

    const size_t cellLimit = std::min(maxCells.value_or(maxLineCells), maxLineCells);
    const size_t kept = std::min(characters.size(), cellLimit);
    std::vector<char32_t> line(characters.begin(), characters.begin() + ptrdiff_t(kept));
    if (characters.size() > cellLimit && cellLimit > 0) {
        line.back() = U'\u2026';
    }

    PsfTextLayout result;
    result.cellCount_ = line.size();
    result.columns_ = int(line.size()) * cellWidth;
    result.rows_ = rowsAbove + glyphHeight + std::clamp(face.rowsBelow, 0, PsfFont::maxHeight);
    result.dots_.assign(size_t(result.columns_) * size_t(result.rows_), 0);

    for (size_t cell = 0; cell < line.size(); ++cell) {
        const auto source = resolveGlyph(face, line[cell]);
        if (!source) {
            continue;
        }
        const PsfFont& font = *source->font;
        const bool repeatLastColumn = face.ninthColumn && isBoxDrawing(line[cell]);
        for (int y = 0; y < glyphHeight; ++y) {
            uint32_t row = 0;
            const auto [first, end] = sourceSpan(y, glyphHeight, font.height());
            for (int sourceRow = first; sourceRow < end; ++sourceRow) {
                row |= font.row(source->glyph, sourceRow);
            }
            row = fitColumns(row, font.width(), glyphWidth);
            if (repeatLastColumn && (row >> (glyphWidth - 1) & 1) != 0) {
                row |= uint32_t(1) << glyphWidth;
            }
            uint8_t* out =
                result.dots_.data() + size_t(rowsAbove + y) * size_t(result.columns_) + cell * size_t(cellWidth);
            for (uint32_t lit = row; lit != 0; lit &= lit - 1) {
                std::fill_n(out + std::countr_zero(lit) * repeat, repeat, uint8_t(1));
            }
        }
    }
    return result;
}

} // namespace Plivon
