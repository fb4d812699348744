#pragma once
// The dot-matrix fonts of the display: 23 pixel-font families, each at three sizes. A family is stored and shown by
// its PostScript name (its raw value); its glyphs come from a Debian console font (PSF) that stands in for the
// original pixel font, read at run time through PsfFontCache. One dot of the font is 0.5 × the size multiplier
// points, so a line of `cellHeight` dots is the family's designed line height.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <QSizeF>

#include "Plivon/Graphics/PsfFontCache.h"
#include "Plivon/Graphics/PsfTextLayout.h"

namespace Plivon {

struct DotFont {
    class Size {
    public:
        enum Value : uint8_t {
            pixel,   ///< multiplier 1
            regular, ///< multiplier 3
            title,   ///< multiplier 6
        };
        constexpr Size(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static constexpr std::array<Value, 3> allCases{pixel, regular, title};
        /// 1, 3 or 6.
        double multiplier() const;

    private:
        Value value_;
    };

    /// The families, in the order of every font list. Compared by case, hashed by raw value.
    class Family {
    public:
        enum Value : uint8_t {
            amstradPC,       ///< "PxPlus_Amstrad_PC"
            astPremiumExec,  ///< "PxPlus_AST_PremiumExec"
            hp100LX6x8,      ///< "PxPlus_HP_100LX_6x8"
            hp100LX8x8,      ///< "PxPlus_HP_100LX_8x8"
            ibmBIOS,         ///< "PxPlus_IBM_BIOS"
            ibmCGAThin,      ///< "PxPlus_IBM_CGAthin"
            ibmVGA8x14,      ///< "PxPlus_IBM_VGA_8x14"
            ibmVGA8x16,      ///< "PxPlus_IBM_VGA_8x16"
            ibmVGA9x8,       ///< "PxPlus_IBM_VGA_9x8"
            ibmVGA9x14,      ///< "PxPlus_IBM_VGA_9x14"
            ibmVGA9x16,      ///< "PxPlus_IBM_VGA_9x16"
            rainbow100re40,  ///< "PxPlus_Rainbow100_re.40"
            rainbow100re66,  ///< "PxPlus_Rainbow100_re.66"
            rainbow100re80,  ///< "PxPlus_Rainbow100_re.80"
            rainbow100re132, ///< "PxPlus_Rainbow100_re.132"
            toshibaSat8x8,   ///< "PxPlus_ToshibaSat_8x8"
            toshibaSat9x8,   ///< "PxPlus_ToshibaSat_9x8"
            toshibaSat8x14,  ///< "PxPlus_ToshibaSat_8x14"
            toshibaSat9x14,  ///< "PxPlus_ToshibaSat_9x14"
            toshibaSat8x16,  ///< "PxPlus_ToshibaSat_8x16"
            toshibaSat9x16,  ///< "PxPlus_ToshibaSat_9x16"
            toshibaTxL1,     ///< "PxPlus_ToshibaTxL1_8x16"
            toshibaTxL2,     ///< "PxPlus_ToshibaTxL2_8x16"
        };
        constexpr Family(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static constexpr std::array<Value, 23> allCases{
            amstradPC,      astPremiumExec, hp100LX6x8,     hp100LX8x8,     ibmBIOS,         ibmCGAThin,
            ibmVGA8x14,     ibmVGA8x16,     ibmVGA9x8,      ibmVGA9x14,     ibmVGA9x16,      rainbow100re40,
            rainbow100re66, rainbow100re80, rainbow100re132, toshibaSat8x8, toshibaSat9x8,   toshibaSat8x14,
            toshibaSat9x14, toshibaSat8x16, toshibaSat9x16, toshibaTxL1,    toshibaTxL2};

        /// The family whose PostScript name is exactly `rawValue` (letter case included); absent for any other text.
        static std::optional<Family> fromRawValue(std::string_view rawValue);
        /// The PostScript name, which the "DotFont" setting stores.
        std::string_view rawValue() const;
        /// The name shown in font lists.
        std::string_view displayName() const;
        double basePointSize() const;
        /// The height of a line in dots.
        double cellHeight() const;
        /// Extra height in points between the display's lines: 10.5 for the 8- and 10-dot families, else 0.
        double smallSizeBonus() const;

        /// The console font file that stands in for the family, and the Debian package that installs it.
        std::string_view fileName() const;
        std::string_view package() const;
        /// How the family sets glyphs: its file's font from `cache` (null when it cannot be loaded) with the
        /// fallback fonts, the glyph box, blank rows, ninth column and double width. The first request for a file
        /// reads it; a view asks when it is given its family, so that painting never reads a file. Unifont, the
        /// font of last resort, is read from `cache` when a character the others lack is first laid out; `cache`
        /// must outlive the face.
        PsfFace face(PsfFontCache& cache = PsfFontCache::shared()) const;

    private:
        Value value_;
    };

    Family family;
    Size size;

    /// The family's base point size × the size's multiplier.
    double pointSize() const;
    /// Points per dot: 0.5 × the size's multiplier.
    double dotSize() const;
    /// The height of a line: cellHeight × dotSize.
    double lineHeight() const;

    bool operator==(const DotFont&) const = default;
};

/// The size in points of `text` (UTF-8) set in `font` as one line: its characters × the cell width of the family's
/// own font file, and the line height. Absent when that file cannot be loaded; the caller then takes the width as 0
/// (the fallback fonts draw such a line, but never measure it).
std::optional<QSizeF> measureText(std::string_view text, DotFont font, PsfFontCache& cache = PsfFontCache::shared());

/// `text` (UTF-8) laid out in `font` for drawing with PsfTextPainter at `font.dotSize()` points per dot. With
/// `maxWidth` (points), a line wider than that is cut to fit and ends in an ellipsis.
PsfTextLayout layoutText(std::string_view text, DotFont font, std::optional<double> maxWidth = std::nullopt,
                         PsfFontCache& cache = PsfFontCache::shared());

} // namespace Plivon

template <>
struct std::hash<Plivon::DotFont::Family> {
    size_t operator()(Plivon::DotFont::Family family) const noexcept
    {
        return std::hash<std::string_view>()(family.rawValue());
    }
};

template <>
struct std::hash<Plivon::DotFont> {
    size_t operator()(const Plivon::DotFont& font) const noexcept
    {
        return std::hash<Plivon::DotFont::Family>()(font.family) * 31 + size_t(font.size);
    }
};
