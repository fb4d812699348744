#pragma once
// The colour scheme of the display and the themed controls: the colours of each kind of lit element, how lit
// elements glow, the display's background, shadows, glass reflection, blur and accent colour. Views are handed the
// theme by whoever creates them and never read it from a global. Themes compare and hash field by field.
//
// The member defaults are those every built-in recipe starts from.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Plivon/Graphics/Bloom.h"
#include "Plivon/Graphics/Color.h"

namespace Plivon {

struct Theme {
    /// The theme's own name (for three built-in themes not the display name of its case).
    std::string name;
    /// Whether the dot-matrix mask is laid over the display.
    bool dotMatrixEffect = true;
    /// The dot-matrix text lines.
    Bloom::Colors dotMatrixText;
    /// The status symbols and labels of the display.
    Bloom::Colors symbols;
    /// The timecode digits.
    Bloom::Colors timecode;
    Bloom::Colors navigatorSlider;
    double navigatorProgressBarOpacity = 0.42;
    Bloom::Colors navigatorCursor;
    /// The navigator's cue markers.
    Bloom::Colors navigatorMarker;
    Bloom::Colors navigatorSegment;
    Bloom::Colors navigatorSegmentTitle;
    /// Error indications on the display.
    Bloom::Colors error;
    /// The opacity of unlit symbols, drawn under every lit one.
    double offSymbolsOpacity = 0;
    /// The glow of every lit element.
    Bloom::Profile glowProfile;
    /// The display's background, first colour at the top.
    std::vector<Color> backgroundColors;
    Color topShadow = Color::black.withOpacity(0.35);
    /// In points.
    double topShadowSize = 24;
    Color bottomShadow = Color::black.withOpacity(0.35);
    /// In points.
    double bottomShadowSize = 24;
    /// The reflection drawn over the display glass.
    Color glassReflection;
    /// The blur radius of the display content; 0 for none.
    double overallBlur = 0;
    /// Titles, highlighted symbols and texts, table highlights and progress tints of the themed controls.
    Color accentColor;

    bool operator==(const Theme&) const = default;
};

} // namespace Plivon

template <>
struct std::hash<Plivon::Theme> {
    size_t operator()(const Plivon::Theme& theme) const noexcept;
};
