// libFuzzer target: the console-font parser over any bytes (plain or behind a gzip layer), then every glyph row and
// the layout of a line that asks for glyphs the font may lack, fitted into boxes smaller and larger than the font's
// own so that every resampling path runs. Refusal with PsfFontError is the expected outcome for most inputs; any
// crash, sanitizer report, other exception or hang is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Plivon/Graphics/PsfFont.h"
#include "Plivon/Graphics/PsfFontError.h"
#include "Plivon/Graphics/PsfTextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Plivon;
    std::shared_ptr<const PsfFont> font;
    try {
        font = std::make_shared<const PsfFont>(PsfFont::parse(std::span<const uint8_t>(data, size)));
    } catch (const PsfFontError&) {
        return 0;
    }

    uint32_t sum = 0;
    const uint32_t glyphs = std::min<uint32_t>(font->glyphCount(), 1024);
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        for (int row = 0; row < font->height(); ++row) {
            sum += font->row(glyph, row);
        }
    }

    const std::vector<char32_t> text = PsfTextLayout::characters("A\u00e9\u2500\u2588\ufffd?\t\xff\U0001F3B5 \u2026");
    const struct {
        int width, height, above, below, repeat;
        bool ninth;
    } boxes[] = {{font->width(), font->height(), 0, 0, 1, false},
                 {font->width(), font->height(), 1, 0, 1, true},
                 {5, 3, 1, 1, 1, true},
                 {12, 40, 0, 2, 2, true}};
    for (const auto& box : boxes) {
        PsfFace face;
        face.primary = font;
        face.fallbacks = {nullptr, font};
        face.glyphWidth = box.width;
        face.glyphHeight = box.height;
        face.rowsAbove = box.above;
        face.rowsBelow = box.below;
        face.columnRepeat = box.repeat;
        face.ninthColumn = box.ninth;
        const PsfTextLayout layout = PsfTextLayout::layout(face, text, 8);
        for (int y = 0; y < layout.rows(); ++y) {
            for (uint8_t dot : layout.dotRow(y)) {
                sum += dot;
            }
        }
    }
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
