/*
 * Converts colours for mixing, painting, logging and hashing. Mixing takes each colour from
 * gamma-encoded sRGB to linear light (decode), through the cone matrix and a cube root into OKLab,
 * and interpolates there. It then returns through cubing, the inverted matrices and re-encoding.
 * Painting and descriptions clamp each component with clampUnit, while the stored Color stays
 * unclamped. Severity levels map to fixed HSB colours.
 */
#include "Plivon/Graphics/Color.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "PlivonKit/Platform/Hashing.h"

namespace Plivon {

namespace {

// OKLab (Björn Ottosson, 2020) from linear-light sRGB and back. Components outside 0...1 keep their sign through the
// transfer functions, so extended colours survive a round trip.

struct Lab {
    double l;
    double a;
    double b;
};

double decode(double encoded)
{
    const double magnitude = std::fabs(encoded);
    // This is the piecewise sRGB transfer: a linear segment up to 0.04045 and a 2.4 power above
    // it. It works on the magnitude, so -0.5 decodes to minus what 0.5 decodes to.
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, encoded);
}

double encode(double linear)
{
    const double magnitude = std::fabs(linear);
    // The inverse of decode: 0.0031308 times 12.92 is about 0.04045, the same break point seen
    // from the linear side.
    const double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Linear sRGB to cone responses, and cube-rooted cone responses to Lab, as published.
constexpr Matrix toLMS{{{0.4122214708, 0.5363325363, 0.0514459929},
                        {0.2119034982, 0.6806995451, 0.1073969566},
                        {0.0883024619, 0.2817188376, 0.6299787005}}};
constexpr Matrix toLab{{{0.2104542553, 0.7936177850, -0.0040720468},
                        {1.9779984951, -2.4285922050, 0.4505937099},
                        {0.0259040371, 0.7827717662, -0.8086757660}}};

// The way back uses the exact inverses of the matrices above, so that a colour mixed with itself, or mixed by 0 or
// 1, comes back to within rounding instead of the published inverses' seventh digit.
Matrix inverse(const Matrix& m)
{
    // Cofactor expansion along the first row.
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Cyclic indices give each cofactor its sign without a separate sign term. Reading
            // rows from `column` and columns from `row` transposes the cofactors, so the result is
            // the adjugate divided by the determinant.
            const int r0 = (column + 1) % 3;
            const int r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3;
            const int c1 = (row + 2) % 3;
            result[row][column] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / determinant;
        }
    }
    return result;
}

std::array<double, 3> multiply(const Matrix& m, const std::array<double, 3>& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Lab toOKLab(const Color& color)
{
    auto lms = multiply(toLMS, {decode(color.red), decode(color.green), decode(color.blue)});
    for (double& value : lms) {
        // cbrt keeps the sign of a negative cone response, where pow with 1/3 would give NaN.
        value = std::cbrt(value);
    }
    const auto lab = multiply(toLab, lms);
    return {lab[0], lab[1], lab[2]};
}

Color fromOKLab(const Lab& lab, double alpha)
{
    // Static locals, so each inverse is computed once, on the first call, and then reused.
    static const Matrix fromLab = inverse(toLab);
    static const Matrix fromLMS = inverse(toLMS);
    auto lms = multiply(fromLab, {lab.l, lab.a, lab.b});
    for (double& value : lms) {
        // Cubing undoes the cube root taken in toOKLab.
        value = value * value * value;
    }
    const auto rgb = multiply(fromLMS, lms);
    return Color(encode(rgb[0]), encode(rgb[1]), encode(rgb[2]), alpha);
}

double clampUnit(double value)
{
    // std::clamp lets NaN through, since every comparison with NaN is false; the explicit check
    // maps it to 0.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

Color Color::mixed(const Color& other, double fraction) const
{
    const Lab from = toOKLab(*this);
    const Lab to = toOKLab(other);
    // `fraction` is not clamped, so 1.5 extrapolates past `other`. For example, fraction 0.5
    // between alpha 1 and 0 gives alpha 0.5.
    const auto lerp = [fraction](double a, double b) { return a + (b - a) * fraction; };
    return fromOKLab({lerp(from.l, to.l), lerp(from.a, to.a), lerp(from.b, to.b)}, lerp(alpha, other.alpha));
}

QColor Color::toQColor() const
{
    return QColor::fromRgbF(static_cast<float>(clampUnit(red)), static_cast<float>(clampUnit(green)),
                            static_cast<float>(clampUnit(blue)), static_cast<float>(clampUnit(alpha)));
}

std::string Color::description() const
{
    // Example: 0.5 gives 127.5, which rounds to 128 and prints as "80"; 1.2 clamps to 1 and prints
    // as "ff".
    const auto byte = [](double value) { return static_cast<int>(std::lround(clampUnit(value) * 255)); };
    // The longest text is "#" plus 8 hex digits plus the terminator, which fits in 16 bytes.
    char text[16];
    // Only an alpha of exactly 1 drops the fourth pair; an alpha of 0.999 still prints a fourth
    // pair, "ff".
    if (alpha == 1) {
        std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(red), byte(green), byte(blue));
    } else {
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(red), byte(green), byte(blue), byte(alpha));
    }
    return text;
}

Color color(PlivonKit::SeverityLevel level)
{
    using PlivonKit::SeverityLevel;
    switch (level) {
    case SeverityLevel::emergency:
        return Color::hsbDegrees(354, 0.77, 0.5);
    case SeverityLevel::alert:
        // In hsb a hue of 360° wraps to 0, so this is red.
        return Color::hsbDegrees(360, 0.71, 0.9);
    case SeverityLevel::critical:
        return Color::hsbDegrees(15, 1.0, 0.9);
    case SeverityLevel::error:
        return Color::hsbDegrees(27, 1.0, 0.9);
    case SeverityLevel::warning:
        return Color::hsbDegrees(43, 0.6, 0.9);
    case SeverityLevel::notice:
        return Color::hsbDegrees(77, 1.0, 0.9);
    case SeverityLevel::info:
        return Color::hsbDegrees(156, 0.76, 0.64);
    case SeverityLevel::debug:
        return Color::hsbDegrees(218, 0.69, 0.9);
    }
    // Reached only for a value outside the named levels.
    return Color::black;
}

} // namespace Plivon

size_t std::hash<Plivon::Color>::operator()(const Plivon::Color& color) const noexcept
{
    size_t seed = 0;
    // hashDouble makes -0 and +0 hash alike, which matches the defaulted == on doubles.
    PlivonKit::hashCombine(seed, Plivon::hashDouble(color.red));
    PlivonKit::hashCombine(seed, Plivon::hashDouble(color.green));
    PlivonKit::hashCombine(seed, Plivon::hashDouble(color.blue));
    PlivonKit::hashCombine(seed, Plivon::hashDouble(color.alpha));
    return seed;
}
