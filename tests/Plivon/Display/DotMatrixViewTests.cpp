// The dot-matrix text block: line offsets on the dot grid, the title's two forms, the column's layout, the blink
// timer driven by a real player's disc, and lit and dark renders at pixel ratios 1 and 2.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DotMatrixView.h"
#include "tests/Plivon/Display/DisplayTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::DotFont;
using Plivon::DotMatrixView;
using Family = DotFont::Family;
using Size = DotFont::Size;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// IBM VGA 8x14 sets 8 dots a character: 12 points at the regular size, 24 at the title size.
constexpr DotFont regular{Family::ibmVGA8x14, Size::regular};
constexpr DotFont title{Family::ibmVGA8x14, Size::title};

DotMatrixView::Lines creditLines()
{
    return DotMatrixView::Lines{.topPrimary = QStringLiteral("Bach"),
                                .topSecondary = QStringLiteral("Performed by \u201CThe Band\u201D"),
                                .separator = QStringLiteral("\u2022\u2022\u2022"),
                                .bottomSecondary = QStringLiteral("1. One")};
}

std::vector<std::string> texts(const std::vector<DotMatrixView::PlacedLine>& lines)
{
    std::vector<std::string> result;
    for (const auto& line : lines) {
        result.push_back(line.text);
    }
    return result;
}

} // namespace

TEST(DotMatrixView, LineOffsetsCentreOnTheDotGrid)
{
    const struct {
        const char* text;
        DotFont font;
        double width;
        double offset;
    } rows[] = {
        // Eight characters, 96 points: half of 300 − 24 − 96.
        {"ABCDEFGH", regular, 300, 90},
        // Free width 4.4: half is 2.2, rounded down to the grid.
        {"ABCDEFGH", regular, 24 + 96 + 4.4, 1.5},
        {"ABCDEFGH", regular, 24 + 96 + 3, 1.5},
        {"ABCDEFGH", regular, 24 + 96 + 1.9, 0},
        {"ABCDEFGH", regular, 24 + 96, 0},
        // Wider than the matrix: offset 0 (the text is cut at its end).
        {"ABCDEFGH", regular, 100, 0},
        {"AB", title, 300, 114},
        {"", regular, 300, 138},
        // Characters, not bytes: two bullets are two cells.
        {"\u2022\u2022", regular, 60, 6},
        // Before the first measurement, and sizes that are not finite.
        {"ABCDEFGH", regular, 0, 0},
        {"ABCDEFGH", regular, -50, 0},
        {"ABCDEFGH", regular, notANumber, 0},
        {"ABCDEFGH", regular, infinity, 0},
        {"ABCDEFGH", regular, -infinity, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " in " + std::to_string(row.width));
        EXPECT_EQ(DotMatrixView::lineOffset(row.text, row.font, row.width), row.offset);
    }
    // A huge finite width gives a huge finite offset, never an integer overflow.
    const double huge = DotMatrixView::lineOffset("AB", regular, 1e300);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_GT(huge, 1e299);
}

TEST(DotMatrixView, TitleTakesTheTitleSizeWhenItFits)
{
    // "Northern" is 8 characters: 192 points in the title size, so it needs a matrix of 216.
    const struct {
        const char* title;
        double width;
        bool fits;
    } rows[] = {
        {"Northern", 216, true},  {"Northern", 214.5, false}, {"Northern", 0, false},
        {"Northern", 600, true},  {"", 24, true},             {"", 22.5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.title) + " in " + std::to_string(row.width));
        EXPECT_EQ(DotMatrixView::titleFits(row.title, Family::ibmVGA8x14, row.width), row.fits);
        const auto lines = DotMatrixView::layout(creditLines(), row.title, true, Family::ibmVGA8x14,
                                                 QSizeF(row.width, DotMatrixView::naturalHeight(Family::ibmVGA8x14)));
        // One title line in the title size, or the title and a blank line in the regular size.
        ASSERT_EQ(lines.size(), row.fits ? 7u : 8u);
        const std::string shown = *row.title ? row.title : " ";
        EXPECT_EQ(lines[2].text, shown);
        EXPECT_EQ(lines[2].font.size, row.fits ? Size::title : Size::regular);
        if (!row.fits) {
            EXPECT_EQ(lines[3].text, " ");
            EXPECT_EQ(lines[3].origin.y(), lines[2].origin.y() + 24);
        }
        // Either way the separator follows three cell heights (48 points) below the title's top.
        EXPECT_EQ(lines[row.fits ? 3 : 4].origin.y(), lines[2].origin.y() + 48);
        // Too wide for the title size, the regular line is cut to the matrix and not shifted.
        for (const auto& line : lines) {
            EXPECT_EQ(line.maxWidth, std::max(0.0, row.width - 24));
        }
    }
}

TEST(DotMatrixView, ColumnFillsItsNaturalHeight)
{
    const struct {
        Family family;
        double height;
        double gap;
    } rows[] = {{Family::amstradPC, 187.5, 10.5}, {Family::ibmVGA9x14, 186, 0}, {Family::ibmVGA8x16, 210, 0},
                {Family::rainbow100re40, 18 + 120 + 73.5, 10.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.family.rawValue()));
        const double height = DotMatrixView::naturalHeight(row.family);
        EXPECT_EQ(height, row.height);
        const auto lines = DotMatrixView::layout(creditLines(), "T", true, row.family, QSizeF(600, height));
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines.front().origin.y(), 9);
        EXPECT_EQ(lines.back().origin.y() + lines.back().font.lineHeight() + row.gap + 9, height);
        // A taller matrix centres the column, its top on the dot grid.
        const auto centred = DotMatrixView::layout(creditLines(), "T", true, row.family, QSizeF(600, height + 31.5));
        EXPECT_EQ(centred.front().origin.y(), 9 + 15);
        EXPECT_EQ(std::fmod(centred.front().origin.x(), 1.5), 0);
    }
}

TEST(DotMatrixView, SeparatorOnlyWithADiscAndMainLineNeverDrawn)
{
    const QSizeF size(600, DotMatrixView::naturalHeight(Family::ibmVGA8x14));
    auto lines = creditLines();
    const auto withDisc = DotMatrixView::layout(lines, "Album", true, Family::ibmVGA8x14, size);
    EXPECT_EQ(texts(withDisc), (std::vector<std::string>{"Bach", "Performed by \u201CThe Band\u201D", "Album",
                                                         "\u2022\u2022\u2022", " ", "1. One", " "}));
    const auto withoutDisc = DotMatrixView::layout(lines, "No Disc", false, Family::ibmVGA8x14, size);
    EXPECT_EQ(withoutDisc[3].text, " ");

    // Empty lines keep their height as a blank; the main line changes nothing.
    lines.topPrimary = QString();
    lines.separator = QString();
    lines.main = QStringLiteral("Never shown");
    const auto blanks = DotMatrixView::layout(lines, "Album", true, Family::ibmVGA8x14, size);
    EXPECT_EQ(blanks[0].text, " ");
    EXPECT_EQ(blanks[3].text, " ");
    lines.main.reset();
    EXPECT_EQ(DotMatrixView::layout(lines, "Album", true, Family::ibmVGA8x14, size), blanks);
}

TEST(DotMatrixView, BlinksOnlyWhileShownWithoutADisc)
{
    DisplayFixture fixture;
    DotMatrixView view(probeTheme(), Family::ibmVGA8x14, creditLines(), *fixture.model);
    view.resize(600, 200);
    EXPECT_FALSE(view.isBlinking());

    view.show();
    EXPECT_TRUE(view.isBlinking());
    EXPECT_EQ(view.blinkInterval(), 500);
    EXPECT_TRUE(view.matrixTextIsOn());
    view.blink();
    EXPECT_FALSE(view.matrixTextIsOn());

    // Inserting a disc while the text is dark stops the timer and lights the text at once.
    fixture.insertCueSheetDisc();
    EXPECT_FALSE(view.isBlinking());
    EXPECT_TRUE(view.matrixTextIsOn());

    fixture.player.eject();
    EXPECT_TRUE(view.isBlinking());
    EXPECT_TRUE(view.matrixTextIsOn());

    view.blink();
    view.hide();
    EXPECT_FALSE(view.isBlinking());
    EXPECT_TRUE(view.matrixTextIsOn());

    // Hidden, an ejection starts nothing; shown again with a disc, nothing blinks.
    fixture.insertCueSheetDisc();
    fixture.player.eject();
    EXPECT_FALSE(view.isBlinking());
    fixture.insertCueSheetDisc();
    view.show();
    EXPECT_FALSE(view.isBlinking());
}

TEST(DotMatrixView, LitAndDarkAtBothRatios)
{
    DisplayFixture fixture;
    DotMatrixView view(probeTheme(), Family::ibmVGA8x14, creditLines(), *fixture.model);
    view.resize(600, int(DotMatrixView::naturalHeight(Family::ibmVGA8x14)));
    fixture.insertCueSheetDisc();

    // Pixels of the full text colour, and pixels of the unlit dots (a quarter of it).
    const auto count = [](const QImage& image, int alpha) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.blue() == 255 && pixel.red() == 0 && pixel.green() == 0 && std::abs(pixel.alpha() - alpha) <= 2) {
                    ++found;
                }
            }
        }
        return found;
    };
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage lit = renderWidget(view, ratio);
        // IBM VGA 8x14 lays its 14 rows out in cells of 16.
        EXPECT_EQ(view.matrixSize(), QSizeF(600, 210));
        saveArtifact(lit, ratio == 1 ? "dot-matrix@1x" : "dot-matrix@2x");
        EXPECT_GT(count(lit, 255), 200 * ratio * ratio);
        EXPECT_GT(count(lit, 64), 10000 * ratio * ratio);
        view.blink();
        const QImage dark = renderWidget(view, ratio);
        EXPECT_EQ(count(dark, 255), 0);
        EXPECT_GT(count(dark, 64), count(lit, 64));
        view.blink();
    }
}

TEST(DotMatrixView, GlowMarginsThatAreNotFiniteAreNone)
{
    DisplayFixture fixture;
    DotMatrixView matrix(probeTheme(), Family::ibmVGA8x14, creditLines(), *fixture.model);
    Plivon::DisplayPlaybackView panel(probeTheme(), *fixture.model);
    const QSize matrixSize = matrix.sizeHint();
    const QSize panelSize = panel.sizeHint();
    for (double bad : {notANumber, infinity, -infinity, -10.0}) {
        SCOPED_TRACE(bad);
        matrix.setGlowMargins(QMarginsF(bad, bad, bad, bad));
        panel.setGlowMargins(QMarginsF(bad, bad, bad, bad));
        EXPECT_EQ(matrix.sizeHint(), matrixSize);
        EXPECT_EQ(panel.sizeHint(), panelSize);
    }
    matrix.setGlowMargins(QMarginsF(24, 24, 24, 24));
    panel.setGlowMargins(QMarginsF(24, 24, 24, 24));
    EXPECT_EQ(matrix.sizeHint(), matrixSize + QSize(48, 48));
    EXPECT_EQ(panel.sizeHint(), panelSize + QSize(48, 48));
}
