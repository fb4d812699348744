/*
 * Builds colour maps from packed values or RGB triples by going through ColorTable's builders, and
 * samples a map at a fraction. The four shared maps each convert the like-named built-in table
 * once, on the first call, into a function-local static. Callers get a reference that stays valid
 * for the life of the process.
 */
#include "Plivon/Themes/ColorMap.h"

#include <algorithm>
#include <cmath>

namespace Plivon {

ColorMap ColorMap::fromPacked(std::optional<std::string> name, std::span<const uint32_t> values)
{
    // The table's name is dropped, since only its colours are moved out; the map keeps the
    // optional name it was given.
    ColorTable table = ColorTable::fromPacked({}, values);
    return ColorMap(std::move(name), std::move(table.colors));
}

ColorMap ColorMap::fromRGB(std::optional<std::string> name, std::span<const std::array<double, 3>> triples)
{
    ColorTable table = ColorTable::fromRGB({}, triples);
    return ColorMap(std::move(name), std::move(table.colors));
}

Color ColorMap::colorAt(double t) const
{
    const size_t count = colors.size();
    if (count == 0) {
        return Color::black;
    }
    // A fraction that is not a number answers the first colour: converting it to an index is undefined.
    if (count == 1 || t <= 0 || std::isnan(t)) {
        return colors.front();
    }
    if (t >= 1) {
        return colors.back();
    }
    // For five colours and t = 0.3, position is 1.2, so lower is 1, upper is 2 and fraction is
    // 0.2. The min keeps upper in range should rounding bring position up to count − 1.
    const double position = t * static_cast<double>(count - 1);
    const size_t lower = static_cast<size_t>(position);
    const size_t upper = std::min(lower + 1, count - 1);
    const float fraction = static_cast<float>(position - static_cast<double>(lower));
    const Color& a = colors[lower];
    const Color& b = colors[upper];
    // Single precision throughout, as the component values of the themes were computed that way.
    const auto lerp = [fraction](double from, double to) {
        const float start = static_cast<float>(from);
        const float end = static_cast<float>(to);
        return static_cast<double>(start + (end - start) * fraction);
    };
    return Color(lerp(a.red, b.red), lerp(a.green, b.green), lerp(a.blue, b.blue), lerp(a.alpha, b.alpha));
}

const ColorMap& ColorMap::grayscale()
{
    // Converts through ColorMap's implicit table constructor, which copies the name and colours.
    static const ColorMap map = ColorTable::grayscale();
    return map;
}

const ColorMap& ColorMap::inferno()
{
    static const ColorMap map = ColorTable::inferno();
    return map;
}

const ColorMap& ColorMap::synthwave()
{
    static const ColorMap map = ColorTable::synthwave();
    return map;
}

const ColorMap& ColorMap::viridis()
{
    static const ColorMap map = ColorTable::viridis();
    return map;
}

} // namespace Plivon
