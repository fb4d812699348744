#pragma once
// The images of the disc panels that are ours to draw: "PlivonCD" (a compact disc, the source of a cue-sheet disc),
// "CDDA" (the mark of audio in CD format) and "MusicBrainz" (the logo over a disc's identifier). The first two are
// templates, drawn in one colour with the artwork's own coverage; the logo has colours of its own. Every drawing is
// vector artwork scaled to fit the rectangle it is given, its aspect ratio kept, centred.
//
// Drawn on the GUI thread; the artwork is built once, on first use.

#include <QRectF>

#include <cstdint>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

enum class DiscPanelImage : uint8_t {
    plivonCD,    ///< "PlivonCD": a compact disc with its centre hole and two reflections
    cdda,        ///< "CDDA": a disc over the words "DIGITAL AUDIO" in a rounded frame
    musicBrainz, ///< "MusicBrainz": the logo, an emblem and the word
};

/// Width over height of the image.
double aspectRatio(DiscPanelImage image);
/// Whether the image is a template (drawn in the colour it is given).
bool isTemplate(DiscPanelImage image);
/// Draws the image fitted and centred in `rect`; a template in `tint`, the logo in its own colours.
void paintImage(QPainter& painter, const QRectF& rect, DiscPanelImage image, const Color& tint);

} // namespace Plivon
