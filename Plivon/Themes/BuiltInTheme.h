#pragma once
// The built-in themes. A theme is stored in the "Theme" setting by its display name (the raw value) and shown by
// it in every list, in the order of allCases. Each case's Theme value is built once, on first use, and then handed
// out as a copy.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Plivon/Themes/Theme.h"

namespace Plivon {

class BuiltInTheme {
public:
    enum Value : int {
        amber,           ///< "Amber"
        amplifier,       ///< "Amplifier"
        apertureScience, ///< "Aperture Science"
        appleII,         ///< "Apple ]["
        beach,           ///< "Beach"
        cddaCyan,        ///< "CDDA Cyan"
        cddaGreen,       ///< "CDDA Green"
        copper,          ///< "Copper"
        deepNavy,        ///< "Deep Navy"
        electricBlue,    ///< "Electric Blue"
        emergencyLight,  ///< "Emergency Light"
        filmNoir,        ///< "Film noir" (theme name "Film Noir")
        firmware,        ///< "Firmware"
        flynn,           ///< "Flynn (from PCalc)" (theme name "Flynn (From PCalc)")
        gadget,          ///< "Gadget" (theme name "1980's Gadget")
        gg,              ///< "GG"
        lcd,             ///< "Classic LCD"
        lcdNewton,       ///< "Newton LCD"
        lcdBlue,         ///< "Blue Backlit LCD"
        lcdCyan,         ///< "Cyan Backlit LCD"
        lcdGreen,        ///< "Green Backlit LCD"
        lcdOrange,       ///< "Orange Backlit LCD"
        lcdRed,          ///< "Red Backlit LCD"
        lumon,           ///< "Zovoz Idarovev Ozu", the default theme
        marine,          ///< "Marine"
        pipBoy,          ///< "Pip-Boy"
        radiumDial,      ///< "Radium Dial"
        shallowWater,    ///< "Shallow Water"
        synthwave,       ///< "Synthwave"
        thermal,         ///< "Thermal"
        vhs,             ///< "VHS"
        viridis,         ///< "Viridis"
        warGames,        ///< "WarGames"
        warmAmber,       ///< "Warm Amber"
        winamp,          ///< "Winamp"
    };

    constexpr BuiltInTheme(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array allCases{
        amber,    amplifier, apertureScience, appleII,   beach,        cddaCyan,  cddaGreen, copper,   deepNavy,
        electricBlue, emergencyLight, filmNoir, firmware, flynn,       gadget,    gg,        lcd,      lcdNewton,
        lcdBlue,  lcdCyan,   lcdGreen,        lcdOrange, lcdRed,       lumon,     marine,    pipBoy,   radiumDial,
        shallowWater, synthwave, thermal,     vhs,       viridis,      warGames,  warmAmber, winamp,
    };

    /// How many themes there are: the size of every table of them.
    static constexpr std::size_t count = allCases.size();

    /// The theme used when the stored setting is absent or names no case.
    static constexpr Value fallback = lumon;

    /// The case whose display name is exactly `rawValue` (case-sensitive, no trimming); absent otherwise.
    static std::optional<BuiltInTheme> fromRawValue(std::string_view rawValue);
    /// The case a stored "Theme" setting names, or `fallback` when it is absent or names no case.
    static BuiltInTheme fromStoredValue(const std::optional<std::string>& stored);

    /// The display name.
    std::string rawValue() const { return std::string(displayName()); }
    std::string_view displayName() const;
    std::string id() const { return rawValue(); }
    /// The case's name in code ("appleII"), for file names and logs.
    std::string_view caseName() const;

    /// A copy of the case's theme, built on first use.
    Theme theme() const;

private:
    Value value_;
};

// Tables of the themes are indexed by a case's value: allCases lists the cases in the enumeration's order.
static_assert([] {
    for (std::size_t index = 0; index < BuiltInTheme::count; ++index) {
        if (BuiltInTheme::allCases[index] != static_cast<BuiltInTheme::Value>(index)) {
            return false;
        }
    }
    return true;
}());

} // namespace Plivon

/// Built-in themes hash by their display name.
template <>
struct std::hash<Plivon::BuiltInTheme> {
    size_t operator()(Plivon::BuiltInTheme theme) const noexcept
    {
        return std::hash<std::string_view>()(theme.displayName());
    }
};
