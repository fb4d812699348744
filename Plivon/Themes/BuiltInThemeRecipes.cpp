/*
 * Builds the Theme value of every built-in theme. Each case has a recipe that fills a Theme with
 * designated initializers. The colours come from the HSB and RGB helpers, from named LED and
 * signal colours, or from samples of a colour map, and builtInThemeRecipe sends each case to its
 * recipe. The seven LCD cases share lcdTheme, which derives ink, backdrop and shadows from one hue
 * and saturation. Fields a recipe leaves out keep Theme's defaults. Recipes keep no state;
 * BuiltInTheme::theme holds on to what they return.
 */
#include "Plivon/Themes/BuiltInThemeRecipes.h"

#include "Plivon/Themes/ColorMap.h"

namespace Plivon {

namespace {

using Bloom::Colors;
using LED = Color::LED;

// Short names for Color's black and white, used below for mixing, fading and plain ink.
constexpr Color black = Color::black;
constexpr Color white = Color::white;

// Takes hue as an angle (the recipes pass values from 0 to 360) and saturation and brightness as
// fractions. Being constexpr, it lets recipes keep their key colours in constexpr locals. lcdTheme
// calls Color::hsb instead, and its callers pass the angle divided by 360.
constexpr Color hsb(double degrees, double saturation, double brightness)
{
    return Color::hsbDegrees(degrees, saturation, brightness);
}

// Channels are on the 0–255 scale that every call here uses, for example rgb(11, 54, 64) for the
// beach backdrop's first colour.
constexpr Color rgb(int red, int green, int blue)
{
    return Color::rgb255(red, green, blue);
}

// Samples a shared colour map at t, with t between 0 and 1 in every call here. These helpers are
// not constexpr, so map colours go into const locals or straight into initializers, never into
// constexpr locals.
Color grayscale(double t)
{
    return ColorMap::grayscale().colorAt(t);
}

Color inferno(double t)
{
    return ColorMap::inferno().colorAt(t);
}

Color synthwave(double t)
{
    return ColorMap::synthwave().colorAt(t);
}

Color viridis(double t)
{
    return ColorMap::viridis().colorAt(t);
}

// Leaving out diffusion gives an empty ShadowProfile; only deepNavyTheme and shallowWaterTheme
// pass a third profile.
constexpr Bloom::Profile profile(Bloom::ShadowProfile glow, Bloom::ShadowProfile halo,
                                 Bloom::ShadowProfile diffusion = {})
{
    return {glow, halo, diffusion};
}

// The glow profiles several themes share: radius and opacity of the glow, the halo and the diffusion.
constexpr Bloom::Profile g1 = profile({4, 0.21}, {16, 0.81});
// These profiles are shared, so editing one changes every recipe that uses it. g2 serves the
// copper, emergency-light, film-noir, synthwave and thermal recipes.
constexpr Bloom::Profile g2 = profile({8, 1.0}, {16, 1.0});
// g3 serves the electric-blue, marine and default-theme recipes. deepNavyTheme spells out g3 with
// a diffusion of {36, 0.81} added. g1 is the most shared: ten recipes use it.
constexpr Bloom::Profile g3 = profile({6, 0.81}, {18, 0.81});
// An unblurred copy at half opacity, half a point right and down: the ink's shadow on an LCD's back plate.
constexpr Bloom::Profile lcdProfile = profile({0, 0.5, 0.5, 0.5}, {});

// Single-colour theme: one Colors value fills every lit role, and only the error role differs (LED
// yellow). The backdrop's two colours are black and the same LED amber mixed with black.
Theme amberTheme()
{
    const Colors lit(LED::amber);
    return Theme{
        .name = "Amber",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(LED::yellow),
        .offSymbolsOpacity = 0.12,
        .glowProfile = g1,
        .backgroundColors = {black, LED::amber.mixed(black, 0.81)},
        .glassReflection = LED::amber.withOpacity(0.35),
        .accentColor = LED::amber,
    };
}

// Green goes to text, symbols and the navigator's marker and segments; orange goes to slider,
// cursor and accent. The backdrop's two colours are that green at opacity 0 and at 0.06.
Theme amplifierTheme()
{
    constexpr Color green = hsb(148, 0.62, 1);
    constexpr Color orange = hsb(29, 1, 1);
    return Theme{
        .name = "Amplifier",
        .dotMatrixText = Colors(green),
        .symbols = Colors(green),
        .timecode = Colors(green),
        .navigatorSlider = Colors(orange),
        .navigatorCursor = Colors(orange),
        .navigatorMarker = Colors(green),
        .navigatorSegment = Colors(green),
        .navigatorSegmentTitle = Colors(green),
        .error = Colors(hsb(356, 0.84, 1)),
        .offSymbolsOpacity = 0.06,
        .glowProfile = g1,
        .backgroundColors = {green.withOpacity(0), green.withOpacity(0.06)},
        .glassReflection = green.withOpacity(0.25),
        .accentColor = orange,
    };
}

// The only recipe that sets bottomShadow without bottomShadowSize, so its size is Theme's default.
Theme apertureScienceTheme()
{
    constexpr Color yellow = hsb(51, 0.89, 1);
    constexpr Color orange = hsb(39, 0.92, 0.9);
    return Theme{
        .name = "Aperture Science",
        .dotMatrixText = Colors(yellow),
        .symbols = Colors(orange),
        .timecode = Colors(orange),
        .navigatorSlider = Colors(yellow),
        .navigatorCursor = Colors(yellow),
        .navigatorMarker = Colors(yellow),
        .navigatorSegment = Colors(yellow),
        .navigatorSegmentTitle = Colors(yellow),
        .error = Colors(hsb(360, 0.87, 1)),
        .offSymbolsOpacity = 0.08,
        .glowProfile = g1,
        .backgroundColors = {hsb(34, 0.96, 0.14), hsb(34, 0.96, 0.64)},
        .bottomShadow = black.withOpacity(0.15),
        .glassReflection = yellow.withOpacity(0.2),
        .accentColor = yellow,
    };
}

Theme appleIITheme()
{
    const Colors lit(LED::green);
    // The bottom shadow is "the same colour": the top shadow's colour with its opacity.
    const Color shadow = LED::green.mixed(black, 0.81).withOpacity(0.42);
    // Both shadows use one colour but differ in size, 32 on top and 64 at the bottom.
    return Theme{
        .name = "Apple ][",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = lit,
        .offSymbolsOpacity = 0.08,
        .glowProfile = g1,
        .backgroundColors = {black, LED::green.withOpacity(0.13)},
        .topShadow = shadow,
        .topShadowSize = 32,
        .bottomShadow = shadow,
        .bottomShadowSize = 64,
        .glassReflection = LED::green.withOpacity(0.25),
        .accentColor = LED::green,
    };
}

// Among the nine backdrop colours, the first and second each appear twice. Each shadow is an end
// colour of that list mixed half with black: the top one from rgb(11, 54, 64), the bottom one from
// rgb(222, 185, 115). Editing an end colour of the backdrop does not update the shadows; the
// literals must change together.
Theme beachTheme()
{
    constexpr Color foam = rgb(235, 242, 238);
    constexpr Color driftwood = rgb(81, 54, 33);
    const Colors palm(rgb(160, 205, 16), rgb(139, 250, 15));
    return Theme{
        .name = "Beach",
        .dotMatrixText = Colors(foam),
        .symbols = palm,
        .timecode = palm,
        .navigatorSlider = Colors(driftwood),
        .navigatorCursor = Colors(driftwood),
        .navigatorMarker = Colors(rgb(136, 98, 48)),
        .navigatorSegment = Colors(driftwood),
        .navigatorSegmentTitle = Colors(driftwood),
        .error = Colors(foam, white),
        .offSymbolsOpacity = 0.12,
        .glowProfile = profile({4, 0.5}, {8, 0.25}),
        .backgroundColors = {rgb(11, 54, 64), rgb(11, 54, 64), rgb(19, 54, 55), rgb(19, 54, 55), rgb(34, 93, 75),
                             rgb(51, 120, 86), rgb(93, 128, 76), rgb(209, 159, 75), rgb(222, 185, 115)},
        .topShadow = rgb(11, 54, 64).mixed(black, 0.5).withOpacity(0.35),
        .topShadowSize = 24,
        .bottomShadow = rgb(222, 185, 115).mixed(black, 0.5).withOpacity(0.42),
        .bottomShadowSize = 24,
        .glassReflection = foam.withOpacity(0.03),
        .accentColor = rgb(255, 106, 75),
    };
}

// The accent repeats lit's first colour, hsb(182, 0.39, 0.79). The single backdrop colour is that
// hue and saturation at brightness 0.05.
Theme cddaCyanTheme()
{
    const Colors lit(hsb(182, 0.39, 0.79), hsb(160, 0.37, 1));
    return Theme{
        .name = "CDDA Cyan",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(hsb(360, 0.71, 0.9)),
        .offSymbolsOpacity = 0.1,
        .glowProfile = g1,
        .backgroundColors = {hsb(182, 0.39, 0.05)},
        .glassReflection = white.withOpacity(0.2),
        .accentColor = hsb(182, 0.39, 0.79),
    };
}

// lit holds four colours, and the last two are equal; the accent repeats the first. The error
// colour hsb(360, 0.71, 0.9) is also used by cddaCyanTheme and electricBlueTheme.
Theme cddaGreenTheme()
{
    const Colors lit(hsb(163, 0.39, 1), hsb(160, 0.56, 1), hsb(162, 0.74, 0.85), hsb(162, 0.74, 0.85));
    return Theme{
        .name = "CDDA Green",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(hsb(360, 0.71, 0.9)),
        .offSymbolsOpacity = 0.1,
        .glowProfile = g1,
        .backgroundColors = {hsb(160, 0.88, 0.03)},
        .glassReflection = white.withOpacity(0.2),
        .accentColor = hsb(163, 0.39, 1),
    };
}

Theme copperTheme()
{
    constexpr Color verdigris = hsb(155, 0.56, 0.77);
    constexpr Color patina = hsb(158, 0.27, 0.9);
    const Colors marker(verdigris, hsb(161, 0.92, 0.5));
    return Theme{
        .name = "Copper",
        .dotMatrixText = Colors(hsb(10, 0.62, 1)),
        .symbols = Colors(patina, verdigris),
        .timecode = Colors(patina, verdigris),
        .navigatorSlider = Colors(verdigris),
        .navigatorCursor = marker,
        .navigatorMarker = marker,
        .navigatorSegment = Colors(patina),
        .navigatorSegmentTitle = Colors(patina),
        .error = Colors(Color::signalRed),
        .offSymbolsOpacity = 0.06,
        .glowProfile = g2,
        .backgroundColors = {hsb(10, 0.62, 0.14), hsb(10, 0.62, 0.41)},
        .glassReflection = hsb(10, 0.62, 1).withOpacity(0.3),
        .accentColor = verdigris,
    };
}

// The two golds are split: the slider takes only the first, the segments only the second, and
// cursor, marker, symbols and timecode take both. The accent is the second gold, hsb(35, 0.93, 1).
Theme deepNavyTheme()
{
    const Colors gold(hsb(44, 0.93, 1), hsb(35, 0.93, 1));
    return Theme{
        .name = "Deep Navy",
        .dotMatrixText = Colors(hsb(214, 0.38, 1), hsb(215, 0.75, 1)),
        .symbols = gold,
        .timecode = gold,
        .navigatorSlider = Colors(hsb(44, 0.93, 1)),
        .navigatorCursor = gold,
        .navigatorMarker = gold,
        .navigatorSegment = Colors(hsb(35, 0.93, 1)),
        .navigatorSegmentTitle = Colors(hsb(35, 0.93, 1)),
        .error = Colors(Color::signalRed),
        .offSymbolsOpacity = 0.06,
        .glowProfile = profile({6, 0.81}, {18, 0.81}, {36, 0.81}),
        .backgroundColors = {hsb(231, 1, 0.2), black.mixed(hsb(231, 1, 0.13), 0.5)},
        .glassReflection = rgb(16, 151, 197).withOpacity(0.35),
        .accentColor = hsb(35, 0.93, 1),
    };
}

// The only recipe whose key colour comes from Color::Base, taken at that base's regularBrightness.
// Every lit role, the reflection and the accent follow it.
Theme electricBlueTheme()
{
    constexpr Color blue = Color::Base::electricBlue.color(Color::Base::electricBlue.regularBrightness);
    const Colors lit(blue);
    return Theme{
        .name = "Electric Blue",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(hsb(360, 0.71, 0.9)),
        .offSymbolsOpacity = 0.08,
        .glowProfile = g3,
        .backgroundColors = {black, hsb(240, 1, 0.14)},
        .glassReflection = blue.withOpacity(0.2),
        .accentColor = blue,
    };
}

// Even the error role uses the lit red, so errors show in the same colour as everything else. The
// backdrop's second colour, the bottom shadow and the reflection are all derived from that red.
Theme emergencyLightTheme()
{
    constexpr Color red = hsb(360, 1, 0.91);
    const Colors lit(red);
    return Theme{
        .name = "Emergency Light",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = lit,
        .offSymbolsOpacity = 0.16,
        .glowProfile = g2,
        .backgroundColors = {black, red.mixed(black, 0.8)},
        .bottomShadow = red.withOpacity(0.15),
        .bottomShadowSize = 64,
        .glassReflection = red.withOpacity(0.25),
        .accentColor = red,
    };
}

// The backdrop is eleven grayscale samples: eight near black (0 to 0.07 in steps of 0.01), then
// 0.1, 0.2 and 0.35. The Theme name below differs in letter case from BuiltInTheme's display name.
// fromStoredValue matches only the display name, so editing this string does not change which
// stored setting selects the theme.
Theme filmNoirTheme()
{
    const Colors lit(white);
    return Theme{
        .name = "Film Noir",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(rgb(211, 55, 85)),
        .offSymbolsOpacity = 0.075,
        .glowProfile = g2,
        .backgroundColors = {grayscale(0), grayscale(0.01), grayscale(0.02), grayscale(0.03), grayscale(0.04),
                             grayscale(0.05), grayscale(0.06), grayscale(0.07), grayscale(0.1), grayscale(0.2),
                             grayscale(0.35)},
        .topShadow = black.withOpacity(0.35),
        .topShadowSize = 12,
        .bottomShadow = black.withOpacity(0.35),
        .bottomShadowSize = 12,
        .glassReflection = grayscale(0.95).withOpacity(0.2),
        .accentColor = white,
    };
}

// Dark ink at grayscale 0.21 on a single light backdrop at 0.81. The glow is a shadow of radius 2
// at opacity 0.21, offset half a point right and down like lcdProfile but blurred, and the halo is
// empty.
Theme firmwareTheme()
{
    const Colors lit(grayscale(0.21));
    return Theme{
        .name = "Firmware",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = lit,
        .offSymbolsOpacity = 0,
        .glowProfile = profile({2, 0.21, 0.5, 0.5}, {}),
        .backgroundColors = {grayscale(0.81)},
        .topShadow = black.withOpacity(0.21),
        .topShadowSize = 16,
        .bottomShadow = black.withOpacity(0.21),
        .bottomShadowSize = 16,
        .glassReflection = grayscale(0.95).withOpacity(0.42),
        .accentColor = white,
    };
}

// Cyan everywhere except the red navigator slider and the LED-yellow error. As in filmNoirTheme,
// the Theme name differs in letter case from the display name that settings store.
Theme flynnTheme()
{
    constexpr Color cyan = hsb(180, 0.91, 1);
    const Colors lit(cyan);
    return Theme{
        .name = "Flynn (From PCalc)",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = Colors(hsb(360, 0.96, 1)),
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(LED::yellow),
        .offSymbolsOpacity = 0.06,
        .glowProfile = profile({4, 0.41}, {12, 0.81}),
        .backgroundColors = {cyan.withOpacity(0), cyan.withOpacity(0.06)},
        .glassReflection = cyan.withOpacity(0.3),
        .accentColor = cyan,
    };
}

// Each group of roles gets its own colour. Green goes to text; yellow to symbols, cursor and
// segments; red to timecode and accent; cyan to slider and marker. The Theme name here is longer
// than BuiltInTheme's display name, and only the display name is matched against stored settings.
Theme gadgetTheme()
{
    constexpr Color yellow = rgb(232, 236, 65);
    constexpr Color cyan = rgb(66, 234, 230);
    return Theme{
        .name = "1980's Gadget",
        .dotMatrixText = Colors(rgb(39, 231, 91)),
        .symbols = Colors(yellow),
        .timecode = Colors(rgb(236, 16, 26)),
        .navigatorSlider = Colors(cyan),
        .navigatorCursor = Colors(yellow),
        .navigatorMarker = Colors(cyan),
        .navigatorSegment = Colors(yellow),
        .navigatorSegmentTitle = Colors(yellow),
        .error = Colors(LED::yellow),
        .offSymbolsOpacity = 0.07,
        .glowProfile = g1,
        .backgroundColors = {black, rgb(6, 22, 6)},
        .glassReflection = rgb(39, 231, 91).withOpacity(0.05),
        .accentColor = rgb(236, 16, 26),
    };
}

// Teal goes to text, symbols and segments; coral goes to slider, cursor and accent. The error uses
// Color::Platform::red, which makes this the only recipe that takes a platform colour.
Theme ggTheme()
{
    constexpr Color teal = rgb(0, 181, 181);
    constexpr Color coral = rgb(255, 96, 61);
    return Theme{
        .name = "GG",
        .dotMatrixText = Colors(teal),
        .symbols = Colors(teal),
        .timecode = Colors(teal),
        .navigatorSlider = Colors(coral),
        .navigatorCursor = Colors(coral),
        .navigatorMarker = Colors(teal),
        .navigatorSegment = Colors(teal),
        .navigatorSegmentTitle = Colors(teal),
        .error = Colors(Color::Platform::red),
        .offSymbolsOpacity = 0.06,
        .glowProfile = g1,
        .backgroundColors = {rgb(8, 13, 13), rgb(24, 41, 41)},
        .glassReflection = teal.mixed(white, 0.5).withOpacity(0.35),
        .accentColor = coral,
    };
}

// The default theme: BuiltInTheme::fallback names this case, and builtInThemeRecipe also returns
// it for a value outside the enumeration. Its accent is lit's first colour, and its glass
// reflection equals deepNavyTheme's.
Theme lumonTheme()
{
    const Colors lit(rgb(157, 243, 255), rgb(58, 247, 255));
    return Theme{
        .name = "Zovoz Idarovev Ozu",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(Color::signalRed),
        .offSymbolsOpacity = 0.06,
        .glowProfile = g3,
        .backgroundColors = {rgb(0, 31, 52), black.mixed(rgb(0, 16, 33), 0.5)},
        .glassReflection = rgb(16, 151, 197).withOpacity(0.35),
        .accentColor = rgb(157, 243, 255),
    };
}

// Blue goes to the text roles; red goes to the whole navigator and the accent. The backdrop's
// first colour is the second, rgb(13, 23, 43), mixed with black, so both literals must be edited
// together.
Theme marineTheme()
{
    const Colors blue(rgb(124, 165, 237), rgb(72, 130, 230));
    const Colors red(rgb(225, 31, 38), rgb(231, 75, 80));
    return Theme{
        .name = "Marine",
        .dotMatrixText = blue,
        .symbols = blue,
        .timecode = blue,
        .navigatorSlider = red,
        .navigatorCursor = red,
        .navigatorMarker = red,
        .navigatorSegment = red,
        .navigatorSegmentTitle = red,
        .error = Colors(Color::signalRed),
        .offSymbolsOpacity = 0.12,
        .glowProfile = g3,
        .backgroundColors = {rgb(13, 23, 43).mixed(black, 0.75), rgb(13, 23, 43)},
        .glassReflection = rgb(124, 165, 237).withOpacity(0.25),
        .accentColor = rgb(225, 31, 38),
    };
}

// LED green goes to text, symbols and timecode; yellow goes to the navigator and accent. The
// shared shadow starts from the backdrop's second colour, rgb(28, 36, 28), mixed half with black.
Theme pipBoyTheme()
{
    const Colors yellow(rgb(255, 222, 0));
    // The bottom shadow is "the same colour": the top shadow's colour with its opacity.
    const Color shadow = rgb(28, 36, 28).mixed(black, 0.5).withOpacity(0.42);
    return Theme{
        .name = "Pip-Boy",
        .dotMatrixText = Colors(LED::green),
        .symbols = Colors(LED::green),
        .timecode = Colors(LED::green),
        .navigatorSlider = yellow,
        .navigatorCursor = yellow,
        .navigatorMarker = yellow,
        .navigatorSegment = yellow,
        .navigatorSegmentTitle = yellow,
        .error = Colors(rgb(255, 0, 71)),
        .offSymbolsOpacity = 0.06,
        .glowProfile = g1,
        .backgroundColors = {rgb(19, 24, 19), rgb(28, 36, 28)},
        .topShadow = shadow,
        .topShadowSize = 32,
        .bottomShadow = shadow,
        .bottomShadowSize = 64,
        .glassReflection = LED::green.withOpacity(0.25),
        .accentColor = rgb(255, 222, 0),
    };
}

// The only recipe that turns dotMatrixEffect off and sets a non-zero overallBlur (0.5); lcdTheme
// also sets both, to true and 0. Its backdrop is black alone, and offSymbolsOpacity is 0, as in
// firmwareTheme.
Theme radiumDialTheme()
{
    constexpr Color radium = hsb(141, 0.89, 1);
    const Colors lit(radium);
    return Theme{
        .name = "Radium Dial",
        .dotMatrixEffect = false,
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = lit,
        .offSymbolsOpacity = 0,
        .glowProfile = profile({2, 0.41}, {16, 0.41}),
        .backgroundColors = {black},
        .glassReflection = white.withOpacity(0.15),
        .overallBlur = 0.5,
        .accentColor = radium,
    };
}

// Water colours go to the text roles and the error; sand goes to the navigator. The three-layer
// glow lowers opacity through 0.75, 0.5 and 0.25 as the radius doubles from 4 to 8 to 16. The
// shadows are fixed literals, not derived from the three backdrop colours.
Theme shallowWaterTheme()
{
    const Colors water(rgb(181, 242, 245), white);
    const Colors sand(rgb(255, 247, 142));
    return Theme{
        .name = "Shallow Water",
        .dotMatrixText = water,
        .symbols = water,
        .timecode = water,
        .navigatorSlider = sand,
        .navigatorCursor = sand,
        .navigatorMarker = sand,
        .navigatorSegment = sand,
        .navigatorSegmentTitle = sand,
        .error = water,
        .offSymbolsOpacity = 0.12,
        .glowProfile = profile({4, 0.75}, {8, 0.5}, {16, 0.25}),
        .backgroundColors = {rgb(0, 177, 207), rgb(2, 108, 137), rgb(51, 34, 83)},
        .topShadow = rgb(114, 201, 184).withOpacity(0.35),
        .topShadowSize = 24,
        .bottomShadow = rgb(35, 23, 57).withOpacity(0.42),
        .bottomShadowSize = 24,
        .glassReflection = rgb(181, 242, 245).withOpacity(0.25),
        .accentColor = rgb(5, 216, 255),
    };
}

// Every colour except the shadows is a sample of the synthwave map. It uses 1 for the text, 0 for
// the navigator, and 0.909 for the first pink, the reflection and the accent. The two backdrop
// colours are 0.545 and then 0.455.
Theme synthwaveTheme()
{
    const Colors pink(synthwave(0.909), synthwave(0.818));
    const Colors sun(synthwave(0));
    return Theme{
        .name = "Synthwave",
        .dotMatrixText = Colors(synthwave(1)),
        .symbols = pink,
        .timecode = pink,
        .navigatorSlider = sun,
        .navigatorCursor = sun,
        .navigatorMarker = sun,
        .navigatorSegment = sun,
        .navigatorSegmentTitle = sun,
        .error = Colors(synthwave(0.182)),
        .offSymbolsOpacity = 0.06,
        .glowProfile = g2,
        .backgroundColors = {synthwave(0.545), synthwave(0.455)},
        .topShadow = black.withOpacity(0.35),
        .topShadowSize = 12,
        .bottomShadow = black.withOpacity(0.35),
        .bottomShadowSize = 12,
        .glassReflection = synthwave(0.909).withOpacity(0.35),
        .accentColor = synthwave(0.909),
    };
}

// Every colour except the error comes from the inferno map. The backdrop's nine samples fall from
// 0.3 to 0.1 in steps of 0.025. The top shadow is the map's start at opacity 0.4, and the bottom
// shadow is inferno(0.1), the backdrop's last sample, left at its own opacity.
Theme thermalTheme()
{
    const Colors hot(inferno(0.85), inferno(0.75));
    const Colors warm(inferno(0.7));
    const Colors hottest(inferno(0.95));
    return Theme{
        .name = "Thermal",
        .dotMatrixText = Colors(inferno(0.95), inferno(0.87)),
        .symbols = hot,
        .timecode = hot,
        .navigatorSlider = warm,
        .navigatorCursor = warm,
        .navigatorMarker = hottest,
        .navigatorSegment = hottest,
        .navigatorSegmentTitle = hottest,
        .error = Colors(rgb(211, 55, 85)),
        .offSymbolsOpacity = 0.075,
        .glowProfile = g2,
        .backgroundColors = {inferno(0.3), inferno(0.275), inferno(0.25), inferno(0.225), inferno(0.2),
                             inferno(0.175), inferno(0.15), inferno(0.125), inferno(0.1)},
        .topShadow = inferno(0).withOpacity(0.4),
        .topShadowSize = 8,
        .bottomShadow = inferno(0.1),
        .bottomShadowSize = 8,
        .glassReflection = inferno(0.85).withOpacity(0.15),
        .accentColor = inferno(0.85),
    };
}

// Tape blue-gray goes to text and segments; signalRed goes to cursor, error and accent. A separate
// red, hsb(354, 0.77, 0.77), goes to the slider. The backdrop's two colours share hue and
// saturation (234°, 0.3) at brightness 0.14 and then 0.07.
Theme vhsTheme()
{
    constexpr Color tape = hsb(215, 0.31, 0.77);
    return Theme{
        .name = "VHS",
        .dotMatrixText = Colors(tape),
        .symbols = Colors(tape),
        .timecode = Colors(tape),
        .navigatorSlider = Colors(hsb(354, 0.77, 0.77)),
        .navigatorCursor = Colors(Color::signalRed),
        .navigatorMarker = Colors(tape),
        .navigatorSegment = Colors(tape),
        .navigatorSegmentTitle = Colors(tape),
        .error = Colors(Color::signalRed),
        .offSymbolsOpacity = 0.06,
        .glowProfile = profile({6, 0.21}, {16, 0.61}),
        .backgroundColors = {hsb(234, 0.3, 0.14), hsb(234, 0.3, 0.07)},
        .glassReflection = tape.withOpacity(0.35),
        .accentColor = Color::signalRed,
    };
}

// The backdrop is built at run time rather than listed, then moved into the Theme.
Theme viridisTheme()
{
    std::vector<Color> background;
    // k runs 0, 4, and so on up to 80, so the backdrop holds 21 samples of the map from 0.00 to
    // 0.80. That stays below the accent viridis(0.81) and the text colour viridis(1).
    for (int k = 0; k < 84; k += 4) {
        background.push_back(viridis(k / 100.0));
    }
    const Colors dark(viridis(0.05));
    return Theme{
        .name = "Viridis",
        .dotMatrixText = Colors(viridis(1)),
        .symbols = Colors(viridis(1)),
        .timecode = Colors(viridis(1)),
        .navigatorSlider = Colors(viridis(0.15)),
        .navigatorCursor = dark,
        .navigatorMarker = dark,
        .navigatorSegment = dark,
        .navigatorSegmentTitle = dark,
        .error = Colors(rgb(211, 55, 85)),
        .offSymbolsOpacity = 0.075,
        .glowProfile = profile({6, 0.6}, {16, 0.3}),
        .backgroundColors = std::move(background),
        .topShadow = black.withOpacity(0.35),
        .topShadowSize = 12,
        .bottomShadow = black.withOpacity(0.35),
        .bottomShadowSize = 24,
        .glassReflection = white.withOpacity(0.15),
        .accentColor = viridis(0.81),
    };
}

// text pairs the blue mixed half with white with the plain blue, and the marker reuses it. Red
// fills symbols, timecode, slider, cursor and the reflection, while errors and accent are blue.
// Both glow layers (radius 3 and 16) use opacity 1.
Theme warGamesTheme()
{
    constexpr Color blue = rgb(38, 156, 255);
    constexpr Color red = rgb(255, 14, 14);
    const Colors text(blue.mixed(white, 0.5), blue);
    return Theme{
        .name = "WarGames",
        .dotMatrixText = text,
        .symbols = Colors(red),
        .timecode = Colors(red),
        .navigatorSlider = Colors(red),
        .navigatorCursor = Colors(red),
        .navigatorMarker = text,
        .navigatorSegment = Colors(blue),
        .navigatorSegmentTitle = Colors(blue),
        .error = Colors(blue),
        .offSymbolsOpacity = 0.16,
        .glowProfile = profile({3, 1}, {16, 1}),
        .backgroundColors = {black, rgb(0, 28, 62)},
        .glassReflection = red.withOpacity(0.25),
        .accentColor = blue,
    };
}

// Built like amberTheme, but with an RGB amber instead of the LED one, and a fixed dark backdrop
// colour rgb(29, 10, 7) instead of amber mixed with black.
Theme warmAmberTheme()
{
    constexpr Color amber = rgb(213, 103, 0);
    const Colors lit(amber);
    return Theme{
        .name = "Warm Amber",
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = Colors(LED::yellow),
        .offSymbolsOpacity = 0.12,
        .glowProfile = g1,
        .backgroundColors = {black, rgb(29, 10, 7)},
        .glassReflection = amber.withOpacity(0.35),
        .accentColor = amber,
    };
}

// Green goes to text and accent; a two-colour slider value is shared with the cursor; white goes
// to marker and segments. Both shadows come from the backdrop's second colour, rgb(21, 22, 32),
// mixed with black, at opacity 0.25 on top and 0.5 at the bottom.
Theme winampTheme()
{
    constexpr Color green = rgb(0, 255, 49);
    const Colors slider(rgb(218, 202, 156), rgb(176, 153, 94));
    const Color shadow = rgb(21, 22, 32).mixed(black, 0.8);
    return Theme{
        .name = "Winamp",
        .dotMatrixText = Colors(green),
        .symbols = Colors(green),
        .timecode = Colors(green),
        .navigatorSlider = slider,
        .navigatorCursor = slider,
        .navigatorMarker = Colors(white),
        .navigatorSegment = Colors(white),
        .navigatorSegmentTitle = Colors(white),
        .error = Colors(hsb(360, 1, 0.91)),
        .offSymbolsOpacity = 0.04,
        .glowProfile = profile({2, 0.31}, {4, 0.31}),
        .backgroundColors = {rgb(58, 57, 90), rgb(21, 22, 32)},
        .topShadow = shadow.withOpacity(0.25),
        .topShadowSize = 8,
        .bottomShadow = shadow.withOpacity(0.5),
        .bottomShadowSize = 8,
        .glassReflection = white.withOpacity(0.1),
        .accentColor = green,
    };
}

} // namespace

// Builds one LCD-style theme from a hue and saturation, with hue as a fraction of a turn (callers
// pass degrees divided by 360). The ink is that hue at brightness 0.14 and fills every role,
// errors included. Both shadows are the ink at opacity 0.35. It sets dotMatrixEffect,
// navigatorProgressBarOpacity and overallBlur, which no other recipe here sets this way. It sits
// outside the unnamed namespace, so other translation units can link to it.
Theme lcdTheme(std::string name, Color accent, double hue, double saturation)
{
    // For the Newton case, hue 70/360 ≈ 0.194 and saturation 0.38 give the ink at brightness 0.14
    // and backdrop colours at 0.77, 0.64 and 0.5, all with that hue and saturation.
    const Color ink = Color::hsb(hue, saturation, 0.14);
    const Colors lit(ink);
    return Theme{
        .name = std::move(name),
        .dotMatrixEffect = true,
        .dotMatrixText = lit,
        .symbols = lit,
        .timecode = lit,
        .navigatorSlider = lit,
        .navigatorProgressBarOpacity = 0.42,
        .navigatorCursor = lit,
        .navigatorMarker = lit,
        .navigatorSegment = lit,
        .navigatorSegmentTitle = lit,
        .error = lit,
        .offSymbolsOpacity = 0.12,
        .glowProfile = lcdProfile,
        .backgroundColors = {Color::hsb(hue, saturation, 0.77), Color::hsb(hue, saturation, 0.64),
                             Color::hsb(hue, saturation, 0.5)},
        .topShadow = ink.withOpacity(0.35),
        .topShadowSize = 4,
        .bottomShadow = ink.withOpacity(0.35),
        .bottomShadowSize = 4,
        .glassReflection = white.withOpacity(0.15),
        .overallBlur = 0,
        .accentColor = accent,
    };
}

// One case per enumerator and no default label, so a warning for unhandled enumerators such as
// -Wswitch points here when a theme is added. A new case also needs its name pair in
// BuiltInTheme.cpp's table, which a static_assert checks there, and its place in allCases.
Theme builtInThemeRecipe(BuiltInTheme theme)
{
    switch (theme) {
    case BuiltInTheme::amber:
        return amberTheme();
    case BuiltInTheme::amplifier:
        return amplifierTheme();
    case BuiltInTheme::apertureScience:
        return apertureScienceTheme();
    case BuiltInTheme::appleII:
        return appleIITheme();
    case BuiltInTheme::beach:
        return beachTheme();
    case BuiltInTheme::cddaCyan:
        return cddaCyanTheme();
    case BuiltInTheme::cddaGreen:
        return cddaGreenTheme();
    case BuiltInTheme::copper:
        return copperTheme();
    case BuiltInTheme::deepNavy:
        return deepNavyTheme();
    case BuiltInTheme::electricBlue:
        return electricBlueTheme();
    case BuiltInTheme::emergencyLight:
        return emergencyLightTheme();
    case BuiltInTheme::filmNoir:
        return filmNoirTheme();
    case BuiltInTheme::firmware:
        return firmwareTheme();
    case BuiltInTheme::flynn:
        return flynnTheme();
    case BuiltInTheme::gadget:
        return gadgetTheme();
    case BuiltInTheme::gg:
        return ggTheme();
    case BuiltInTheme::lcd:
        // The only LCD case whose accent does not share its hue: it uses signalRed. Saturation
        // 0.04 at 67/360 makes its ink and backdrop nearly gray.
        return lcdTheme("Classic LCD", Color::signalRed, 67.0 / 360, 0.04);
    case BuiltInTheme::lcdNewton:
        // The other LCD cases pass an accent of the same hue and saturation at full brightness.
        // The angle goes to hsb in degrees and to lcdTheme divided by 360, here as hsb(70, 0.38,
        // 1) and 70.0 / 360 with 0.38.
        return lcdTheme("Newton LCD", hsb(70, 0.38, 1), 70.0 / 360, 0.38);
    case BuiltInTheme::lcdBlue:
        return lcdTheme("Blue Backlit LCD", hsb(210, 0.72, 1), 210.0 / 360, 0.72);
    case BuiltInTheme::lcdCyan:
        return lcdTheme("Cyan Backlit LCD", hsb(184, 1, 1), 184.0 / 360, 1.0);
    case BuiltInTheme::lcdGreen:
        return lcdTheme("Green Backlit LCD", hsb(120, 0.69, 1), 120.0 / 360, 0.69);
    case BuiltInTheme::lcdOrange:
        return lcdTheme("Orange Backlit LCD", hsb(36, 0.81, 1), 36.0 / 360, 0.81);
    case BuiltInTheme::lcdRed:
        return lcdTheme("Red Backlit LCD", hsb(0, 0.62, 1), 0.0 / 360, 0.62);
    case BuiltInTheme::lumon:
        return lumonTheme();
    case BuiltInTheme::marine:
        return marineTheme();
    case BuiltInTheme::pipBoy:
        return pipBoyTheme();
    case BuiltInTheme::radiumDial:
        return radiumDialTheme();
    case BuiltInTheme::shallowWater:
        return shallowWaterTheme();
    case BuiltInTheme::synthwave:
        return synthwaveTheme();
    case BuiltInTheme::thermal:
        return thermalTheme();
    case BuiltInTheme::vhs:
        return vhsTheme();
    case BuiltInTheme::viridis:
        return viridisTheme();
    case BuiltInTheme::warGames:
        return warGamesTheme();
    case BuiltInTheme::warmAmber:
        return warmAmberTheme();
    case BuiltInTheme::winamp:
        return winampTheme();
    }
    // Reached only for a value outside the enumeration, such as
    // static_cast<BuiltInTheme::Value>(99). It calls lumonTheme directly, so it would not follow
    // BuiltInTheme::fallback if that constant named another case.
    return lumonTheme();
}

} // namespace Plivon
