#include "Plivon/Themes/DotFont.h"

#include <algorithm>
#include <limits>

namespace Plivon {

namespace {

constexpr std::string_view consoleData = "console-data";
constexpr std::string_view consoleSetup = "console-setup-linux";
constexpr std::string_view unifont = "psf-unifont";

/// One family: its numbers, and the console font that stands in for it with the way its glyphs are set.
/// The glyph box is the cell height less the blank rows; its width is the file's own (the width given here only
/// serves when the file is missing and the fallbacks draw alone).
struct FamilyRow {
    DotFont::Family::Value family;
    std::string_view rawValue;
    std::string_view displayName;
    double basePointSize;
    double cellHeight;
    double smallSizeBonus;
    std::string_view fileName;
    std::string_view package;
    int glyphWidth;
    int rowsAbove;
    int rowsBelow;
    bool ninthColumn;
    int columnRepeat;
};

using F = DotFont::Family;

// The one table of the families and their font files, in case order.
constexpr FamilyRow familyRows[] = {
    {F::amstradPC, "PxPlus_Amstrad_PC", "Amstrad PC", 4, 8, 10.5, "iso01.f08.psf.gz", consoleData, 8, 0, 0, false, 1},
    {F::astPremiumExec, "PxPlus_AST_PremiumExec", "AST PremiumExec", 10, 19, 0, "LatArCyrHeb-19.psf.gz", consoleData,
     8, 0, 0, false, 1},
    // No console font is 6 dots wide and 8 high, and cutting an 8-dot font to 6 columns maims M, W and m; the VGA
    // font stands in at its own width.
    {F::hp100LX6x8, "PxPlus_HP_100LX_6x8", "HP 100LX 6x8", 4, 8, 10.5, "Uni2-VGA8.psf.gz", consoleSetup, 8, 0, 0, false,
     1},
    {F::hp100LX8x8, "PxPlus_HP_100LX_8x8", "HP 100LX 8x8", 4, 8, 10.5, "LatArCyrHeb-08.psf.gz", consoleData, 8, 0, 0,
     false, 1},
    {F::ibmBIOS, "PxPlus_IBM_BIOS", "IBM BIOS", 4, 8, 10.5, "lat0-08.psf.gz", consoleData, 8, 0, 0, false, 1},
    {F::ibmCGAThin, "PxPlus_IBM_CGAthin", "IBM CGA thin", 4, 8, 10.5, "lat9w-08.psf.gz", consoleData, 8, 0, 0, false,
     1},
    // A 14-row font in a 16-row cell: one blank row above and below.
    {F::ibmVGA8x14, "PxPlus_IBM_VGA_8x14", "IBM VGA 8x14", 8, 16, 0, "Uni2-VGA14.psf.gz", consoleSetup, 8, 1, 1, false,
     1},
    {F::ibmVGA8x16, "PxPlus_IBM_VGA_8x16", "IBM VGA 8x16", 8, 16, 0, "Uni2-VGA16.psf.gz", consoleSetup, 8, 0, 0, false,
     1},
    {F::ibmVGA9x8, "PxPlus_IBM_VGA_9x8", "IBM VGA 9x8", 4, 8, 10.5, "Uni2-VGA8.psf.gz", consoleSetup, 8, 0, 0, true, 1},
    {F::ibmVGA9x14, "PxPlus_IBM_VGA_9x14", "IBM VGA 9x14", 8, 14, 0, "Uni2-VGA14.psf.gz", consoleSetup, 8, 0, 0, true,
     1},
    {F::ibmVGA9x16, "PxPlus_IBM_VGA_9x16", "IBM VGA 9x16", 8, 16, 0, "Uni2-VGA16.psf.gz", consoleSetup, 8, 0, 0, true,
     1},
    // The 40-column mode of the Rainbow draws its 80-column font at double width.
    {F::rainbow100re40, "PxPlus_Rainbow100_re.40", "Rainbow100 re.40", 6, 10, 10.5, "lat9w-10.psf.gz", consoleData, 8,
     0, 0, false, 2},
    {F::rainbow100re66, "PxPlus_Rainbow100_re.66", "Rainbow100 re.66", 6, 10, 10.5, "lat1-10.psf.gz", consoleData, 8, 0,
     0, false, 1},
    {F::rainbow100re80, "PxPlus_Rainbow100_re.80", "Rainbow100 re.80", 12, 20, 0, "Uni2-Terminus20x10.psf.gz",
     consoleSetup, 10, 0, 0, false, 1},
    {F::rainbow100re132, "PxPlus_Rainbow100_re.132", "Rainbow100 re.132", 12, 20, 0, "Uni2-TerminusBold20x10.psf.gz",
     consoleSetup, 10, 0, 0, false, 1},
    {F::toshibaSat8x8, "PxPlus_ToshibaSat_8x8", "ToshibaSat 8x8", 4, 8, 10.5, "lat4a-08.psf.gz", consoleData, 8, 0, 0,
     false, 1},
    {F::toshibaSat9x8, "PxPlus_ToshibaSat_9x8", "ToshibaSat 9x8", 4, 8, 10.5, "lat4a-08.psf.gz", consoleData, 8, 0, 0,
     true, 1},
    {F::toshibaSat8x14, "PxPlus_ToshibaSat_8x14", "ToshibaSat 8x14", 8, 14, 0, "lat4a-14.psf.gz", consoleData, 8, 0, 0,
     false, 1},
    {F::toshibaSat9x14, "PxPlus_ToshibaSat_9x14", "ToshibaSat 9x14", 8, 14, 0, "lat9w-14.psf.gz", consoleData, 8, 0, 0,
     true, 1},
    {F::toshibaSat8x16, "PxPlus_ToshibaSat_8x16", "ToshibaSat 8x16", 8, 16, 0, "lat4a-16.psf.gz", consoleData, 8, 0, 0,
     false, 1},
    {F::toshibaSat9x16, "PxPlus_ToshibaSat_9x16", "ToshibaSat 9x16", 8, 16, 0, "lat9w-16.psf.gz", consoleData, 8, 0, 0,
     true, 1},
    {F::toshibaTxL1, "PxPlus_ToshibaTxL1_8x16", "ToshibaTxL1 8x16", 8, 16, 0, "Uni2-Terminus16.psf.gz", consoleSetup, 8,
     0, 0, false, 1},
    {F::toshibaTxL2, "PxPlus_ToshibaTxL2_8x16", "ToshibaTxL2 8x16", 8, 16, 0, "Unifont-APL8x16.psf.gz", unifont, 8, 0,
     0, false, 1},
};

static_assert(std::size(familyRows) == DotFont::Family::allCases.size());
static_assert(sizeof(DotFont) == 2);

constexpr bool rowsInCaseOrder()
{
    for (size_t i = 0; i < std::size(familyRows); ++i) {
        if (familyRows[i].family != DotFont::Family::allCases[i] || size_t(familyRows[i].family) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInCaseOrder());

/// Where a glyph missing from a family's own font is looked for, in order.
struct FallbackFile {
    std::string_view fileName;
    std::string_view package;
};
constexpr FallbackFile fallbackFiles[] = {{"Uni2-VGA16.psf.gz", consoleSetup}, {"Unifont-APL8x16.psf.gz", unifont}};
/// GNU Unifont's glyphs of the whole Basic Multilingual Plane, for what no console font holds (CJK, kana, Hangul):
/// the font of last resort. The file (3.8 MB, some 40 ms to parse) lies within PsfFont's size cap and is read once,
/// when a character the other fonts lack is first laid out.
constexpr std::string_view unifontHex = "/usr/share/unifont/unifont.hex";

const FamilyRow& rowOf(DotFont::Family family)
{
    return familyRows[size_t(DotFont::Family::Value(family))];
}

} // namespace

double DotFont::Size::multiplier() const
{
    switch (value_) {
    case pixel: return 1;
    case regular: return 3;
    case title: return 6;
    }
    return 1;
}

std::optional<DotFont::Family> DotFont::Family::fromRawValue(std::string_view rawValue)
{
    for (const FamilyRow& row : familyRows) {
        if (row.rawValue == rawValue) {
            return row.family;
        }
    }
    return std::nullopt;
}

std::string_view DotFont::Family::rawValue() const { return rowOf(*this).rawValue; }
std::string_view DotFont::Family::displayName() const { return rowOf(*this).displayName; }
double DotFont::Family::basePointSize() const { return rowOf(*this).basePointSize; }
double DotFont::Family::cellHeight() const { return rowOf(*this).cellHeight; }
double DotFont::Family::smallSizeBonus() const { return rowOf(*this).smallSizeBonus; }
std::string_view DotFont::Family::fileName() const { return rowOf(*this).fileName; }
std::string_view DotFont::Family::package() const { return rowOf(*this).package; }

PsfFace DotFont::Family::face(PsfFontCache& cache) const
{
    const FamilyRow& row = rowOf(*this);
    PsfFace face;
    face.primary = cache.font(std::string(row.fileName), row.package);
    for (const FallbackFile& fallback : fallbackFiles) {
        if (fallback.fileName != row.fileName) {
            face.fallbacks.push_back(cache.font(std::string(fallback.fileName), fallback.package));
        }
    }
    face.lastResort = [&cache] { return cache.font(std::string(unifontHex), "unifont"); };
    face.glyphWidth = face.primary ? face.primary->width() : row.glyphWidth;
    face.glyphHeight = int(row.cellHeight) - row.rowsAbove - row.rowsBelow;
    face.rowsAbove = row.rowsAbove;
    face.rowsBelow = row.rowsBelow;
    face.ninthColumn = row.ninthColumn;
    face.columnRepeat = row.columnRepeat;
    return face;
}

double DotFont::pointSize() const { return family.basePointSize() * size.multiplier(); }
double DotFont::dotSize() const { return 0.5 * size.multiplier(); }
double DotFont::lineHeight() const { return family.cellHeight() * dotSize(); }

std::optional<QSizeF> measureText(std::string_view text, DotFont font, PsfFontCache& cache)
{
    const PsfFace face = font.family.face(cache);
    if (!face.primary) {
        return std::nullopt;
    }
    const size_t cells = PsfTextLayout::cellCount(face, PsfTextLayout::characters(text));
    return QSizeF(double(cells) * face.cellWidth() * font.dotSize(), font.lineHeight());
}

PsfTextLayout layoutText(std::string_view text, DotFont font, std::optional<double> maxWidth, PsfFontCache& cache)
{
    const PsfFace face = font.family.face(cache);
    std::optional<size_t> maxCells;
    if (maxWidth && *maxWidth != std::numeric_limits<double>::infinity()) {
        // A hair of tolerance, so that a width computed as cells × cell width keeps all its cells.
        const double cells = *maxWidth / (face.cellWidth() * font.dotSize()) + 1e-9;
        maxCells = cells >= 1 ? size_t(std::min(cells, 1e9)) : 0;
    }
    return PsfTextLayout::layout(face, PsfTextLayout::characters(text), maxCells);
}

} // namespace Plivon
