#pragma once
// The application's colour: gamma-encoded sRGB components as doubles plus an opacity. Components are kept as given,
// also outside 0...1 (colour-map data is stored unclamped); they are clamped only when a QColor is made for painting.
// QColor keeps 16 bits a channel, so theme values are computed and compared as Color and converted at paint time.
//
// Named constants (LED, link, platform and signal colours) are constexpr values defined below the type.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "PlivonKit/ValueTypes/LogStatus.h"

class QColor;

namespace Plivon {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    constexpr Color() = default;
    /// Gamma-encoded sRGB components (0...1 for in-gamut colours) and an opacity.
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : red(red), green(green), blue(blue), alpha(alpha)
    {
    }

    /// sRGB(r, g, b): components r/255, g/255, b/255, opaque.
    static constexpr Color rgb255(int red, int green, int blue)
    {
        return Color(red / 255.0, green / 255.0, blue / 255.0);
    }

    /// A packed 0xRRGGBB value, opaque; 0x1000000 and above is white.
    static constexpr Color packed(uint32_t rgb)
    {
        if (rgb >= 0x1000000u) {
            return Color(1, 1, 1);
        }
        return rgb255(static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff),
                      static_cast<int>(rgb & 0xff));
    }

    /// Hue, saturation and brightness, each 0...1. The hue wraps (1.0 is red again); a hue that is not finite is red.
    static constexpr Color hsb(double hue, double saturation, double brightness, double alpha = 1)
    {
        double h = 0;
        if (hue > -1e15 && hue < 1e15) {
            const double whole = static_cast<double>(static_cast<long long>(hue));
            h = hue - (whole > hue ? whole - 1 : whole);
        }
        h *= 6;
        int sector = static_cast<int>(h);
        const double f = h - sector;
        if (sector >= 6) {
            sector = 0;
        }
        const double v = brightness;
        const double p = brightness * (1 - saturation);
        const double q = brightness * (1 - saturation * f);
        const double t = brightness * (1 - saturation * (1 - f));
        switch (sector) {
        case 0:
            return Color(v, t, p, alpha);
        case 1:
            return Color(q, v, p, alpha);
        case 2:
            return Color(p, v, t, alpha);
        case 3:
            return Color(p, q, v, alpha);
        case 4:
            return Color(t, p, v, alpha);
        default:
            return Color(v, p, q, alpha);
        }
    }

    /// HSB with the hue in degrees (360° is red).
    static constexpr Color hsbDegrees(double degrees, double saturation, double brightness, double alpha = 1)
    {
        return hsb(degrees / 360.0, saturation, brightness, alpha);
    }

    /// "X at o": the same colour with its opacity multiplied by `opacity`.
    constexpr Color withOpacity(double opacity) const { return Color(red, green, blue, alpha * opacity); }

    /// The perceptual mix of this colour with the fraction `fraction` of `other` (0: this colour, 1: `other`),
    /// interpolated in OKLab; the opacity is interpolated linearly.
    Color mixed(const Color& other, double fraction) const;

    /// Relative luminance, taken straight on the gamma-encoded components:
    /// 0.2126 r + 0.7152 g + 0.0722 b (no linearisation, opacity ignored).
    constexpr double luminance() const { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }

    /// Black on a colour whose luminance is above 0.5, otherwise white.
    constexpr Color contrastingColor() const { return luminance() > 0.5 ? Color(0, 0, 0) : Color(1, 1, 1); }

    /// The colour for painting: components and opacity clamped to 0...1.
    QColor toQColor() const;

    /// "#rrggbb" or "#rrggbbaa" of the rounded, clamped components, for logs and test messages.
    std::string description() const;

    constexpr bool operator==(const Color&) const = default;

    struct Base;
    struct LED;
    struct Link;
    struct Platform;

    static const Color black;
    static const Color white;
    static const Color clear;
    /// HSB(354°, 0.77, 0.9): error colour of several themes and the hover colour of links.
    static const Color signalRed;
    /// The platform's standard grey: the ruler slider, the bars of the player window, the Appearance pane.
    static const Color controlGray;
};

inline constexpr Color Color::black{0, 0, 0};
inline constexpr Color Color::white{1, 1, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::signalRed = Color::hsbDegrees(354, 0.77, 0.9);

/// A hue and saturation with the brightness a theme normally uses, made into a colour at any brightness.
struct Color::Base {
    double hue = 0;
    double saturation = 0;
    double regularBrightness = 1;

    /// The opaque HSB colour of this hue and saturation at `brightness`.
    constexpr Color color(double brightness) const { return Color::hsb(hue, saturation, brightness); }
    constexpr bool operator==(const Base&) const = default;

    /// The colour of the "Electric Blue" theme: hue 210°, saturation 0.73, regular brightness 1.
    static const Base electricBlue;
};

inline constexpr Color::Base Color::Base::electricBlue{210.0 / 360.0, 0.73, 1.0};

/// The LED colours of the meters, tables and verification panel.
struct Color::LED {
    static constexpr Color red = Color::rgb255(255, 26, 26);
    static constexpr Color orange = Color::rgb255(255, 122, 0);
    static constexpr Color amber = Color::rgb255(255, 170, 0);
    static constexpr Color yellow = Color::rgb255(255, 255, 51);
    static constexpr Color green = Color::rgb255(51, 255, 51);
    static constexpr Color blue = Color::rgb255(63, 169, 245);
};

/// The colours the player takes from a dark desktop appearance ("of the platform"), in one table.
struct Color::Platform {
    /// Labels and foreground.
    static constexpr Color primary{1, 1, 1};
    static constexpr Color secondaryLabel{1, 1, 1, 0.55};
    static constexpr Color tertiaryLabel{1, 1, 1, 0.25};
    /// Links and selection.
    static constexpr Color blue = Color::rgb255(10, 132, 255);
    static constexpr Color red = Color::rgb255(255, 69, 58);
    static constexpr Color gray = Color::rgb255(142, 142, 147);
    static constexpr Color green = Color::rgb255(48, 209, 88);
    static constexpr Color orange = Color::rgb255(255, 159, 10);
    static constexpr Color yellow = Color::rgb255(255, 214, 10);
    static constexpr Color windowBackground = Color::rgb255(30, 30, 30);
    /// Controls and tables.
    static constexpr Color controlBackground = Color::rgb255(40, 40, 40);
    static constexpr Color separator{1, 1, 1, 0.1};
};

inline constexpr Color Color::controlGray = Color::Platform::gray;

/// Link colours of the About window and the MusicBrainz tab.
struct Color::Link {
    static constexpr Color normal = Color::Platform::blue;
    static constexpr Color hovered = Color::signalRed;
};

/// The colour of a severity level (diagnostic tables).
Color color(PlivonKit::SeverityLevel level);

/// A hash of a double for types that compare doubles with ==: -0 and +0 hash alike.
inline size_t hashDouble(double value) noexcept
{
    return std::hash<double>()(value == 0 ? 0.0 : value);
}

} // namespace Plivon

template <>
struct std::hash<Plivon::Color> {
    size_t operator()(const Plivon::Color& color) const noexcept;
};
