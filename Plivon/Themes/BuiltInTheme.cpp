/*
 * Backs BuiltInTheme with one table of code and display names, indexed by a case's value, and with
 * a cache of built Theme values that fills lazily. Lookups by display name scan the cases in
 * enumeration order. Each case's Theme is built by builtInThemeRecipe on first request and copied
 * out on later ones.
 */
#include "Plivon/Themes/BuiltInTheme.h"

#include <mutex>

#include "Plivon/Themes/BuiltInThemeRecipes.h"

namespace Plivon {

namespace {

struct Names {
    std::string_view caseName;
    std::string_view displayName;
};

// In the order of the enumeration.
constexpr auto names = std::to_array<Names>({
    {"amber", "Amber"},
    {"amplifier", "Amplifier"},
    {"apertureScience", "Aperture Science"},
    {"appleII", "Apple ]["},
    {"beach", "Beach"},
    {"cddaCyan", "CDDA Cyan"},
    {"cddaGreen", "CDDA Green"},
    {"copper", "Copper"},
    {"deepNavy", "Deep Navy"},
    {"electricBlue", "Electric Blue"},
    {"emergencyLight", "Emergency Light"},
    {"filmNoir", "Film noir"},
    {"firmware", "Firmware"},
    {"flynn", "Flynn (from PCalc)"},
    {"gadget", "Gadget"},
    {"gg", "GG"},
    {"lcd", "Classic LCD"},
    {"lcdNewton", "Newton LCD"},
    {"lcdBlue", "Blue Backlit LCD"},
    {"lcdCyan", "Cyan Backlit LCD"},
    {"lcdGreen", "Green Backlit LCD"},
    {"lcdOrange", "Orange Backlit LCD"},
    {"lcdRed", "Red Backlit LCD"},
    {"lumon", "Zovoz Idarovev Ozu"},
    {"marine", "Marine"},
    {"pipBoy", "Pip-Boy"},
    {"radiumDial", "Radium Dial"},
    {"shallowWater", "Shallow Water"},
    {"synthwave", "Synthwave"},
    {"thermal", "Thermal"},
    {"vhs", "VHS"},
    {"viridis", "Viridis"},
    {"warGames", "WarGames"},
    {"warmAmber", "Warm Amber"},
    {"winamp", "Winamp"},
});
// Keeps the table and the enumeration the same length. The header also checks that allCases runs
// 0, 1, 2 and so on, so names[value] is always that case's own pair.
static_assert(names.size() == BuiltInTheme::count, "one pair of names per theme");

} // namespace

std::optional<BuiltInTheme> BuiltInTheme::fromRawValue(std::string_view rawValue)
{
    // Linear scan that matches only the display name: "Amber" gives amber, but the case name
    // "amber" finds nothing.
    for (Value value : allCases) {
        if (names[value].displayName == rawValue) {
            return BuiltInTheme(value);
        }
    }
    return std::nullopt;
}

BuiltInTheme BuiltInTheme::fromStoredValue(const std::optional<std::string>& stored)
{
    if (!stored) {
        return fallback;
    }
    // An absent setting and an unknown name both fall back. A stored "Film Noir", which is the
    // Theme's own name rather than the display name "Film noir", also gives fallback.
    return fromRawValue(*stored).value_or(fallback);
}

std::string_view BuiltInTheme::displayName() const
{
    return names.at(value_).displayName;
}

std::string_view BuiltInTheme::caseName() const
{
    return names.at(value_).caseName;
}

Theme BuiltInTheme::theme() const
{
    // One slot per case, each filled once by the first caller that asks for it.
    struct Slot {
        std::once_flag once;
        std::optional<Theme> theme;
    };
    // Initialising a function-local static is thread-safe, and call_once makes concurrent first
    // callers for one case wait for a single build. at() throws std::out_of_range for a value
    // outside the enumeration.
    static std::array<Slot, BuiltInTheme::count> slots;
    Slot& slot = slots.at(value_);
    std::call_once(slot.once, [&slot, this] { slot.theme = builtInThemeRecipe(*this); });
    return *slot.theme;
}

} // namespace Plivon
