#pragma once
// A named list of colours. Every table also serves as a colour map (ColorMap converts from it, name and colours
// unchanged). The built-in tables are built once, on first use, and kept for the life of the process.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Plivon/Graphics/Color.h"

namespace Plivon {

struct ColorTable {
    std::string name;
    std::vector<Color> colors;

    /// One opaque colour per packed 0xRRGGBB value, in order; values of 0x1000000 and above are white.
    static ColorTable fromPacked(std::string name, std::span<const uint32_t> values);
    /// One opaque sRGB colour per (red, green, blue) triple, in order, components as given (no clamping).
    static ColorTable fromRGB(std::string name, std::span<const std::array<double, 3>> triples);

    /// "Plivon audio buffering LED colors": the LED red, orange, amber, yellow and green.
    static const ColorTable& bufferingLEDs();
    /// "Grayscale": black, white.
    static const ColorTable& grayscale();
    /// "Inferno": matplotlib's 256-entry inferno map.
    static const ColorTable& inferno();
    /// "Vintage audio loudness": 14 × LED green, 2 × yellow, 2 × amber, 2 × red.
    static const ColorTable& vintageAudioLoudness();
    /// "Plivon Synthwave": twelve packed colours from yellow through red, purple and blue to pink.
    static const ColorTable& synthwave();
    /// "Viridis": matplotlib's 256-entry viridis map.
    static const ColorTable& viridis();

    bool operator==(const ColorTable&) const = default;
};

} // namespace Plivon
