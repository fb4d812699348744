#pragma once
// A horizontal bar meter of LEDs: `steps` lamps `spacing` apart, the lowest at the leading end (the trailing end when
// inverted), as many lit as the level reaches. Each lamp takes the ramp's colour at its own position (a spectrum) or
// all take the colour at the current level. The player window's channel meters and brightness meter are these.
//
// The level is clamped to 0…1 (a level that is not a number counts as 0), and a meter of fewer than two steps lights
// nothing, so that no out-of-range number ever becomes a count of lamps.

#include <QRectF>
#include <QSizeF>

#include "Plivon/Controls/LEDView.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/ColorMap.h"

class QPainter;

namespace Plivon {

struct LevelIndicatorView {
    /// Diameter of every LED, in points.
    double ledSize = 8;
    /// Number of LEDs (at least 2 to light any).
    int steps = 20;
    /// Gap between neighbouring LEDs, in points.
    double spacing = 3;
    /// The lowest LED at the trailing end.
    bool inverted = false;
    ColorMap colorMap;
    /// Each LED in the ramp's colour of its own position, rather than all in the colour at the level.
    bool showSpectrum = false;
    /// Lit LEDs glow.
    bool glow = false;
    /// 0…1.
    double level = 0;
    /// Accepted from the caller; dark LEDs are drawn as dark lamps of their own colour.
    Color offDotColor;

    /// The level as drawn: clamped to 0…1, 0 for a level that is not a number.
    double clampedLevel() const;
    /// How many LEDs are lit: the clamped level × steps, truncated; none for fewer than two steps.
    int litCount() const;
    /// The LED of cell `cell` (0 at the leading end): its colour, whether it is lit and glows.
    LEDView cell(int cell) const;

    /// steps × ledSize + (steps − 1) × spacing wide (nothing for no steps), ledSize tall.
    QSizeF frameSize() const;
    /// The frame with room for the LEDs' glow around it.
    QSizeF sizeHint() const;
    /// Draws the meter with its frame centred in `bounds`.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const LevelIndicatorView&) const = default;
};

} // namespace Plivon
