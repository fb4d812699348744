#pragma once
// The background of the player window (and of the Appearance pane's preview): dark brushed aluminium, repeated as a
// tile, under a soft white sheen that is brightest down the middle.
//
// The texture is generated, not loaded: horizontal brush strokes (noise smeared along the rows), a slight variation
// from row to row and a fine grain, over a dark grey. The same numbers always give the same tile, and it repeats
// without a seam in both directions. It is made once per pixel ratio, on the GUI thread, at first use.

#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace Plivon {

/// The tile's size in logical pixels.
inline constexpr int brushedAluminiumTileSize = 256;

/// The texture tile at `ratio` device pixels per logical pixel (rounded to a whole number of device pixels, at least
/// 1), its device pixel ratio set. Opaque.
QImage brushedDarkAluminiumTile(double ratio);

/// The tile as a pixmap, made once per ratio and kept. GUI thread only.
const QPixmap& brushedDarkAluminiumPixmap(double ratio);

/// Fills `rect` with the background: the texture repeated from the rectangle's top-left corner, not stretched, then
/// a linear gradient from the leading to the trailing edge through white at opacity 0, 0.25 and 0.
void paintBrushedAluminiumBackground(QPainter& painter, const QRectF& rect);

} // namespace Plivon
