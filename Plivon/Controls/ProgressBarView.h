#pragma once
// A bar that fills from its leading end (the trailing end when inverted) over a dark rounded track, optionally with a
// glow. A fill shorter than the bar is tall grows as a lens until it is a full circle, then lengthens as a pill. The
// fill takes the ramp's colours up to the level (gradient) or the one colour at the level (plain), with a soft inner
// shadow. The buffer readout of the player window is one.
//
// The level is clamped to 0…1 (a level that is not a number counts as 0).

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/ColorMap.h"

class QPainter;

namespace Plivon {

struct ProgressBarView {
    enum class ColorMode : uint8_t {
        gradient, ///< the ramp's colours at 0, 1/steps, … up to the level, from leading to trailing
        plain,    ///< the ramp's colour at the level
    };

    /// Outer size, in points.
    double width = 152;
    double height = 8;
    /// Resolution of a gradient fill.
    int steps = 150;
    /// Fills from the trailing edge.
    bool inverted = false;
    ColorMap colorMap;
    ColorMode colorMode = ColorMode::plain;
    bool glow = false;
    /// Filled fraction, 0…1.
    double level = 0;

    /// The level as drawn: clamped to 0…1, 0 for a level that is not a number.
    double clampedLevel() const;
    /// The fill's outline in the bar's own coordinates (origin at its top-left corner), its 1-point inset included;
    /// empty at level 0.
    QPainterPath fillShape() const;
    /// The colours a gradient fill runs through, leading to trailing: the ramp at k / steps for k = 0 … n, with
    /// n = level × steps truncated.
    std::vector<Color> gradientColors() const;
    /// The glow of a plain fill: all four colours the ramp's colour at the level; glow radius 4 at 0.8, halo 12 at
    /// 0.4, diffusion 24 at 0.2.
    BloomViewModifier bloom() const;
    /// The room, in points, the glow takes around the bar (0 without glow).
    double glowMargin() const;

    /// The bar with room for its glow.
    QSizeF sizeHint() const;
    /// Draws the bar with its frame centred in `bounds`.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const ProgressBarView&) const = default;
};

} // namespace Plivon
