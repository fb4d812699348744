#pragma once
// One LED lamp in its socket: the socket a dark vertical gradient, the lamp a circle 2 points smaller in the LED's
// colour with a soft inner shadow. A lit lamp is drawn at full opacity and, when asked to, glows in its own colour; a
// dark lamp shows its colour faintly (opacity 0.15) and never glows. The volume dial's ring and the level meter's
// cells are LEDs.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

struct LEDView {
    /// Diameter of the socket, in points.
    double size = 8;
    Color color;
    /// A lit lamp glows.
    bool glow = false;
    bool on = false;

    /// The glow of a lit, glowing lamp: glow radius 8, halo radius 4, both at opacity 0.91, no diffusion.
    static Bloom::Profile glowProfile();
    /// The lamp's glow: in its own colour with `glowProfile` when lit and glowing, otherwise clear and all zero.
    BloomViewModifier bloom() const;
    /// The room, in points, the glow of a glowing LED takes around the socket (whether it is lit or not, so that a
    /// view keeps its size when the lamp goes on).
    double glowMargin() const;

    /// The socket with room for the glow.
    QSizeF sizeHint() const;
    /// Draws the LED centred on `centre`; its glow spreads around it.
    void paint(QPainter& painter, QPointF centre) const;
    /// Draws the LED centred in `bounds`.
    void paint(QPainter& painter, const QRectF& bounds) const { paint(painter, bounds.center()); }

    bool operator==(const LEDView&) const = default;
};

} // namespace Plivon
