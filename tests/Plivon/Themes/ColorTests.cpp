// Colours: construction from HSB and packed values, OKLab mixing, luminance, colour maps and the built-in tables.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/ColorMap.h"
#include "Plivon/Themes/ColorTable.h"
#include "Plivon/Themes/Gradients.h"

namespace {

using Plivon::Color;
using Plivon::ColorMap;
using Plivon::ColorTable;

// Components on the 0...255 scale, for comparing with values given that way.
void expectRGB255(const Color& color, double red, double green, double blue, double tolerance)
{
    // Each component is scaled to 0...255 before comparing, so the tolerance is in those units
    // too: 0.05 here is about 0.0002 on the stored 0...1 scale.
    EXPECT_NEAR(color.red * 255, red, tolerance) << color.description();
    EXPECT_NEAR(color.green * 255, green, tolerance) << color.description();
    EXPECT_NEAR(color.blue * 255, blue, tolerance) << color.description();
}

// Hue is given in degrees and wraps around the circle, so 720 and -120 land on 0 and 240. The 30°
// case traces as follows: the top channel is 0.8 × 255 = 204, the bottom is 0.8 × (1 − 0.5) × 255
// = 102, and green sits halfway at 153. Saturation 0 gives the grey 0.5 × 255 = 127.5 whatever the
// hue.
TEST(Color, HueSaturationBrightness)
{
    struct Case {
        double degrees, saturation, brightness;
        double red, green, blue;
    };
    const Case cases[] = {
        {0, 1, 1, 255, 0, 0},
        {360, 1, 0.91, 232.05, 0, 0}, // hue 1.0 wraps to red
        {720, 1, 1, 255, 0, 0},
        {-120, 1, 1, 0, 0, 255},
        {120, 1, 1, 0, 255, 0},
        {60, 1, 1, 255, 255, 0},
        {210, 0.73, 1, 255 * 0.27, 255 * 0.635, 255},
        {30, 0.5, 0.8, 204, 153, 102},
        {300, 0, 0.5, 127.5, 127.5, 127.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // SCOPED_TRACE above makes a failing case report its degrees.
        const Color color = Color::hsbDegrees(c.degrees, c.saturation, c.brightness);
        // A tolerance of 1e-9 demands the exact sector arithmetic, not an approximation.
        expectRGB255(color, c.red, c.green, c.blue, 1e-9);
        EXPECT_EQ(color.alpha, 1);
    }
    // The plain hsb takes hue as a fraction of a turn, so 1.0 behaves like 360° and gives red
    // scaled by brightness.
    EXPECT_EQ(Color::hsb(1.0, 1, 0.91), Color(0.91, 0, 0));
    // A hue that is not a number falls back to red instead of an undefined sector.
    EXPECT_EQ(Color::hsb(std::nan(""), 1, 1), Color(1, 0, 0));
    // A hue just below one full turn still gives full red, so the sector choice does not run past
    // the last one.
    EXPECT_EQ(Color::hsb(std::nextafter(1.0, 0.0), 1, 1).red, 1);
}

TEST(Color, PackedValues)
{
    // The packed value is 0xRRGGBB: 0x7A is 122 and 0xF3 is 243.
    EXPECT_EQ(Color::packed(0xFF7AF3), Color::rgb255(255, 122, 243));
    EXPECT_EQ(Color::packed(0xF7C80C), Color(247 / 255.0, 200 / 255.0, 12 / 255.0));
    EXPECT_EQ(Color::packed(0), Color::black);
    EXPECT_EQ(Color::packed(0xFFFFFF), Color::white);
    // Any value above 0xFFFFFF, even one past it, answers white rather than keeping only the low
    // 24 bits.
    for (uint32_t value : {0x1000000u, 0x1234567u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Color::packed(value), Color::white) << value;
    }
}

TEST(Color, OpacityMultipliesAndHashTreatsZeroSignsAlike)
{
    EXPECT_EQ(Color::LED::amber.withOpacity(0.35).alpha, 0.35);
    // withOpacity multiplies the existing opacity: 0.275 / 0.5 shows secondaryLabel carries 0.55
    // of its own.
    EXPECT_EQ(Color::Platform::secondaryLabel.withOpacity(0.5).alpha, 0.275);
    const Color positive(0, 0.5, 0.5);
    const Color negative(-0.0, 0.5, 0.5);
    EXPECT_EQ(positive, negative);
    // Because +0 and −0 compare equal, their hashes must match too, or an unordered set could hold
    // both as separate entries.
    EXPECT_EQ(std::hash<Color>()(positive), std::hash<Color>()(negative));
    // The duplicate red collapses, leaving red and green.
    std::unordered_set<Color> set{Color::LED::red, Color::LED::red, Color::LED::green};
    EXPECT_EQ(set.size(), 2u);
}

// Reference values of the OKLab mix (sRGB 0...255); an sRGB or linear-light mix would give very different ones.
TEST(Color, PerceptualMixIsOKLab)
{
    // In mixed(other, t), t is the weight of the argument; mid-grey comes out at 99.1, well below
    // the 127.5 of a plain average.
    expectRGB255(Color::white.mixed(Color::black, 0.5), 99.1, 99.1, 99.1, 0.05);
    expectRGB255(Color::LED::amber.mixed(Color::black, 0.81), 19.7, 9.1, 0, 0.05);
    expectRGB255(Color::rgb255(0, 181, 181).mixed(Color::white, 0.5), 160.0, 218.6, 217.6, 0.05);

    // The ends of the mix are the two colours.
    expectRGB255(Color::LED::blue.mixed(Color::LED::red, 0), 63, 169, 245, 1e-6);
    // Fraction 1 returns the argument's colour and fraction 0 the receiver's.
    expectRGB255(Color::LED::blue.mixed(Color::LED::red, 1), 255, 26, 26, 1e-6);
    // Opacity is mixed linearly.
    EXPECT_DOUBLE_EQ(Color::white.withOpacity(0.2).mixed(Color::black, 0.5).alpha, 0.6);
}

TEST(Color, LuminanceAndContrastingColor)
{
    // White is compared within 1e-15 because the weighted sum of three ones may round slightly off
    // 1.
    EXPECT_NEAR(Color::white.luminance(), 1.0, 1e-15);
    EXPECT_EQ(Color::black.luminance(), 0);
    const Color grey(0.5, 0.5, 0.5);
    EXPECT_EQ(grey.luminance(), 0.5);
    // Luminance 0.5 still gets white and 0.51 gets black, so the switch to black lies between
    // them.
    EXPECT_EQ(grey.contrastingColor(), Color::white);
    EXPECT_EQ(Color(0.51, 0.51, 0.51).contrastingColor(), Color::black);
    EXPECT_EQ(Color::white.contrastingColor(), Color::black);
    EXPECT_EQ(Color::black.contrastingColor(), Color::white);
    // Gamma-encoded components, opacity ignored.
    EXPECT_DOUBLE_EQ(Color(0, 1, 0, 0.1).luminance(), 0.7152);
    EXPECT_EQ(Color::LED::yellow.contrastingColor(), Color::black);
    EXPECT_EQ(Color::LED::blue.contrastingColor(), Color::black); // luminance 0.596
    EXPECT_EQ(Color::Link::normal.contrastingColor(), Color::white);   // luminance 0.451
}

TEST(Color, NamedColours)
{
    // 354° is written as a fraction of a turn, the form hsb expects.
    EXPECT_EQ(Color::signalRed, Color::hsb(354.0 / 360.0, 0.77, 0.9));
    EXPECT_EQ(Color::Link::hovered, Color::signalRed);
    EXPECT_EQ(Color::Link::normal, Color::rgb255(10, 132, 255));
    EXPECT_EQ(Color::controlGray, Color::rgb255(142, 142, 147));
    EXPECT_EQ(Color::LED::green, Color(0.2, 1.0, 0.2));
    // The regular brightness of electricBlue reproduces the 210°, 0.73 case of the hue table
    // above.
    EXPECT_EQ(Color::Base::electricBlue.color(Color::Base::electricBlue.regularBrightness),
              Color::hsbDegrees(210, 0.73, 1));

    using PlivonKit::SeverityLevel;
    EXPECT_EQ(Plivon::color(SeverityLevel::alert), Color::hsb(0, 0.71, 0.9)); // hue 1.0 is red
    // Emergency shares signalRed's hue and saturation but has half the brightness.
    EXPECT_EQ(Plivon::color(SeverityLevel::emergency), Color::hsbDegrees(354, 0.77, 0.5));
    EXPECT_EQ(Plivon::color(SeverityLevel::debug), Color::hsbDegrees(218, 0.69, 0.9));
    std::unordered_set<Color> severities;
    // Raw values 0...7 are each dereferenced without a check, so every one must name a level; the
    // set then proves all eight colours differ.
    for (int raw = 0; raw <= 7; ++raw) {
        severities.insert(Plivon::color(*PlivonKit::severityLevelFromRawValue(raw)));
    }
    EXPECT_EQ(severities.size(), 8u);

    const Plivon::Gradient& evenRow = Plivon::Gradients::evenRow();
    // ASSERT stops the test before the two index reads if the gradient has fewer stops.
    ASSERT_EQ(evenRow.colors.size(), 2u);
    EXPECT_EQ(evenRow.colors[0], Color(1, 1, 1, 0.08));
    EXPECT_EQ(evenRow.colors[1], Color(1, 1, 1, 0.025));
}

TEST(ColorMap, ColorAtEdgeCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // An empty map answers black for every fraction, including NaN.
    const ColorMap empty{std::vector<Color>{}};
    for (double t : {-1.0, 0.0, 0.5, 1.0, nan}) {
        EXPECT_EQ(empty.colorAt(t), Color::black) << t;
    }
    const Color only = Color::rgb255(1, 2, 3).withOpacity(0.5);
    // A one-colour map returns that colour untouched, opacity included, for any fraction.
    const ColorMap single{std::vector<Color>{only}};
    for (double t : {-1.0, 0.5, 2.0, nan}) {
        EXPECT_EQ(single.colorAt(t), only) << t;
    }

    // Stored colours come back unchanged at the ends (not through single precision).
    const ColorMap five("five", {Color(0.1, 0.2, 0.3), Color(0.3, 0.3, 0.3), Color(0.7, 0.1, 0.9, 0.5),
                                 Color(0.2, 0.9, 0.4), Color(1.0 / 3, 1.0 / 7, 1.0 / 9)});
    EXPECT_EQ(five.colorAt(0), five.colors.front());
    EXPECT_EQ(five.colorAt(1), five.colors.back());
    // Fractions outside 0...1 clamp to the nearest end, infinities included.
    EXPECT_EQ(five.colorAt(-0.3), five.colorAt(0));
    EXPECT_EQ(five.colorAt(-infinity), five.colors.front());
    EXPECT_EQ(five.colorAt(7), five.colorAt(1));
    EXPECT_EQ(five.colorAt(infinity), five.colors.back());
    // A fraction that is not a number answers the first colour instead of an undefined index.
    EXPECT_EQ(five.colorAt(nan), five.colors.front());

    // p = 2, f = 0: the third colour's components (through single precision).
    const Color half = five.colorAt(0.5);
    // Interior colours pass through single precision, so 0.7 is compared with its float rounding;
    // 0.5 opacity is exact in float.
    EXPECT_EQ(half.red, double(float(0.7)));
    EXPECT_EQ(half.blue, double(float(0.9)));
    EXPECT_EQ(half.alpha, 0.5);
    // 0.6: 40 % of the way from the third to the fourth colour, on gamma-encoded components.
    const Color sixty = five.colorAt(0.6);
    // With five colours, 0.6 × 4 = 2.4, so index 2 blends 40 % toward index 3; 1e-6 absorbs the
    // float rounding.
    EXPECT_NEAR(sixty.red, 0.7 + (0.2 - 0.7) * 0.4, 1e-6);
    EXPECT_NEAR(sixty.green, 0.1 + (0.9 - 0.1) * 0.4, 1e-6);
    EXPECT_NEAR(sixty.alpha, 0.5 + 0.5 * 0.4, 1e-6);

    // On "Grayscale" the colour at t is the grey t in single precision.
    const Color grey = ColorMap::grayscale().colorAt(0.21);
    // Grayscale holds only black and white, so the position is t itself and each component is
    // float(0.21).
    EXPECT_EQ(grey, Color(0.20999999344348907, 0.20999999344348907, 0.20999999344348907, 1));

    // A fraction just below 1 whose position rounds up to the last index stays inside the list.
    EXPECT_EQ(ColorMap::viridis().colorAt(std::nextafter(1.0, 0.0)).red, double(float(0.993248)));
}

TEST(ColorMap, FromPackedAndRGB)
{
    const uint32_t packed[] = {0xFF7AF3, 0x1000000, 0x000080};
    // Each packed entry goes through the same rule as Color::packed, so 0x1000000 becomes white.
    const ColorMap map = ColorMap::fromPacked("packed", packed);
    EXPECT_EQ(map.colors, (std::vector<Color>{Color::rgb255(255, 122, 243), Color::white, Color::rgb255(0, 0, 128)}));

    const std::array<std::array<double, 3>, 2> triples{{{1.5, -0.25, 0.5}, {0, 0, 0}}};
    const ColorTable table = ColorTable::fromRGB("triples", triples);
    EXPECT_EQ(table.colors.front(), Color(1.5, -0.25, 0.5)); // not clamped

    // Maps compare name and colours; an absent name differs from any present one.
    EXPECT_EQ(ColorMap(table), ColorMap(std::optional<std::string>("triples"), table.colors));
    // A table's name is carried into the map, so a nameless map with the same colours is unequal.
    EXPECT_NE(ColorMap(table), ColorMap(table.colors));
    EXPECT_EQ(ColorMap(table.colors), ColorMap(std::nullopt, table.colors));
    // Same name but one colour fewer is enough to differ.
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
    // Every built-in table is checked for its name, its size and full opacity on each entry.
    for (const Case& c : cases) {
        EXPECT_EQ(c.table.name, c.name);
        EXPECT_EQ(c.table.colors.size(), c.count) << c.name;
        for (const Color& color : c.table.colors) {
            EXPECT_EQ(color.alpha, 1) << c.name;
        }
    }
    // Repeated calls return the same object, so the table is built once and shared by reference.
    EXPECT_EQ(&ColorTable::inferno(), &ColorTable::inferno());

    using LED = Color::LED;
    EXPECT_EQ(ColorTable::bufferingLEDs().colors,
              (std::vector<Color>{LED::red, LED::orange, LED::amber, LED::yellow, LED::green}));
    // Fourteen greens followed by two each of yellow, amber and red make the twenty entries
    // required above.
    std::vector<Color> loudness(14, LED::green);
    loudness.insert(loudness.end(), {LED::yellow, LED::yellow, LED::amber, LED::amber, LED::red, LED::red});
    EXPECT_EQ(ColorTable::vintageAudioLoudness().colors, loudness);
    EXPECT_EQ(ColorTable::grayscale().colors, (std::vector<Color>{Color::black, Color::white}));
    EXPECT_EQ(ColorTable::synthwave().colors.front(), Color::rgb255(247, 200, 12));
    EXPECT_EQ(ColorTable::synthwave().colors.back(), Color::rgb255(255, 122, 243));
    EXPECT_EQ(ColorTable::synthwave().colors[6], Color::packed(0x16013E));

    // The named map shortcuts equal maps built from the tables, names included.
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
        // The channel sums act as a checksum over all 256 entries, catching a changed interior
        // value that the first and last checks would miss.
        double sums[3] = {0, 0, 0};
        for (const Color& color : c.table.colors) {
            sums[0] += color.red;
            sums[1] += color.green;
            sums[2] += color.blue;
        }
        for (int channel = 0; channel < 3; ++channel) {
            // The tolerance of 1e-6 on a 256-term sum allows only float-level drift, well under
            // one step of the six-decimal data.
            EXPECT_NEAR(sums[channel], c.sums[channel], 1e-6) << channel;
        }
    }
}

} // namespace
