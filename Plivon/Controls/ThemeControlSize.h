#pragma once
// The four sizes of the themed button and segmented picker, each with its font size, paddings and corner radius in
// logical pixels.

#include <cstdint>

#include <QFont>

namespace Plivon {

enum class ThemeControlSize : uint8_t {
    mini,    ///< font 9, paddings 6 × 1, radius 3
    small,   ///< font 11, paddings 8 × 2, radius 4
    regular, ///< font 13, paddings 10 × 4, radius 5
    large,   ///< font 15, paddings 14 × 6, radius 6
};

struct ThemeControlMetrics {
    double fontSize = 0;
    double horizontalPadding = 0;
    double verticalPadding = 0;
    double cornerRadius = 0;

    constexpr bool operator==(const ThemeControlMetrics&) const = default;
};

constexpr ThemeControlMetrics metrics(ThemeControlSize size)
{
    switch (size) {
    case ThemeControlSize::mini:
        return {9, 6, 1, 3};
    case ThemeControlSize::small:
        return {11, 8, 2, 4};
    case ThemeControlSize::regular:
        return {13, 10, 4, 5};
    case ThemeControlSize::large:
        return {15, 14, 6, 6};
    }
    return {13, 10, 4, 5};
}

/// The system font at the size's font size, regular weight.
QFont controlFont(ThemeControlSize size);

} // namespace Plivon
