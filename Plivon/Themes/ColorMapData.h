#pragma once
// Published colour-map data, entry by entry (red, green, blue; gamma-encoded sRGB).

#include <array>

namespace Plivon::ColorMapData {

extern const std::array<std::array<double, 3>, 256> inferno;
extern const std::array<std::array<double, 3>, 256> viridis;

} // namespace Plivon::ColorMapData
