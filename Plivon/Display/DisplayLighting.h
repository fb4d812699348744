#pragma once
// The dot-matrix look of the display's text block, in one place: the lit text cut into dots by the dot mask and
// glowing, over a field of unlit dots, and the 1.5-point dot grid every size of the text block snaps to. The text
// block draws only its glyphs and hands them here.
//
// Everything goes through the shared effect cache: a drawing is named by a key that spells out all it depends on,
// so an unchanged block is never blurred again. Main thread only.

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon::DisplayLighting {

/// The dot pitch of the display, in points.
inline constexpr double dotPitch = 1.5;

/// A length rounded down to the dot grid, counted in half points: 3 × (trunc(2d) / 3) / 2. A length that is not
/// finite, or not above 0, is 0.
double snapToDotPitch(double length);
/// Both dimensions snapped.
QSizeF snapToDotPitch(QSizeF size);

/// The dot-matrix look over `field`: the unlit dots (the theme's text colour at its off opacity, cut into dots when
/// the theme's dot-matrix effect is on, else a solid dim field), and, when `isOn`, the text that `paintText` draws
/// (logical coordinates, origin at `field`'s top-left corner) in the text colour, cut into the same dots and
/// glowing. With `hardEdges`, every partly covered pixel of the text is dropped before it is cut into dots, so
/// glyphs keep hard edges on high-density screens. `textKey` names what `paintText` draws.
void paintDotMatrix(QPainter& painter, const QRectF& field, const Theme& theme, bool isOn, bool hardEdges,
                    const EffectKey& textKey, const std::function<void(QPainter&)>& paintText);

/// The tile of the dot mask at a device pixel ratio: opaque dots on the 1.5-point grid with transparent gaps,
/// each device pixel covered in proportion to the dot's share of it, with that device pixel ratio set.
QImage dotMaskTile(double ratio);

} // namespace Plivon::DisplayLighting
