#pragma once
// A display cell showing a symbol, like a segment of a liquid-crystal display: the symbol is always there, faintly
// in the theme's symbol colour at its off opacity, and when lit it is drawn again on top in full colour with the
// theme's glow. A plain drawing record: it holds no state and takes no input (the panel handles taps).

#include <QRectF>
#include <QSizeF>

#include <string>

#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon {

struct DisplaySymbolView {
    /// The symbol's name, such as "pause.fill".
    std::string image;
    /// The symbol's size in points, as the point size of a font it were set in: the symbol is this tall.
    double size = 24;
    bool isOn = false;
    Theme theme;

    /// The symbol's size; its glow reaches beyond it.
    QSizeF sizeHint() const;
    /// Draws the symbol centred in `bounds`.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const DisplaySymbolView&) const = default;
};

} // namespace Plivon
