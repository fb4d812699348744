#pragma once
// The frame of the display: the panel's background under its content (black, the theme's gradient from top to
// bottom, the top and bottom shadows fading along a cubic curve), and over the content the glass reflection (a band
// of the theme's reflection colour fading downwards over the top two fifths, blurred by 1.5 points).
//
// The content is drawn between the two by views of their own, so the brightness setting, which dims the content but
// not the frame, is drawn as the background laid again over the content at 1 − brightness: over the frame that
// changes nothing, and over content it gives exactly the content drawn at that opacity on the background.
//
// Over everything, the theme's overall blur softens the whole result: content, background and reflection together
// (`blurred`). Where the content cannot be blurred with its frame (a preview that draws the pieces one by one), the
// background and the reflection can carry that blur each on their own (`blurEachLayer`).
//
// Pure drawing functions of (rect, ratio, theme); the background and the reflection are kept in the shared effect
// cache.

#include <QImage>
#include <QRectF>

#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon {

struct DisplayViewModifier {
    /// The reflection band's blur, in points.
    static constexpr double reflectionBlur = 1.5;

    Theme theme;
    /// Whether the background and the reflection are each drawn with the overall blur; false where the whole frame
    /// with its content is blurred at once afterwards (the display).
    bool blurEachLayer = true;

    /// Black, the background gradient and the two shadows, filling `rect`.
    void paintBackground(QPainter& painter, const QRectF& rect) const;
    /// The background again at opacity 1 − `brightness` (brightness within 0…1; non-finite counts as 1).
    void paintDimming(QPainter& painter, const QRectF& rect, double brightness) const;
    /// The glass reflection over a frame of `rect`: 2/5 of its height, 1 point below its top, 2 points in from
    /// either side, blurred.
    void paintReflection(QPainter& painter, const QRectF& rect) const;
    /// The rectangle of the reflection band before its blur.
    static QRectF reflectionRect(const QRectF& rect);

    /// Whether the theme blurs the whole display (a positive, finite `overallBlur`).
    bool hasOverallBlur() const;
    /// `image` (the frame with its content, at its own pixel ratio) blurred by the overall blur; transparent outside.
    QImage blurred(const QImage& image) const;
    /// How far, in whole points, the overall blur at pixel ratio `ratio` reaches: a pixel depends on the pixels no
    /// farther than this from it. 0 without an overall blur.
    int blurReach(qreal ratio) const;
};

} // namespace Plivon
