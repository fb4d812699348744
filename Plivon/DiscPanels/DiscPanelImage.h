#pragma once
// The image assets the disc panels show: "PlivonCD" (a compact disc, the source of a cue-sheet disc) and "CDDA" (the
// mark of audio in CD format), the same artwork as the display's (DisplayImageAssets), and "MusicBrainz" (the logo
// over a disc's identifier), drawn here. The first two are templates, drawn in one colour with the artwork's own
// coverage; the logo has colours of its own. Every image is vector artwork scaled to fit the rectangle it is given,
// its aspect ratio kept, centred.
//
// Drawn on the GUI thread; the artwork is built once, on first use.

#include <QRectF>

#include <cstdint>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

enum class DiscPanelImage : uint8_t {
    plivonCD,    ///< "PlivonCD": a compact disc
    cdda,        ///< "CDDA": the CD audio mark
    musicBrainz, ///< "MusicBrainz": the logo, an emblem and the word
};

/// Width over height of the image.
double aspectRatio(DiscPanelImage image);
/// Whether the image is a template (drawn in the colour it is given).
bool isTemplate(DiscPanelImage image);
/// Draws the image fitted and centred in `rect`; a template in `tint`, the logo in its own colours.
void paintImage(QPainter& painter, const QRectF& rect, DiscPanelImage image, const Color& tint);

} // namespace Plivon
