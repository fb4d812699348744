/*
 * Builds colour tables from packed 0xRRGGBB values or RGB triples, keeping input order, and
 * defines the built-in tables. Each built-in table is a function-local static, built on the first
 * call and kept for the life of the process. Grayscale, inferno and viridis go through fromRGB and
 * synthwave through fromPacked. The two LED tables list Color::LED colours directly.
 */
#include "Plivon/Themes/ColorTable.h"

#include "Plivon/Themes/ColorMapData.h"

namespace Plivon {

ColorTable ColorTable::fromPacked(std::string name, std::span<const uint32_t> values)
{
    std::vector<Color> colors;
    // Reserving one slot per input value means the vector allocates only once.
    colors.reserve(values.size());
    for (uint32_t value : values) {
        colors.push_back(Color::packed(value));
    }
    return {std::move(name), std::move(colors)};
}

ColorTable ColorTable::fromRGB(std::string name, std::span<const std::array<double, 3>> triples)
{
    std::vector<Color> colors;
    colors.reserve(triples.size());
    for (const auto& [red, green, blue] : triples) {
        colors.emplace_back(red, green, blue);
    }
    return {std::move(name), std::move(colors)};
}

const ColorTable& ColorTable::bufferingLEDs()
{
    static const ColorTable table{"Plivon audio buffering LED colors",
                                  {Color::LED::red, Color::LED::orange, Color::LED::amber, Color::LED::yellow,
                                   Color::LED::green}};
    return table;
}

const ColorTable& ColorTable::grayscale()
{
    static const std::array<std::array<double, 3>, 2> triples{{{0, 0, 0}, {1, 1, 1}}};
    static const ColorTable table = fromRGB("Grayscale", triples);
    return table;
}

const ColorTable& ColorTable::inferno()
{
    static const ColorTable table = fromRGB("Inferno", ColorMapData::inferno);
    return table;
}

const ColorTable& ColorTable::vintageAudioLoudness()
{
    // The lambda runs immediately, so the table can be built by insertion and still end up const.
    static const ColorTable table = [] {
        // Fourteen greens come first, then two each of yellow, amber and red are appended in that
        // order. That makes 20 entries, with index 14 the first yellow.
        std::vector<Color> colors(14, Color::LED::green);
        for (const Color& color : {Color::LED::yellow, Color::LED::amber, Color::LED::red}) {
            colors.insert(colors.end(), 2, color);
        }
        return ColorTable{"Vintage audio loudness", std::move(colors)};
    }();
    return table;
}

const ColorTable& ColorTable::synthwave()
{
    static const std::array<uint32_t, 12> values{0xF7C80C, 0xF75A0C, 0xD23434, 0xC6015F, 0x940466, 0x63076E,
                                                 0x16013E, 0x18376F, 0x196FA0, 0x1BA5D1, 0x8EE4FF, 0xFF7AF3};
    static const ColorTable table = fromPacked("Plivon Synthwave", values);
    return table;
}

const ColorTable& ColorTable::viridis()
{
    static const ColorTable table = fromRGB("Viridis", ColorMapData::viridis);
    return table;
}

} // namespace Plivon
