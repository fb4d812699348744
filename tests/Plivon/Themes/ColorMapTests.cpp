// Colour maps: the colour at a fraction, maps from packed and RGB values, and the built-in tables.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/ColorMap.h"
#include "Plivon/Themes/ColorTable.h"

namespace {

using Plivon::Color;
using Plivon::ColorMap;
using Plivon::ColorTable;

TEST(ColorMap, ColorAtEdgeCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    const ColorMap empty{std::vector<Color>{}};
    for (double t : {-1.0, 0.0, 0.5, 1.0, nan}) {
        EXPECT_EQ(empty.colorAt(t), Color::black) << t;
    }
    const Color only = Color::rgb255(1, 2, 3).withOpacity(0.5);
    const ColorMap single{std::vector<Color>{only}};
    for (double t : {-1.0, 0.5, 2.0, nan}) {
        EXPECT_EQ(single.colorAt(t), only) << t;
    }

    // Stored colours come back unchanged at the ends (not through single precision).
    const ColorMap five("five", {Color(0.1, 0.2, 0.3), Color(0.3, 0.3, 0.3), Color(0.7, 0.1, 0.9, 0.5),
                                 Color(0.2, 0.9, 0.4), Color(1.0 / 3, 1.0 / 7, 1.0 / 9)});
    EXPECT_EQ(five.colorAt(0), five.colors.front());
    EXPECT_EQ(five.colorAt(1), five.colors.back());
    EXPECT_EQ(five.colorAt(-0.3), five.colorAt(0));
    EXPECT_EQ(five.colorAt(-infinity), five.colors.front());
    EXPECT_EQ(five.colorAt(7), five.colorAt(1));
    EXPECT_EQ(five.colorAt(infinity), five.colors.back());
    // A fraction that is not a number answers the first colour instead of an undefined index.
    EXPECT_EQ(five.colorAt(nan), five.colors.front());

    // p = 2, f = 0: the third colour's components (through single precision).
    const Color half = five.colorAt(0.5);
    EXPECT_EQ(half.red, double(float(0.7)));
    EXPECT_EQ(half.blue, double(float(0.9)));
    EXPECT_EQ(half.alpha, 0.5);
    // 0.6: 40 % of the way from the third to the fourth colour, on gamma-encoded components.
    const Color sixty = five.colorAt(0.6);
    EXPECT_NEAR(sixty.red, 0.7 + (0.2 - 0.7) * 0.4, 1e-6);
    EXPECT_NEAR(sixty.green, 0.1 + (0.9 - 0.1) * 0.4, 1e-6);
    EXPECT_NEAR(sixty.alpha, 0.5 + 0.5 * 0.4, 1e-6);

    // On "Grayscale" the colour at t is the grey t in single precision.
    const Color grey = ColorMap::grayscale().colorAt(0.21);
    EXPECT_EQ(grey, Color(0.20999999344348907, 0.20999999344348907, 0.20999999344348907, 1));

    // A fraction just below 1 whose position rounds up to the last index stays inside the list.
    EXPECT_EQ(ColorMap::viridis().colorAt(std::nextafter(1.0, 0.0)).red, double(float(0.993248)));
}

TEST(ColorMap, FromPackedAndRGB)
{
    const uint32_t packed[] = {0xFF7AF3, 0x1000000, 0x000080};
    const ColorMap map = ColorMap::fromPacked("packed", packed);
    EXPECT_EQ(map.colors, (std::vector<Color>{Color::rgb255(255, 122, 243), Color::white, Color::rgb255(0, 0, 128)}));

    const std::array<std::array<double, 3>, 2> triples{{{1.5, -0.25, 0.5}, {0, 0, 0}}};
    const ColorTable table = ColorTable::fromRGB("triples", triples);
    EXPECT_EQ(table.colors.front(), Color(1.5, -0.25, 0.5)); // not clamped

    // Maps compare name and colours; an absent name differs from any present one.
    EXPECT_EQ(ColorMap(table), ColorMap(std::optional<std::string>("triples"), table.colors));
    EXPECT_NE(ColorMap(table), ColorMap(table.colors));
    EXPECT_EQ(ColorMap(table.colors), ColorMap(std::nullopt, table.colors));
    EXPECT_NE(ColorMap(table), ColorMap(std::optional<std::string>("triples"), {table.colors.front()}));
}

TEST(ColorTable, BuiltInTables)
{
    struct Case {
        const ColorTable& table;
        const char* name;
        size_t count;
    };
    const Case cases[] = {
        {ColorTable::bufferingLEDs(), "Plivon audio buffering LED colors", 5},
        {ColorTable::grayscale(), "Grayscale", 2},
        {ColorTable::inferno(), "Inferno", 256},
        {ColorTable::vintageAudioLoudness(), "Vintage audio loudness", 20},
        {ColorTable::synthwave(), "Plivon Synthwave", 12},
        {ColorTable::viridis(), "Viridis", 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table.name, c.name);
        EXPECT_EQ(c.table.colors.size(), c.count) << c.name;
        for (const Color& color : c.table.colors) {
            EXPECT_EQ(color.alpha, 1) << c.name;
        }
    }
    EXPECT_EQ(&ColorTable::inferno(), &ColorTable::inferno());

    using LED = Color::LED;
    EXPECT_EQ(ColorTable::bufferingLEDs().colors,
              (std::vector<Color>{LED::red, LED::orange, LED::amber, LED::yellow, LED::green}));
    std::vector<Color> loudness(14, LED::green);
    loudness.insert(loudness.end(), {LED::yellow, LED::yellow, LED::amber, LED::amber, LED::red, LED::red});
    EXPECT_EQ(ColorTable::vintageAudioLoudness().colors, loudness);
    EXPECT_EQ(ColorTable::grayscale().colors, (std::vector<Color>{Color::black, Color::white}));
    EXPECT_EQ(ColorTable::synthwave().colors.front(), Color::rgb255(247, 200, 12));
    EXPECT_EQ(ColorTable::synthwave().colors.back(), Color::rgb255(255, 122, 243));
    EXPECT_EQ(ColorTable::synthwave().colors[6], Color::packed(0x16013E));

    EXPECT_EQ(ColorMap::grayscale(), ColorMap(ColorTable::grayscale()));
    EXPECT_EQ(ColorMap::inferno(), ColorMap(ColorTable::inferno()));
    EXPECT_EQ(ColorMap::synthwave(), ColorMap(ColorTable::synthwave()));
    EXPECT_EQ(ColorMap::viridis(), ColorMap(ColorTable::viridis()));
}

// The published matplotlib data, checked by its first and last entries and its component sums.
TEST(ColorTable, InfernoAndViridisMatchMatplotlib)
{
    struct Case {
        const ColorTable& table;
        Color first, last;
        double sums[3];
    };
    const Case cases[] = {
        {ColorTable::inferno(), Color(0.001462, 0.000466, 0.013866), Color(0.988362, 0.998364, 0.644924),
         {161.922869, 84.604374, 70.622141}},
        {ColorTable::viridis(), Color(0.267004, 0.004874, 0.329415), Color(0.993248, 0.906157, 0.143936),
         {83.743425, 137.734004, 110.223089}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.name);
        EXPECT_EQ(c.table.colors.front(), c.first);
        EXPECT_EQ(c.table.colors.back(), c.last);
        double sums[3] = {0, 0, 0};
        for (const Color& color : c.table.colors) {
            sums[0] += color.red;
            sums[1] += color.green;
            sums[2] += color.blue;
        }
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(sums[channel], c.sums[channel], 1e-6) << channel;
        }
    }
}

} // namespace
