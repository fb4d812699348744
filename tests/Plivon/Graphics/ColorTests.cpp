// Colours: construction from HSB and packed values, OKLab mixing, luminance and the named colours.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unordered_set>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/Gradients.h"

namespace {

using Plivon::Color;

// Components on the 0...255 scale, for comparing with values given that way.
void expectRGB255(const Color& color, double red, double green, double blue, double tolerance)
{
    // Colour components are held on 0...1, so they are scaled by 255 here and each tolerance is in
    // 0...255 units; the description labels any failure.
    EXPECT_NEAR(color.red * 255, red, tolerance) << color.description();
    EXPECT_NEAR(color.green * 255, green, tolerance) << color.description();
    EXPECT_NEAR(color.blue * 255, blue, tolerance) << color.description();
}

TEST(Color, HueSaturationBrightness)
{
    struct Case {
        double degrees, saturation, brightness;
        double red, green, blue;
    };
    // Hue is given in degrees and wraps every 360, so -120 lands on 240 (blue). Worked case {30,
    // 0.5, 0.8}: the largest component is 0.8·255 = 204, the smallest 0.8·(1−0.5)·255 = 102, and
    // at 30° green lies halfway between them at 153.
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
        const Color color = Color::hsbDegrees(c.degrees, c.saturation, c.brightness);
        expectRGB255(color, c.red, c.green, c.blue, 1e-9);
        EXPECT_EQ(color.alpha, 1);
    }
    // hsb takes the hue as a fraction of a turn, so a full turn of 1.0 wraps back to red, like
    // hsbDegrees(360, …).
    EXPECT_EQ(Color::hsb(1.0, 1, 0.91), Color(0.91, 0, 0));
    // A NaN hue gives red, the colour of hue 0.
    EXPECT_EQ(Color::hsb(std::nan(""), 1, 1), Color(1, 0, 0));
    // A hue just short of a full turn still has red at its full value, between magenta and red.
    EXPECT_EQ(Color::hsb(std::nextafter(1.0, 0.0), 1, 1).red, 1);
}

TEST(Color, PackedValues)
{
    // The value is read as 0xRRGGBB: 0xFF7AF3 gives 255, 122, 243.
    EXPECT_EQ(Color::packed(0xFF7AF3), Color::rgb255(255, 122, 243));
    EXPECT_EQ(Color::packed(0xF7C80C), Color(247 / 255.0, 200 / 255.0, 12 / 255.0));
    EXPECT_EQ(Color::packed(0), Color::black);
    EXPECT_EQ(Color::packed(0xFFFFFF), Color::white);
    // Any value wider than 24 bits gives white, even 0x1000000, whose low 24 bits are all zero.
    for (uint32_t value : {0x1000000u, 0x1234567u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Color::packed(value), Color::white) << value;
    }
}

TEST(Color, OpacityMultipliesAndHashTreatsZeroSignsAlike)
{
    // withOpacity multiplies the existing alpha, so 0.5 on secondaryLabel giving 0.275 means that
    // colour's own alpha is 0.55.
    EXPECT_EQ(Color::LED::amber.withOpacity(0.35).alpha, 0.35);
    EXPECT_EQ(Color::Platform::secondaryLabel.withOpacity(0.5).alpha, 0.275);
    const Color positive(0, 0.5, 0.5);
    const Color negative(-0.0, 0.5, 0.5);
    // Equality and hashing must agree on −0.0 and 0, or a colour could sit twice in a hash set.
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<Color>()(positive), std::hash<Color>()(negative));
    // Duplicate colours collapse in an unordered_set.
    std::unordered_set<Color> set{Color::LED::red, Color::LED::red, Color::LED::green};
    EXPECT_EQ(set.size(), 2u);
}

// Reference values of the OKLab mix (sRGB 0...255); an sRGB or linear-light mix would give very different ones.
TEST(Color, PerceptualMixIsOKLab)
{
    // A plain sRGB midpoint of white and black would be 127.5 on every component; the OKLab mix
    // gives 99.1.
    expectRGB255(Color::white.mixed(Color::black, 0.5), 99.1, 99.1, 99.1, 0.05);
    expectRGB255(Color::LED::amber.mixed(Color::black, 0.81), 19.7, 9.1, 0, 0.05);
    expectRGB255(Color::rgb255(0, 181, 181).mixed(Color::white, 0.5), 160.0, 218.6, 217.6, 0.05);

    // The ends of the mix are the two colours.
    expectRGB255(Color::LED::blue.mixed(Color::LED::red, 0), 63, 169, 245, 1e-6);
    // At fraction 1 the mix is exactly the other colour.
    expectRGB255(Color::LED::blue.mixed(Color::LED::red, 1), 255, 26, 26, 1e-6);
    // Opacity is mixed linearly.
    EXPECT_DOUBLE_EQ(Color::white.withOpacity(0.2).mixed(Color::black, 0.5).alpha, 0.6);
}

TEST(Color, LuminanceAndContrastingColor)
{
    // The luminance weights are summed in floating point, so white comes out only within 1e-15 of
    // 1.
    EXPECT_NEAR(Color::white.luminance(), 1.0, 1e-15);
    EXPECT_EQ(Color::black.luminance(), 0);
    const Color grey(0.5, 0.5, 0.5);
    // The 0.5 threshold: luminance 0.5 still picks white, and 0.51 picks black, so black needs
    // luminance strictly above 0.5.
    EXPECT_EQ(grey.luminance(), 0.5);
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
    // signalRed is defined with hsb's fractional hue, 354/360 of a turn.
    EXPECT_EQ(Color::signalRed, Color::hsb(354.0 / 360.0, 0.77, 0.9));
    EXPECT_EQ(Color::Link::hovered, Color::signalRed);
    EXPECT_EQ(Color::Link::normal, Color::rgb255(10, 132, 255));
    EXPECT_EQ(Color::controlGray, Color::rgb255(142, 142, 147));
    EXPECT_EQ(Color::LED::green, Color(0.2, 1.0, 0.2));
    // The base palette at its regular brightness is the same colour as the HSB case at 210°, 0.73,
    // 1 above.
    EXPECT_EQ(Color::Base::electricBlue.color(Color::Base::electricBlue.regularBrightness),
              Color::hsbDegrees(210, 0.73, 1));

    using PlivonKit::SeverityLevel;
    EXPECT_EQ(Plivon::color(SeverityLevel::alert), Color::hsb(0, 0.71, 0.9)); // hue 1.0 is red
    EXPECT_EQ(Plivon::color(SeverityLevel::emergency), Color::hsbDegrees(354, 0.77, 0.5));
    EXPECT_EQ(Plivon::color(SeverityLevel::debug), Color::hsbDegrees(218, 0.69, 0.9));
    // Raw values 0 through 7 each map to a severity level, and the eight levels must get eight
    // distinct colours.
    std::unordered_set<Color> severities;
    for (int raw = 0; raw <= 7; ++raw) {
        severities.insert(Plivon::color(*PlivonKit::severityLevelFromRawValue(raw)));
    }
    EXPECT_EQ(severities.size(), 8u);

    // The even-row gradient is two tints of white, fading from 0.08 to 0.025 opacity.
    const Plivon::Gradient& evenRow = Plivon::Gradients::evenRow();
    ASSERT_EQ(evenRow.colors.size(), 2u);
    EXPECT_EQ(evenRow.colors[0], Color(1, 1, 1, 0.08));
    EXPECT_EQ(evenRow.colors[1], Color(1, 1, 1, 0.025));
}

} // namespace
