#pragma once
// A display cell showing one of the display's image assets ("PlivonCD", "CDDA") as a template, like a segment of a
// liquid-crystal display: always there faintly in the theme's symbol colour at its off opacity, and when lit drawn
// again on top in full colour with the theme's glow. A plain drawing record (the panel handles taps).

#include <QRectF>
#include <QSizeF>

#include <string>

#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon {

struct DisplayImageView {
    /// The asset's name.
    std::string image;
    double width = 0;
    double height = 0;
    bool isOn = false;
    Theme theme;

    QSizeF sizeHint() const { return QSizeF(width, height); }
    /// Draws the image in a frame of width × height, fitted into `bounds` with the frame's proportions, centred.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const DisplayImageView&) const = default;
};

} // namespace Plivon
