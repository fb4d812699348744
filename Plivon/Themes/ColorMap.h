#pragma once
// A colour ramp, optionally named, sampled at a fraction with colorAt. Maps compare name and colours.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/ColorTable.h"

namespace Plivon {

struct ColorMap {
    std::optional<std::string> name;
    std::vector<Color> colors;

    ColorMap() = default;
    ColorMap(std::optional<std::string> name, std::vector<Color> colors)
        : name(std::move(name)), colors(std::move(colors))
    {
    }
    /// A map without a name.
    explicit ColorMap(std::vector<Color> colors) : colors(std::move(colors)) {}
    /// A table used as a map: its name and colours unchanged.
    ColorMap(const ColorTable& table) : name(table.name), colors(table.colors) {}

    /// One opaque colour per packed 0xRRGGBB value; values of 0x1000000 and above are white.
    static ColorMap fromPacked(std::optional<std::string> name, std::span<const uint32_t> values);
    /// One opaque sRGB colour per (red, green, blue) triple, components as given.
    static ColorMap fromRGB(std::optional<std::string> name, std::span<const std::array<double, 3>> triples);

    /// The colour at fraction `t`: black for an empty map, the only colour of a one-colour map, the first colour
    /// (as stored) for t ≤ 0 or a t that is not a number, the last for t ≥ 1, else the two neighbouring colours at
    /// t × (n − 1) interpolated linearly on their gamma-encoded components and opacity in single precision.
    Color colorAt(double t) const;

    /// The maps of the like-named tables, built on first use.
    static const ColorMap& grayscale();
    static const ColorMap& inferno();
    static const ColorMap& synthwave();
    static const ColorMap& viridis();

    bool operator==(const ColorMap&) const = default;
};

} // namespace Plivon
