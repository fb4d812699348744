#pragma once
// The frame of the display: the panel's background under its content (black, the theme's gradient from top to
// bottom, the top and bottom shadows fading along a cubic curve), and over the content the glass reflection (a band
// of the theme's reflection colour fading downwards over the top two fifths, blurred by 1.5 points).
//
// The content is drawn between the two by views of their own, so the brightness setting, which dims the content but
// not the frame, is drawn as the background laid again over the content at 1 − brightness: over the frame that
// changes nothing, and over content it gives exactly the content drawn at that opacity on the background.
//
// Pure drawing functions of (rect, ratio, theme); the reflection is kept in the shared effect cache.

#include <QRectF>

#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon {

struct DisplayViewModifier {
    /// The reflection band's blur, in points.
    static constexpr double reflectionBlur = 1.5;

    Theme theme;

    /// Black, the background gradient and the two shadows, filling `rect`.
    void paintBackground(QPainter& painter, const QRectF& rect) const;
    /// The background again at opacity 1 − `brightness` (brightness within 0…1; non-finite counts as 1).
    void paintDimming(QPainter& painter, const QRectF& rect, double brightness) const;
    /// The glass reflection over a frame of `rect`: 2/5 of its height, 1 point below its top, 2 points in from
    /// either side, blurred.
    void paintReflection(QPainter& painter, const QRectF& rect) const;
    /// The rectangle of the reflection band before its blur.
    static QRectF reflectionRect(const QRectF& rect);
};

} // namespace Plivon
