// The dot-matrix font families: names, sizes and line heights, the console fonts standing in for them, and the
// measurement of text, including the "no font" answer when a family's file is missing or damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "Plivon/Themes/DotFont.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/TempDir.h"

namespace {

using Plivon::DotFont;
using Plivon::PsfFontCache;
using Family = DotFont::Family;
using Size = DotFont::Size;

TEST(DotFontFamily, FromRawValueTakesExactPostScriptNamesOnly)
{
    for (Family::Value family : Family::allCases) {
        EXPECT_EQ(Family::fromRawValue(Family(family).rawValue()), family) << Family(family).rawValue();
    }
    const struct {
        const char* text;
        std::optional<Family::Value> family;
    } cases[] = {
        {"PxPlus_IBM_CGAthin", Family::ibmCGAThin},
        {"PxPlus_IBM_VGA_8x14", Family::ibmVGA8x14},
        {"PxPlus_Rainbow100_re.132", Family::rainbow100re132},
        {"IBM CGA thin", std::nullopt},          // the display name
        {"pxplus_ibm_cgathin", std::nullopt},    // other letter case
        {"PXPLUS_IBM_CGATHIN", std::nullopt},
        {"PxPlus_IBM_CGAthin ", std::nullopt},   // trailing blank
        {"PxPlus_IBM_CGAThin", std::nullopt},    // the case name's spelling
        {"ibmCGAThin", std::nullopt},            // the case name
        {"PxPlus_Rainbow100_re.13", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = Family::fromRawValue(c.text);
        EXPECT_EQ(found ? std::optional<Family::Value>(*found) : std::nullopt, c.family) << '"' << c.text << '"';
    }
}

TEST(DotFontFamily, NamesAndNumbersFollowTheirRules)
{
    std::unordered_set<std::string_view> rawValues;
    for (Family::Value value : Family::allCases) {
        const Family family(value);
        SCOPED_TRACE(std::string(family.rawValue()));
        rawValues.insert(family.rawValue());
        // The display name is the PostScript name without "PxPlus_" and with blanks for underscores, except
        // "IBM CGA thin".
        std::string expected(family.rawValue().substr(0, 7) == "PxPlus_" ? family.rawValue().substr(7) : "?");
        std::replace(expected.begin(), expected.end(), '_', ' ');
        EXPECT_EQ(family.displayName(), value == Family::ibmCGAThin ? "IBM CGA thin" : expected);
        // The small-size bonus is 10.5 exactly for the families of base size 6 or less.
        EXPECT_EQ(family.smallSizeBonus(), family.basePointSize() <= 6 ? 10.5 : 0.0);
        EXPECT_EQ(std::hash<Family>()(family), std::hash<std::string_view>()(family.rawValue()));
    }
    EXPECT_EQ(rawValues.size(), 23u);
    EXPECT_EQ(Family(Family::ibmVGA8x14).cellHeight(), 16);
    EXPECT_EQ(Family(Family::ibmVGA9x14).cellHeight(), 14);
    EXPECT_EQ(Family(Family::toshibaSat8x14).cellHeight(), 14);
    EXPECT_EQ(Family(Family::astPremiumExec).cellHeight(), 19);
    EXPECT_EQ(Family(Family::rainbow100re80).cellHeight(), 20);
    EXPECT_EQ(Family(Family::rainbow100re40).cellHeight(), 10);
}

TEST(DotFont, PointSizesAndLineHeights)
{
    const struct {
        Family::Value family;
        Size::Value size;
        double pointSize;
        double lineHeight;
    } cases[] = {
        {Family::ibmVGA8x14, Size::regular, 24, 24},
        {Family::ibmVGA8x14, Size::title, 48, 48},
        {Family::amstradPC, Size::pixel, 4, 4},
        {Family::rainbow100re132, Size::title, 72, 60},
        {Family::hp100LX6x8, Size::regular, 12, 12},
        {Family::ibmVGA9x14, Size::regular, 24, 21},
        {Family::astPremiumExec, Size::regular, 30, 28.5},
        {Family::rainbow100re40, Size::pixel, 6, 5},
    };
    for (const auto& c : cases) {
        const DotFont font{c.family, c.size};
        EXPECT_EQ(font.pointSize(), c.pointSize) << Family(c.family).rawValue() << " " << int(c.size);
        EXPECT_EQ(font.lineHeight(), c.lineHeight) << Family(c.family).rawValue() << " " << int(c.size);
        EXPECT_EQ(font.dotSize(), 0.5 * Size(c.size).multiplier());
    }
    // The display's text block: six regular lines, one title-line height and seven gaps.
    const std::pair<Family::Value, double> blocks[] = {
        {Family::amstradPC, 187.5}, {Family::ibmVGA9x14, 186.0}, {Family::ibmVGA8x14, 210.0}};
    for (const auto& [value, height] : blocks) {
        const Family family(value);
        const double block = 18 + 6 * DotFont{family, Size::regular}.lineHeight() +
                             DotFont{family, Size::title}.lineHeight() + 7 * family.smallSizeBonus();
        EXPECT_EQ(block, height) << family.rawValue();
    }
}

// Each family's console font is installed, and its glyphs with the family's blank rows fill the cell height.
TEST(DotFontFamily, EveryFamilyLoadsItsConsoleFontIntoItsCell)
{
    const struct {
        Family::Value family;
        int cellWidth;
    } widths[] = {
        {Family::amstradPC, 8},       {Family::astPremiumExec, 8},   {Family::hp100LX6x8, 8},
        {Family::hp100LX8x8, 8},      {Family::ibmBIOS, 8},          {Family::ibmCGAThin, 8},
        {Family::ibmVGA8x14, 8},      {Family::ibmVGA8x16, 8},       {Family::ibmVGA9x8, 9},
        {Family::ibmVGA9x14, 9},      {Family::ibmVGA9x16, 9},       {Family::rainbow100re40, 16},
        {Family::rainbow100re66, 8},  {Family::rainbow100re80, 10},  {Family::rainbow100re132, 10},
        {Family::toshibaSat8x8, 8},   {Family::toshibaSat9x8, 9},    {Family::toshibaSat8x14, 8},
        {Family::toshibaSat9x14, 9},  {Family::toshibaSat8x16, 8},   {Family::toshibaSat9x16, 9},
        {Family::toshibaTxL1, 8},     {Family::toshibaTxL2, 8},
    };
    ASSERT_EQ(std::size(widths), Family::allCases.size());
    for (const auto& [value, cellWidth] : widths) {
        const Family family(value);
        SCOPED_TRACE(std::string(family.rawValue()));
        const Plivon::PsfFace face = family.face();
        ASSERT_NE(face.primary, nullptr) << family.fileName();
        EXPECT_EQ(face.primary->height() + face.rowsAbove + face.rowsBelow, family.cellHeight());
        EXPECT_EQ(face.cellHeight(), family.cellHeight());
        EXPECT_EQ(face.cellWidth(), cellWidth);
        // The fallbacks are Uni2-VGA16 and the console unifont, less the family's own file; then the whole of
        // Unifont.
        const bool ownFileIsFallback =
            family.fileName() == "Uni2-VGA16.psf.gz" || family.fileName() == "Unifont-APL8x16.psf.gz";
        EXPECT_EQ(face.fallbacks.size(), ownFileIsFallback ? 1u : 2u);
        for (const auto& fallback : face.fallbacks) {
            EXPECT_NE(fallback, nullptr);
        }
        ASSERT_TRUE(face.lastResort);
        const auto unifont = face.lastResort();
        ASSERT_NE(unifont, nullptr);
        EXPECT_EQ(unifont->format(), Plivon::PsfFont::Format::hex);
    }
}

// Unifont's 3.8 MB are parsed when a character that only it has is first laid out, not when a view takes its
// family: a window of Latin titles never reads it, and a CJK title still shows.
TEST(DotFont, UnifontIsReadWhenACharacterOnlyItHasIsFirstLaidOut)
{
    const std::string unifont = "/usr/share/unifont/unifont.hex";
    for (Family::Value value : {Family::ibmVGA8x16, Family::toshibaTxL2}) {
        const DotFont font{value, Size::regular};
        SCOPED_TRACE(std::string(font.family.rawValue()));
        PsfFontCache cache(PsfFontCache::systemDirectory);
        ASSERT_NE(font.family.face(cache).primary, nullptr);
        EXPECT_FALSE(cache.hasRead(unifont));
        // Accents, a bullet and box drawing: the console fonts have them.
        EXPECT_EQ(Plivon::layoutText("Caf\u00e9 \u2022\u2500", font, std::nullopt, cache).cellCount(), 7u);
        EXPECT_EQ(Plivon::measureText("Abbey Road", font, cache)->width(), 10 * 8 * font.dotSize());
        EXPECT_FALSE(cache.hasRead(unifont));

        const Plivon::PsfTextLayout wide = Plivon::layoutText("\u6771", font, std::nullopt, cache); // 東
        EXPECT_TRUE(cache.hasRead(unifont));
        EXPECT_EQ(wide.cellCount(), 2u);
        int lit = 0;
        for (int y = 0; y < wide.rows(); ++y) {
            for (uint8_t dot : wide.dotRow(y)) {
                lit += dot;
            }
        }
        EXPECT_GT(lit, 40);
    }
}

TEST(DotFont, MeasureTextCountsCellsOfTheFamilysFont)
{
    const struct {
        Family::Value family;
        Size::Value size;
        const char* text;
        double width;
        double height;
    } cases[] = {
        {Family::ibmVGA8x16, Size::regular, "Hello", 5 * 8 * 1.5, 24},
        {Family::ibmVGA9x16, Size::regular, "Hello", 5 * 9 * 1.5, 24},
        {Family::ibmVGA9x8, Size::title, "Hello", 5 * 9 * 3, 24},
        {Family::toshibaSat9x14, Size::pixel, "Hello", 5 * 9 * 0.5, 7},
        {Family::ibmVGA8x14, Size::title, "Abbey Road", 10 * 8 * 3, 48},
        {Family::rainbow100re40, Size::regular, "Hello", 5 * 16 * 1.5, 15},
        {Family::rainbow100re80, Size::regular, "Hello", 5 * 10 * 1.5, 30},
        {Family::ibmVGA8x16, Size::regular, "", 0, 24},
        // Characters, not bytes: one cell for "é" composed or decomposed, for a box-drawing line, for a
        // character no font has, and for each byte of broken UTF-8.
        {Family::ibmVGA8x16, Size::regular, "Caf\u00e9", 4 * 8 * 1.5, 24},
        {Family::ibmVGA8x16, Size::regular, "Cafe\u0301", 4 * 8 * 1.5, 24},
        {Family::ibmVGA9x16, Size::regular, "\u2500\u2500", 2 * 9 * 1.5, 24},
        {Family::ibmVGA8x16, Size::regular, "\U0001F3B5", 8 * 1.5, 24},
        {Family::ibmVGA8x16, Size::regular, "a\xff\xfe", 3 * 8 * 1.5, 24},
        // A character of Unifont's wide glyphs (CJK, kana, Hangul) takes two cells.
        {Family::ibmVGA8x16, Size::regular, "\u6771\u4EAC ok", 7 * 8 * 1.5, 24},
        {Family::ibmVGA9x16, Size::regular, "\u30A2", 2 * 9 * 1.5, 24},
    };
    for (const auto& c : cases) {
        const auto size = Plivon::measureText(c.text, DotFont{c.family, c.size});
        ASSERT_TRUE(size.has_value()) << c.text;
        EXPECT_EQ(size->width(), c.width) << Family(c.family).rawValue() << " \"" << c.text << '"';
        EXPECT_EQ(size->height(), c.height) << Family(c.family).rawValue() << " \"" << c.text << '"';
    }
}

void copyConsoleFont(const PlivonTest::TempDir& folder, const char* name)
{
    std::filesystem::copy_file(std::filesystem::path(PsfFontCache::systemDirectory) / name, folder / name);
}

TEST(DotFont, MissingFontFileMeasuresNothingAndLogsOnce)
{
    PlivonTest::TempDir folder;
    copyConsoleFont(folder, "Uni2-VGA16.psf.gz");
    PsfFontCache cache(folder.path().string());
    PlivonKit::ScopedLogCapture capture;

    const DotFont font{Family::toshibaSat9x16, Size::regular};
    for (const char* text : {"", "Hello", "\u2022\u2022\u2022"}) {
        EXPECT_EQ(Plivon::measureText(text, font, cache), std::nullopt) << text;
    }
    EXPECT_EQ(Plivon::measureText("Hello", DotFont{Family::toshibaSat9x16, Size::title}, cache), std::nullopt);

    // One line for the family's file and one for the missing unifont fallback, however often they are asked for.
    const auto lines = capture.lines("Fonts");
    ASSERT_EQ(lines.size(), 2u);
    const std::string expectedPath = (folder / "lat9w-16.psf.gz").string();
    EXPECT_NE(lines[0].find(expectedPath), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("console-data"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Unifont-APL8x16.psf.gz"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("psf-unifont"), std::string::npos) << lines[1];
    EXPECT_EQ(capture.sink().entries("Fonts")[0].level, PlivonKit::LogLevel::error);

    // The line is still drawn, by the fallback font, at the family's cell size.
    const Plivon::PsfTextLayout layout = Plivon::layoutText("AB", font, std::nullopt, cache);
    EXPECT_EQ(layout.columns(), 18);
    EXPECT_EQ(layout.rows(), 16);
    int lit = 0;
    for (int y = 0; y < layout.rows(); ++y) {
        for (uint8_t dot : layout.dotRow(y)) {
            lit += dot;
        }
    }
    EXPECT_GT(lit, 20);
}

TEST(DotFont, DamagedFontFileMeasuresNothingAndLogsWhy)
{
    PlivonTest::TempDir folder;
    copyConsoleFont(folder, "Uni2-VGA16.psf.gz");
    copyConsoleFont(folder, "Unifont-APL8x16.psf.gz");
    std::vector<uint8_t> damaged = PlivonTest::readFile(std::filesystem::path(PsfFontCache::systemDirectory) /
                                                        "Uni2-VGA14.psf.gz");
    damaged.resize(damaged.size() / 2);
    folder.write("Uni2-VGA14.psf.gz", damaged);
    PsfFontCache cache(folder.path().string());
    PlivonKit::ScopedLogCapture capture;

    EXPECT_EQ(Plivon::measureText("Hello", DotFont{Family::ibmVGA8x14, Size::regular}, cache), std::nullopt);
    EXPECT_EQ(Plivon::measureText("Hello", DotFont{Family::ibmVGA9x14, Size::regular}, cache), std::nullopt);
    ASSERT_TRUE(Plivon::measureText("Hello", DotFont{Family::ibmVGA8x16, Size::regular}, cache).has_value());
    const auto lines = capture.lines("Fonts");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Uni2-VGA14.psf.gz"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("console-setup-linux"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("decompressed"), std::string::npos) << lines[0];
}

} // namespace
