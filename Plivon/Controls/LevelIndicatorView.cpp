/*
 * Works out which cells of the meter are lit and in what colour, sizes the row, and paints each
 * cell as an LED from left to right.
 */
#include "Plivon/Controls/LevelIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ControlLengths.h"

namespace Plivon {

double LevelIndicatorView::clampedLevel() const
{
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

int LevelIndicatorView::litCount() const
{
    if (steps < 2) {
        return 0;
    }
    // Truncates, so level 0.47 with 20 steps lights 9 lamps, and only level 1 lights all 20.
    return static_cast<int>(clampedLevel() * steps);
}

LEDView LevelIndicatorView::cell(int cell) const
{
    // Inverting changes each cell's position but not the drawing order: with 20 steps, cell 0 is
    // position 19.
    const int position = inverted ? steps - 1 - cell : cell;
    // In spectrum mode position p of n steps takes p / (n − 1), so the end cells take the ramp's
    // ends; otherwise every cell takes the level's colour.
    const double at = showSpectrum ? (steps > 1 ? static_cast<double>(position) / (steps - 1) : 0.0) : clampedLevel();
    return LEDView{finiteLength(ledSize), colorMap.colorAt(at), glow, position < litCount()};
}

QSizeF LevelIndicatorView::frameSize() const
{
    if (steps < 1) {
        return {0, finiteLength(ledSize)};
    }
    // E.g. 20 LEDs of 8 with gaps of 3: 160 + 57 = 217 wide.
    return {finiteLength(spacing) * (steps - 1) + finiteLength(ledSize) * steps, finiteLength(ledSize)};
}

QSizeF LevelIndicatorView::sizeHint() const
{
    const double margin = LEDView{finiteLength(ledSize), Color::white, glow, true}.glowMargin();
    return frameSize() + QSizeF(2 * margin, 2 * margin);
}

void LevelIndicatorView::paint(QPainter& painter, const QRectF& bounds) const
{
    const QSizeF frame = frameSize();
    const QPointF topLeft = bounds.center() - QPointF(frame.width() / 2, frame.height() / 2);
    const double size = finiteLength(ledSize);
    const double pitch = size + finiteLength(spacing);
    // Leading to trailing: a lamp's glow spreads over the ones before it, as later cells of a row are drawn on top.
    for (int i = 0; i < steps; ++i) {
        // Cell i's centre lies i pitches along the row plus half an LED, and half an LED down.
        cell(i).paint(painter, topLeft + QPointF(i * pitch + size / 2, size / 2));
    }
}

} // namespace Plivon
