// The built-in themes: their cases and display names, the invariants every recipe keeps, and the glow profiles the
// recipes share, checked against a membership table kept here apart from the recipes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/BuiltInThemeRecipes.h"
#include "Plivon/Themes/ColorMap.h"

namespace {

using Plivon::BuiltInTheme;
using Plivon::Color;
using Plivon::Theme;
namespace Bloom = Plivon::Bloom;

// Gathers the nine lit fields of a theme in one list, so the range check and the LCD ink check
// below walk the same fields; a lit field missing from this list goes unchecked by both.
std::vector<Bloom::Colors> litFields(const Theme& theme)
{
    return {theme.dotMatrixText,    theme.symbols,          theme.timecode,
            theme.navigatorSlider,  theme.navigatorCursor,  theme.navigatorMarker,
            theme.navigatorSegment, theme.navigatorSegmentTitle, theme.error};
}

TEST(BuiltInTheme, CasesAndDisplayNamesInOrder)
{
    // Listed in the order of allCases, not sorted by display name: "Zovoz Idarovev Ozu" is the raw
    // value of the lumon case, so it sits among the LCD and Marine entries by position.
    const char* const displayNames[] = {
        "Amber", "Amplifier", "Aperture Science", "Apple ][", "Beach", "CDDA Cyan", "CDDA Green", "Copper",
        "Deep Navy", "Electric Blue", "Emergency Light", "Film noir", "Firmware", "Flynn (from PCalc)", "Gadget", "GG",
        "Classic LCD", "Newton LCD", "Blue Backlit LCD", "Cyan Backlit LCD", "Green Backlit LCD", "Orange Backlit LCD",
        "Red Backlit LCD", "Zovoz Idarovev Ozu", "Marine", "Pip-Boy", "Radium Dial", "Shallow Water", "Synthwave",
        "Thermal", "VHS", "Viridis", "WarGames", "Warm Amber", "Winamp"};
    // The two lists must be the same length before indexing, or the loop below would read past the
    // end of allCases.
    ASSERT_EQ(BuiltInTheme::allCases.size(), std::size(displayNames));
    EXPECT_EQ(BuiltInTheme::allCases.front(), BuiltInTheme::amber);
    EXPECT_EQ(BuiltInTheme::allCases.back(), BuiltInTheme::winamp);
    for (size_t index = 0; index < std::size(displayNames); ++index) {
        const BuiltInTheme theme = BuiltInTheme::allCases[index];
        // Each case's underlying value is its position in allCases, so amber casts to 0 and winamp
        // to 34.
        EXPECT_EQ(static_cast<size_t>(theme), index);
        EXPECT_EQ(theme.rawValue(), displayNames[index]);
        EXPECT_EQ(BuiltInTheme::fromRawValue(displayNames[index]), theme);
    }
    EXPECT_EQ(BuiltInTheme(BuiltInTheme::lumon).rawValue(), "Zovoz Idarovev Ozu");
    // caseName gives the identifier's spelling, which differs from the display name "Apple ][".
    EXPECT_EQ(BuiltInTheme(BuiltInTheme::appleII).caseName(), "appleII");
}

TEST(BuiltInTheme, RawValuesMatchExactlyAndStoredValuesFallBackToLumon)
{
    EXPECT_EQ(BuiltInTheme::fromRawValue("Film noir"), BuiltInTheme::filmNoir);
    EXPECT_EQ(BuiltInTheme(BuiltInTheme::filmNoir).theme().name, "Film Noir");
    // fromRawValue matches exactly: a change of case, a stray space, the theme's own name or the
    // case name all fail, and fromStoredValue then falls back to lumon.
    for (const char* text : {"Film Noir", "amber", "AMBER", " Amber", "Amber ", "", "Apple II", "lumon"}) {
        EXPECT_FALSE(BuiltInTheme::fromRawValue(text)) << text;
        EXPECT_EQ(BuiltInTheme::fromStoredValue(std::string(text)), BuiltInTheme::lumon) << text;
    }
    // A missing stored value also falls back to lumon.
    EXPECT_EQ(BuiltInTheme::fromStoredValue(std::nullopt), BuiltInTheme::lumon);
    EXPECT_EQ(BuiltInTheme::fromStoredValue(std::string("VHS")), BuiltInTheme::vhs);
    EXPECT_EQ(BuiltInTheme::fallback, BuiltInTheme::lumon);

    // Hashed by display name: 35 distinct cases.
    std::unordered_set<BuiltInTheme> cases(BuiltInTheme::allCases.begin(), BuiltInTheme::allCases.end());
    // Equality over 35 cases keeps all 35, so no two cases compare equal.
    EXPECT_EQ(cases.size(), 35u);
    // The hash of a case is the hash of its display name as a string_view.
    EXPECT_EQ(std::hash<BuiltInTheme>()(BuiltInTheme::gg), std::hash<std::string_view>()("GG"));
}

TEST(BuiltInTheme, ThemeNamesDifferFromDisplayNamesForThreeThemes)
{
    // Any theme not listed here must have a theme name equal to its display name.
    const std::map<BuiltInTheme::Value, std::string> ownNames{{BuiltInTheme::filmNoir, "Film Noir"},
                                                               {BuiltInTheme::flynn, "Flynn (From PCalc)"},
                                                               {BuiltInTheme::gadget, "1980's Gadget"}};
    for (BuiltInTheme theme : BuiltInTheme::allCases) {
        const auto own = ownNames.find(theme);
        EXPECT_EQ(theme.theme().name, own == ownNames.end() ? theme.rawValue() : own->second);
    }
}

TEST(BuiltInTheme, EveryThemeIsDistinctAndStable)
{
    std::vector<Theme> themes;
    std::unordered_set<Theme> hashed;
    for (BuiltInTheme theme : BuiltInTheme::allCases) {
        const Theme value = theme.theme();
        // Repeated calls to theme() give equal values.
        EXPECT_EQ(value, theme.theme()) << theme.rawValue();
        // Built anew, the recipe gives the same value (colour-map samples and mixes included).
        EXPECT_EQ(value, Plivon::builtInThemeRecipe(theme)) << theme.rawValue();
        EXPECT_EQ(std::hash<Theme>()(value), std::hash<Theme>()(Plivon::builtInThemeRecipe(theme)));
        // Every new theme is compared with each one before it: 595 comparisons for 35 themes.
        for (const Theme& other : themes) {
            EXPECT_NE(value, other) << value.name << " / " << other.name;
        }
        themes.push_back(value);
        hashed.insert(value);
    }
    // The hash set holding 35 values confirms that hashing and equality agree on the themes being
    // distinct.
    EXPECT_EQ(hashed.size(), 35u);

    const Theme filmNoir = BuiltInTheme(BuiltInTheme::filmNoir).theme();
    ASSERT_EQ(filmNoir.backgroundColors.size(), 11u);
    EXPECT_EQ(filmNoir.backgroundColors, BuiltInTheme(BuiltInTheme::filmNoir).theme().backgroundColors);
    const double greys[] = {0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.1, 0.2, 0.35};
    for (size_t index = 0; index < std::size(greys); ++index) {
        // The expected grey goes through float first, as the theme's components carry float
        // rounding: 0.1 becomes 0.100000001490116, which would not equal the double 0.1.
        const double grey = static_cast<float>(greys[index]);
        EXPECT_EQ(filmNoir.backgroundColors[index], Color(grey, grey, grey)) << index;
    }
}

TEST(BuiltInTheme, FirstUseFromManyThreadsBuildsOneValue)
{
    std::vector<Theme> seen(8);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index) {
        // Eight threads ask for the same theme's first use at once; each writes only its own slot,
        // so the vector needs no lock.
        threads.emplace_back([&seen, index] { seen[index] = BuiltInTheme(BuiltInTheme::thermal).theme(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Theme& theme : seen) {
        // All eight results must equal the first, whichever thread built it.
        EXPECT_EQ(theme, seen.front());
    }
    EXPECT_EQ(seen.front().name, "Thermal");
}

TEST(BuiltInTheme, InvariantsOfTheRecipes)
{
    const std::set<BuiltInTheme::Value> lcdThemes{BuiltInTheme::lcd,      BuiltInTheme::lcdNewton,
                                                  BuiltInTheme::lcdBlue,  BuiltInTheme::lcdCyan,
                                                  BuiltInTheme::lcdGreen, BuiltInTheme::lcdOrange,
                                                  BuiltInTheme::lcdRed};
    const std::map<BuiltInTheme::Value, size_t> backgroundLengths{
        {BuiltInTheme::cddaCyan, 1},     {BuiltInTheme::cddaGreen, 1}, {BuiltInTheme::firmware, 1},
        {BuiltInTheme::radiumDial, 1},   {BuiltInTheme::shallowWater, 3}, {BuiltInTheme::beach, 9},
        {BuiltInTheme::thermal, 9},      {BuiltInTheme::filmNoir, 11}, {BuiltInTheme::viridis, 21}};

    for (BuiltInTheme builtIn : BuiltInTheme::allCases) {
        SCOPED_TRACE(builtIn.rawValue());
        const Theme theme = builtIn.theme();
        // Every built-in theme keeps the progress bar at opacity 0.42.
        EXPECT_EQ(theme.navigatorProgressBarOpacity, 0.42);

        // Radium Dial is the only theme without the dot-matrix effect, and the only one with an
        // overall blur (0.5).
        const bool radium = builtIn == BuiltInTheme::radiumDial;
        EXPECT_EQ(theme.dotMatrixEffect, !radium);
        EXPECT_EQ(theme.overallBlur, radium ? 0.5 : 0.0);

        const Bloom::Profile& profile = theme.glowProfile;
        // Firmware and the seven LCD themes offset their glow by half a point on each axis. Every
        // theme leaves halo and diffusion unshifted, and the offset themes also show neither.
        const bool offset = builtIn == BuiltInTheme::firmware || lcdThemes.count(builtIn) > 0;
        EXPECT_EQ(profile.glow.x, offset ? 0.5 : 0.0);
        EXPECT_EQ(profile.glow.y, offset ? 0.5 : 0.0);
        for (const Bloom::ShadowProfile* shadow : {&profile.halo, &profile.diffusion}) {
            EXPECT_EQ(shadow->x, 0);
            EXPECT_EQ(shadow->y, 0);
            if (offset) {
                EXPECT_EQ(shadow->opacity, 0);
            }
        }

        // Two background colours by default and three for every LCD theme. The map lists the other
        // exceptions; for example, Viridis has 21.
        size_t expectedLength = 2;
        if (lcdThemes.count(builtIn) > 0) {
            expectedLength = 3;
        } else if (const auto length = backgroundLengths.find(builtIn); length != backgroundLengths.end()) {
            expectedLength = length->second;
        }
        EXPECT_EQ(theme.backgroundColors.size(), expectedLength);

        // Every colour is a real colour: components inside 0...1, except that a perceptual mix of a saturated colour
        // with white may leave the sRGB gamut by a little (WarGames' text: blue 1.013), clamped when painted.
        std::vector<Color> colors{theme.topShadow, theme.bottomShadow, theme.glassReflection, theme.accentColor};
        colors.insert(colors.end(), theme.backgroundColors.begin(), theme.backgroundColors.end());
        for (const Bloom::Colors& lit : litFields(theme)) {
            colors.insert(colors.end(), {lit.symbol, lit.glow, lit.halo, lit.diffusion});
        }
        for (const Color& color : colors) {
            for (double component : {color.red, color.green, color.blue, color.alpha}) {
                // The lower bound allows only rounding noise below zero; the upper bound of 1.02
                // leaves room for the out-of-gamut mixes described above.
                EXPECT_GE(component, -1e-9) << color.description();
                EXPECT_LE(component, 1.02) << color.description();
            }
        }
    }
}

TEST(BuiltInTheme, LcdThemes)
{
    const Theme red = BuiltInTheme(BuiltInTheme::lcdRed).theme();
    // The red LCD is built from one hue (0°) and saturation (0.62): brightness 0.14 for the ink,
    // 0.77/0.64/0.5 for the background, 1 for the accent.
    const Color ink = Color::hsbDegrees(0, 0.62, 0.14);
    for (const Bloom::Colors& lit : litFields(red)) {
        // Every lit field is the ink alone, with no separate glow colour.
        EXPECT_EQ(lit, Bloom::Colors(ink));
    }
    EXPECT_EQ(red.backgroundColors, (std::vector<Color>{Color::hsbDegrees(0, 0.62, 0.77),
                                                        Color::hsbDegrees(0, 0.62, 0.64),
                                                        Color::hsbDegrees(0, 0.62, 0.5)}));
    EXPECT_EQ(red.accentColor, Color::hsbDegrees(0, 0.62, 1));
    EXPECT_EQ(red.offSymbolsOpacity, 0.12);
    // Both shadows are the ink at 35% opacity, four points in size.
    EXPECT_EQ(red.topShadow, ink.withOpacity(0.35));
    EXPECT_EQ(red.bottomShadow, ink.withOpacity(0.35));
    EXPECT_EQ(red.topShadowSize, 4);
    EXPECT_EQ(red.bottomShadowSize, 4);
    EXPECT_EQ(red.glassReflection, Color::white.withOpacity(0.15));

    EXPECT_EQ(BuiltInTheme(BuiltInTheme::lcd).theme().accentColor, Color::signalRed);
    EXPECT_EQ(BuiltInTheme(BuiltInTheme::lcdCyan).theme().dotMatrixText.symbol, Color::hsbDegrees(184, 1, 0.14));
    // lcdTheme takes the name, the accent colour, the hue as a fraction of a turn (70/360) and the
    // saturation, and this test expects it to rebuild Newton LCD exactly.
    EXPECT_EQ(BuiltInTheme(BuiltInTheme::lcdNewton).theme(),
              Plivon::lcdTheme("Newton LCD", Color::hsbDegrees(70, 0.38, 1), 70.0 / 360, 0.38));
}

// Values the recipes compute from colour maps and mixes, against their definitions.
TEST(BuiltInTheme, ComputedColours)
{
    const Theme synthwave = BuiltInTheme(BuiltInTheme::synthwave).theme();
    EXPECT_EQ(synthwave.dotMatrixText.symbol, Color::rgb255(255, 122, 243));
    EXPECT_EQ(synthwave.navigatorCursor.symbol, Color::rgb255(247, 200, 12));
    // The glow is a sample of the Synthwave colour map at 0.818, compared exactly.
    EXPECT_EQ(synthwave.symbols.glow, Plivon::ColorMap::synthwave().colorAt(0.818));

    const Theme firmware = BuiltInTheme(BuiltInTheme::firmware).theme();
    // This is 0.21 rounded to float and widened back to double, so the expected value is written
    // out in full for an exact comparison.
    EXPECT_EQ(firmware.timecode.halo.red, 0.20999999344348907);
    EXPECT_EQ(firmware.offSymbolsOpacity, 0);

    const Theme viridis = BuiltInTheme(BuiltInTheme::viridis).theme();
    EXPECT_EQ(viridis.backgroundColors.front(), Plivon::ColorMap::viridis().colorAt(0));
    // The 21 Viridis background colours run from the map's start up to its 0.8 sample.
    EXPECT_EQ(viridis.backgroundColors.back(), Plivon::ColorMap::viridis().colorAt(0.8));

    const Theme thermal = BuiltInTheme(BuiltInTheme::thermal).theme();
    EXPECT_EQ(thermal.bottomShadow.alpha, 1);
    EXPECT_EQ(thermal.topShadow.alpha, 0.4);

    const Theme amber = BuiltInTheme(BuiltInTheme::amber).theme();
    // Amber's second background colour has a red of about 19.7 out of 255, within 0.05.
    EXPECT_NEAR(amber.backgroundColors[1].red * 255, 19.7, 0.05);

    // "The same colour, size 64": the bottom shadow repeats the top shadow's colour with its opacity.
    for (BuiltInTheme builtIn : {BuiltInTheme::appleII, BuiltInTheme::pipBoy}) {
        const Theme theme = builtIn.theme();
        EXPECT_EQ(theme.bottomShadow, theme.topShadow);
        // Apple ][ and Pip-Boy share one shadow colour at opacity 0.42, with the bottom shadow
        // twice the top's size.
        EXPECT_EQ(theme.topShadow.alpha, 0.42);
        EXPECT_EQ(theme.topShadowSize, 32);
        EXPECT_EQ(theme.bottomShadowSize, 64);
    }

    const Theme lumon = BuiltInTheme(BuiltInTheme::lumon).theme();
    EXPECT_EQ(lumon.error, Bloom::Colors(Color::signalRed));
    // Lumon's text has a glow that differs from its symbol; its error colour is plain signal red.
    EXPECT_EQ(lumon.dotMatrixText, Bloom::Colors(Color::rgb255(157, 243, 255), Color::rgb255(58, 247, 255)));
}

// The shared glow profiles and the themes that use them, as a table of its own: each listed theme has the
// profile, and no other theme has it.
TEST(BuiltInTheme, SharedGlowProfilesMatchTheirMembers)
{
    using B = BuiltInTheme;
    // One shared profile and the themes that use it, kept apart from the recipes so that a recipe
    // that changes its profile is caught.
    struct Group {
        const char* name;
        Bloom::Profile profile;
        std::set<B::Value> members;
    };
    // Each profile is glow, halo and diffusion in that order.
    const Group groups[] = {
        {"G1",
         {{4, 0.21, 0, 0}, {16, 0.81, 0, 0}, {0, 0, 0, 0}},
         {B::amber, B::amplifier, B::apertureScience, B::appleII, B::cddaCyan, B::cddaGreen, B::gadget, B::gg,
          B::pipBoy, B::warmAmber}},
        {"G2",
         {{8, 1, 0, 0}, {16, 1, 0, 0}, {0, 0, 0, 0}},
         {B::copper, B::emergencyLight, B::filmNoir, B::synthwave, B::thermal}},
        {"G3", {{6, 0.81, 0, 0}, {18, 0.81, 0, 0}, {0, 0, 0, 0}}, {B::electricBlue, B::lumon, B::marine}},
        {"GL",
         {{0, 0.5, 0.5, 0.5}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {B::lcd, B::lcdNewton, B::lcdBlue, B::lcdCyan, B::lcdGreen, B::lcdOrange, B::lcdRed}},
    };
    // Membership is checked both ways for each group and each case (140 checks): a member without
    // the profile fails, and so does a non-member that happens to match it.
    for (const Group& group : groups) {
        for (BuiltInTheme builtIn : BuiltInTheme::allCases) {
            const bool member = group.members.count(builtIn) > 0;
            EXPECT_EQ(builtIn.theme().glowProfile == group.profile, member) << group.name << " " << builtIn.rawValue();
        }
    }
}

TEST(Bloom, ShadowProfilesHashNegativeAndPositiveZeroAlike)
{
    const Bloom::ShadowProfile positive{0, 0.5, 0, 0};
    // Under ==, negative zero equals zero, so the hash must treat them alike; otherwise equal
    // profiles would land in different buckets.
    const Bloom::ShadowProfile negative{-0.0, 0.5, -0.0, -0.0};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<Bloom::ShadowProfile>()(positive), std::hash<Bloom::ShadowProfile>()(negative));
    EXPECT_EQ(std::hash<Bloom::Profile>()({positive, negative, positive}),
              std::hash<Bloom::Profile>()({negative, positive, negative}));
    // A single shifted offset is enough to make a profile different.
    EXPECT_NE(positive, (Bloom::ShadowProfile{0, 0.5, 0.5, 0}));

    // Field order counts: a glow and a halo swapped is another profile.
    const Bloom::Profile profile{{4, 0.21}, {16, 0.81}, {}};
    const Bloom::Profile swapped{{16, 0.81}, {4, 0.21}, {}};
    EXPECT_NE(profile, swapped);
    EXPECT_NE(std::hash<Bloom::Profile>()(profile), std::hash<Bloom::Profile>()(swapped));

    const Bloom::Colors split(Color::white, Color::black);
    // With two colours, the second fills glow, halo and diffusion.
    EXPECT_EQ(split, Bloom::Colors(Color::white, Color::black, Color::black, Color::black));
    EXPECT_NE(split, Bloom::Colors(Color::white));
}

} // namespace
