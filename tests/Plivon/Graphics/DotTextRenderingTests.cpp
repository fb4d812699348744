// Text set in dot fonts and painted: glyphs dot for dot as the console font draws them at pixel ratio 1 and 2, the
// ninth column, double width, blank rows, fallback glyphs, truncation, and the shared font cache.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <thread>
#include <vector>

#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Themes/DotFont.h"
#include "tests/support/app/AppTestSupport.h"

namespace {

using Plivon::DotFont;
using Plivon::PsfFont;
using Plivon::PsfTextLayout;
using Family = DotFont::Family;
using Size = DotFont::Size;

/// Whether dot (x, y) of glyph `character` is lit in `font` itself.
bool fontDot(const PsfFont& font, char32_t character, int x, int y)
{
    // Bit x of a glyph row is column x, counted from the left. Columns past the font's width, and
    // characters with no glyph, count as unlit.
    const auto glyph = font.glyphIndex(character);
    return glyph && x < font.width() && (font.row(*glyph, y) >> x & 1) != 0;
}

QImage paint(const PsfTextLayout& layout, QPointF topLeft, double dotSize, double ratio)
{
    // The image holds the top-left offset plus the layout at dotSize logical units per dot. It is
    // then scaled by the ratio to device pixels, and the device pixel ratio lets the painter keep
    // working in logical units.
    const QSizeF logical(topLeft.x() + layout.columns() * dotSize, topLeft.y() + layout.rows() * dotSize);
    QImage image((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A transparent fill makes every unlit dot read alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Plivon::PsfTextPainter::draw(painter, layout, topLeft, dotSize, QColor(255, 200, 0));
    return image;
}

TEST(DotTextRendering, GlyphIsThePsfBitmapDotForDotAtRatioOneAndTwo)
{
    // Every listed family is checked at each size and at pixel ratios 1 and 2.
    for (Family::Value value : {Family::ibmVGA8x16, Family::ibmVGA8x14, Family::toshibaSat9x16,
                                Family::rainbow100re80, Family::amstradPC}) {
        for (Size::Value size : {Size::pixel, Size::regular, Size::title}) {
            for (double ratio : {1.0, 2.0}) {
                const DotFont font{value, size};
                if (font.dotSize() * ratio < 1) {
                    continue; // a dot smaller than a device pixel cannot be probed
                }
                SCOPED_TRACE(std::string(font.family.rawValue()) + " size " + std::to_string(int(size)) +
                             " ratio " + std::to_string(ratio));
                const Plivon::PsfFace face = font.family.face();
                ASSERT_TRUE(face.primary);
                const PsfTextLayout layout = Plivon::layoutText("A", font);
                // The layout is as wide as the face's cell. It is as tall as the family's cell,
                // which can be taller than the glyph's own rows.
                ASSERT_EQ(layout.columns(), face.cellWidth());
                ASSERT_EQ(layout.rows(), int(font.family.cellHeight()));
                // The offset of 3 dots across and 2 down checks that the painter draws from the
                // given origin.
                const QPointF topLeft(3 * font.dotSize(), 2 * font.dotSize());
                const QImage image = paint(layout, topLeft, font.dotSize(), ratio);
                PlivonTest::saveArtifact(image, "glyph-A");

                for (int y = 0; y < layout.rows(); ++y) {
                    for (int x = 0; x < layout.columns(); ++x) {
                        // Layout row y shows font row y − rowsAbove, because blank rows pad the
                        // top of a cell that is taller than the glyph.
                        const bool expected = fontDot(*face.primary, U'A', x, y - face.rowsAbove);
                        ASSERT_EQ(layout.dot(x, y), expected) << x << "," << y;
                        // Each dot is probed at its centre, well away from any edge.
                        const QPointF centre = topLeft + QPointF(x + 0.5, y + 0.5) * font.dotSize();
                        EXPECT_EQ(PlivonTest::pixelAt(image, centre).alpha(), expected ? 255 : 0) << x << "," << y;
                    }
                }
                // Hard edges: every device pixel is lit in full or not at all.
                int litPixels = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const int alpha = qAlpha(image.pixel(x, y));
                        ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y << " alpha " << alpha;
                        litPixels += alpha == 255;
                    }
                }
                // An exact count is only possible when a dot covers whole device pixels. For
                // example, a dot size of 2 at ratio 2 gives 4×4 = 16 lit pixels per lit dot, while
                // 1.5 at ratio 1 is skipped.
                const double devicePerDot = font.dotSize() * ratio;
                if (devicePerDot == std::floor(devicePerDot)) {
                    int litDots = 0;
                    for (int y = 0; y < layout.rows(); ++y) {
                        for (int x = 0; x < layout.columns(); ++x) {
                            litDots += layout.dot(x, y);
                        }
                    }
                    EXPECT_EQ(litPixels, litDots * int(devicePerDot * devicePerDot));
                }
            }
        }
    }
}

TEST(DotTextRendering, NinthColumnRepeatsTheEighthForBoxDrawingOnly)
{
    // These families have nine-column cells.
    for (Family::Value value : {Family::ibmVGA9x16, Family::ibmVGA9x8, Family::toshibaSat9x14}) {
        const DotFont font{value, Size::regular};
        SCOPED_TRACE(std::string(font.family.rawValue()));
        const Plivon::PsfFace face = font.family.face();
        ASSERT_TRUE(face.primary);
        // A horizontal line, a corner, a full block and a shade, which all reach the eighth column, and
        // two letters.
        const std::u32string text = U"\u2500\u250C\u2588\u2592AM";
        for (char32_t character : text) {
            ASSERT_TRUE(face.primary->glyphIndex(character)) << uint32_t(character);
        }
        const PsfTextLayout layout = PsfTextLayout::layout(face, std::vector<char32_t>(text.begin(), text.end()));
        ASSERT_EQ(layout.columns(), 9 * int(text.size()));
        int repeated = 0;
        for (size_t cell = 0; cell < text.size(); ++cell) {
            // U+2500 through U+259F covers box drawing and block elements, which includes the full
            // block U+2588 and the shade U+2592.
            const bool boxDrawing = text[cell] >= 0x2500 && text[cell] <= 0x259f;
            for (int y = 0; y < layout.rows(); ++y) {
                const int x0 = 9 * int(cell);
                // The first eight columns copy the font's glyph unchanged.
                for (int x = 0; x < 8; ++x) {
                    ASSERT_EQ(layout.dot(x0 + x, y), fontDot(*face.primary, text[cell], x, y))
                        << "cell " << cell << " " << x << "," << y;
                }
                // The ninth column copies the eighth only for box drawing. Other characters, such
                // as A and M here, get a blank ninth column.
                EXPECT_EQ(layout.dot(x0 + 8, y), boxDrawing && layout.dot(x0 + 7, y))
                    << "cell " << cell << " row " << y;
                repeated += boxDrawing && layout.dot(x0 + 8, y);
            }
        }
        // A single full block repeats in every row, which is exactly cellHeight, so requiring more
        // shows that several box glyphs were extended.
        EXPECT_GT(repeated, int(font.family.cellHeight()));
    }
    // An eight-dot family has no ninth column at all.
    EXPECT_EQ(Plivon::layoutText("\u2500", DotFont{Family::ibmVGA8x16, Size::regular}).columns(), 8);
}

TEST(DotTextRendering, DoubleWidthFamilyDrawsEveryColumnTwice)
{
    const DotFont font{Family::rainbow100re40, Size::regular};
    const Plivon::PsfFace face = font.family.face();
    ASSERT_TRUE(face.primary);
    const PsfTextLayout layout = Plivon::layoutText("Wq", font);
    // Two characters × 8 font columns × 2 gives 32 columns.
    ASSERT_EQ(layout.columns(), 32);
    for (int cell = 0; cell < 2; ++cell) {
        for (int y = 0; y < layout.rows(); ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool expected = fontDot(*face.primary, cell == 0 ? U'W' : U'q', x, y);
                // Font column x fills layout columns 2x and 2x+1 of the 16-column cell.
                EXPECT_EQ(layout.dot(16 * cell + 2 * x, y), expected);
                EXPECT_EQ(layout.dot(16 * cell + 2 * x + 1, y), expected);
            }
        }
    }
}

TEST(DotTextRendering, MissingGlyphsComeFromTheFallbackFontsFittedToTheCell)
{
    auto& cache = Plivon::PsfFontCache::shared();
    // The VGA 16-row font is the fallback that supplies glyphs the family's own font lacks.
    const auto vga16 = cache.font("Uni2-VGA16.psf.gz", "console-setup-linux");
    ASSERT_TRUE(vga16);

    // lat9w-16 has no bullet: the 16-row VGA glyph is taken as it is.
    const Plivon::PsfFace toshiba = Family(Family::toshibaSat9x16).face();
    ASSERT_FALSE(toshiba.primary->glyphIndex(U'\u2022'));
    PsfTextLayout layout = PsfTextLayout::layout(toshiba, std::vector<char32_t>{U'\u2022'});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            // For the nine-column Toshiba cell, fontDot reports x = 8 as unlit, since the bullet
            // is not box drawing and gets no ninth-column copy.
            EXPECT_EQ(layout.dot(x, y), fontDot(*vga16, U'\u2022', x, y)) << x << "," << y;
        }
    }

    // lat0-08 has none either: in its 8-row cell each row merges two of the VGA glyph's rows.
    const Plivon::PsfFace bios = Family(Family::ibmBIOS).face();
    ASSERT_FALSE(bios.primary->glyphIndex(U'\u2022'));
    layout = PsfTextLayout::layout(bios, std::vector<char32_t>{U'\u2022'});
    int lit = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Halving 16 rows into 8 ORs rows 2y and 2y+1, so a dot survives if either source row
            // had it.
            const bool merged = fontDot(*vga16, U'\u2022', x, 2 * y) || fontDot(*vga16, U'\u2022', x, 2 * y + 1);
            EXPECT_EQ(layout.dot(x, y), merged) << x << "," << y;
            lit += layout.dot(x, y);
        }
    }
    // The merge must not lose the whole glyph.
    EXPECT_GT(lit, 0);

    // A character no font has is drawn as the family's own replacement glyph.
    layout = PsfTextLayout::layout(toshiba, std::vector<char32_t>{U'\uE000'});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(layout.dot(x, y), fontDot(*toshiba.primary, U'\uFFFD', x, y));
        }
    }
}

// Japanese, Chinese and Korean titles are drawn by Unifont's 16-dot glyphs over two cells, not as boxes.
TEST(DotTextRendering, WideCharactersComeFromUnifontOverTwoCells)
{
    const auto unifont = Plivon::PsfFontCache::shared().font("/usr/share/unifont/unifont.hex", "unifont");
    ASSERT_TRUE(unifont);
    for (Family::Value value : {Family::ibmVGA8x16, Family::toshibaSat9x16, Family::toshibaTxL2}) {
        const DotFont font{value, Size::regular};
        SCOPED_TRACE(std::string(font.family.rawValue()));
        const Plivon::PsfFace face = font.family.face();
        const PsfTextLayout layout = Plivon::layoutText("A\u6771B", font); // A東B
        // A and B take one cell each, and 東 takes two, making four.
        ASSERT_EQ(layout.cellCount(), 4u);
        const int cell = face.cellWidth();
        ASSERT_EQ(layout.columns(), 4 * cell);
        // 東 fills cells 1 and 2 with Unifont's dots, from the left edge of cell 1.
        const auto glyph = *unifont->glyphIndex(U'\u6771');
        for (int y = 0; y < 16; ++y) {
            const uint32_t row = unifont->row(glyph, y);
            for (int x = 0; x < 16; ++x) {
                // Unifont rows are read bit x = column x, as in the dot fonts. The 16 dots start
                // at the left edge of cell 1, so in a nine-column cell they fill 16 of the 18
                // columns.
                EXPECT_EQ(layout.dot(cell + x, y), (row >> x & 1) != 0) << x << "," << y;
            }
        }
        int lit = 0;
        for (int y = 0; y < layout.rows(); ++y) {
            for (int x = cell; x < 3 * cell; ++x) {
                lit += layout.dot(x, y);
            }
        }
        // More than 40 lit dots shows that real strokes were drawn across the two cells.
        EXPECT_GT(lit, 40);
        // B is in the last cell, as the family draws it.
        const PsfTextLayout b = Plivon::layoutText("B", font);
        for (int y = 0; y < layout.rows(); ++y) {
            for (int x = 0; x < cell; ++x) {
                EXPECT_EQ(layout.dot(3 * cell + x, y), b.dot(x, y));
            }
        }
    }
    // The ellipsis never splits a wide character: in four cells "東京都" keeps one character and the ellipsis.
    const DotFont font{Family::ibmVGA8x16, Size::regular};
    // With room for 4 cells, 東 (2 cells) plus the ellipsis (1) makes 3, because adding 京 would
    // need 5. With room for 5, 東京 (4) plus the ellipsis makes 5, because all three characters
    // would need 6.
    const PsfTextLayout cut = Plivon::layoutText("\u6771\u4EAC\u90FD", font, 4 * 8 * font.dotSize());
    EXPECT_EQ(cut.cellCount(), 3u);
    EXPECT_EQ(Plivon::layoutText("\u6771\u4EAC\u90FD", font, 5 * 8 * font.dotSize()).cellCount(), 5u);
}

TEST(DotTextRendering, ControlCharactersAreBlankCells)
{
    const DotFont font{Family::ibmVGA8x16, Size::regular};
    // The tab and the newline each take one blank cell, cells 1 and 3, which are columns 8–15 and
    // 24–31.
    const PsfTextLayout layout = Plivon::layoutText("A\tB\n", font);
    ASSERT_EQ(layout.cellCount(), 4u);
    for (int y = 0; y < layout.rows(); ++y) {
        for (int x = 8; x < 16; ++x) {
            EXPECT_FALSE(layout.dot(x, y));
        }
        for (int x = 24; x < 32; ++x) {
            EXPECT_FALSE(layout.dot(x, y));
        }
    }
}

TEST(DotTextRendering, LinesWiderThanTheLimitEndInAnEllipsis)
{
    const DotFont font{Family::ibmVGA9x16, Size::regular};
    // One cell in logical units: 9 columns times the dot size.
    const double cell = 9 * font.dotSize();
    const auto sameDots = [](const PsfTextLayout& a, const PsfTextLayout& b) {
        if (a.columns() != b.columns() || a.rows() != b.rows()) {
            return false;
        }
        for (int y = 0; y < a.rows(); ++y) {
            if (!std::equal(a.dotRow(y).begin(), a.dotRow(y).end(), b.dotRow(y).begin())) {
                return false;
            }
        }
        return true;
    };
    const char* text = "Abbey Road";
    // Exactly 10 cells hold all ten characters, so no ellipsis appears.
    EXPECT_TRUE(sameDots(Plivon::layoutText(text, font, 10 * cell), Plivon::layoutText(text, font)));
    // 6.5 cells round down to 6: five characters and the ellipsis.
    EXPECT_TRUE(sameDots(Plivon::layoutText(text, font, 6.5 * cell), Plivon::layoutText("Abbey\u2026", font)));
    // One cell holds only the ellipsis. Anything narrower, or a negative width, holds nothing, and
    // an infinite width keeps the whole line.
    EXPECT_TRUE(sameDots(Plivon::layoutText(text, font, cell), Plivon::layoutText("\u2026", font)));
    EXPECT_EQ(Plivon::layoutText(text, font, cell - 0.1).cellCount(), 0u);
    EXPECT_EQ(Plivon::layoutText(text, font, -5).cellCount(), 0u);
    EXPECT_EQ(Plivon::layoutText(text, font, std::numeric_limits<double>::infinity()).cellCount(), 10u);
    // A layout with no cells paints to a null image.
    EXPECT_EQ(Plivon::PsfTextPainter::image(Plivon::layoutText(text, font, 0), Qt::white).isNull(), true);

    // However long a title is, its layout holds no more cells than any screen can show.
    const std::string endless(1000000, 'x');
    const PsfTextLayout capped = Plivon::layoutText(endless, font);
    // The layout stops at maxLineCells, but measureText below still reports the width of all
    // 1,000,000 cells.
    EXPECT_EQ(capped.cellCount(), PsfTextLayout::maxLineCells);
    // Three cells: two characters and the ellipsis, as for a short title.
    EXPECT_TRUE(sameDots(Plivon::layoutText(endless, font, 3 * cell), Plivon::layoutText("xx\u2026", font)));
    EXPECT_EQ(Plivon::measureText(endless, font)->width(), 1000000 * cell);
}

TEST(PsfFontCache, LoadsEachFileOnceAndSharesItAcrossThreads)
{
    // A fresh cache, not the shared one, so this test sees the first load of the file.
    Plivon::PsfFontCache cache(Plivon::PsfFontCache::systemDirectory);
    std::vector<std::shared_ptr<const PsfFont>> fonts(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Eight threads ask for the same file at once, and each must get the same pointer, so the
        // file is loaded once.
        threads.emplace_back([&, i] { fonts[i] = cache.font("Uni2-VGA14.psf.gz", "console-setup-linux"); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(fonts[0]);
    for (const auto& font : fonts) {
        EXPECT_EQ(font, fonts[0]);
    }
    // A later request returns the cached font, while a different file gives a different font.
    EXPECT_EQ(cache.font("Uni2-VGA14.psf.gz", "console-setup-linux"), fonts[0]);
    EXPECT_NE(cache.font("Uni2-VGA16.psf.gz", "console-setup-linux"), fonts[0]);
}

} // namespace
