#pragma once
// The image assets of the display's source row, drawn in code as templates (one colour, the image's shape):
// "PlivonCD", a compact disc (the disc was opened from a cue sheet), and "CDDA", the mark of a disc whose audio can
// be a CD-DA disc.

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string_view>

class QPainter;

namespace Plivon::DisplayImageAssets {

/// The asset's own size in points (its aspect ratio); absent for a name that is not an asset.
std::optional<QSizeF> naturalSize(std::string_view name);

/// Draws asset `name` in `color`, stretched to fill `rect`. An unknown name draws nothing.
void draw(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);
/// `draw`, from an image kept in the shared effect cache (the same pixels): for the unlit shapes, drawn again
/// unchanged at every repaint.
void drawKept(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

} // namespace Plivon::DisplayImageAssets
