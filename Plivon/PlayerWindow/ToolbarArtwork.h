#pragma once
// The toolbar's own images, drawn in code as templates (every pixel in one colour, with the drawing's coverage):
//   "LOGO"               the word mark in the middle of the toolbar, 80.5 × 14 points, its O a disc;
//   "ElapsedTime_Disc"   a disc with three quarters of it swept from twelve o'clock: time over the whole disc;
//   "ElapsedTime_Track"  a disc divided into four tracks, most of the first swept: time within one track.
// Each outline is built once, on first use, on the GUI thread.

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <string_view>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon::ToolbarArtwork {

inline constexpr std::string_view logo = "LOGO";
inline constexpr std::string_view elapsedTimeDisc = "ElapsedTime_Disc";
inline constexpr std::string_view elapsedTimeTrack = "ElapsedTime_Track";

/// Whether a drawing has that name.
bool exists(std::string_view name);
/// The drawing's outline at its natural size, in points from its top-left corner; empty for an unknown name.
const QPainterPath& outline(std::string_view name);
/// The natural size; empty for an unknown name.
QSizeF naturalSize(std::string_view name);
/// Width over height; 1 for an unknown name.
double aspectRatio(std::string_view name);
/// Fills the drawing in `color`, scaled to fit `rect` keeping its aspect ratio, centred. An unknown name draws
/// nothing.
void paint(QPainter& painter, std::string_view name, const QRectF& rect, const Color& color);

} // namespace Plivon::ToolbarArtwork
