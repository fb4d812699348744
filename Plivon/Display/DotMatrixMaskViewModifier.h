#pragma once
// The dot mask of the display: content is kept only where the dots of a panel with a 1.5-point pitch are (1-point
// dots, half-point gaps), inside a frame of the content's size rounded down to that pitch and centred in it; what
// lies outside the frame (less than one dot per side) is cut away. The tiles start at the frame's top-left corner.

#include <QImage>
#include <QRectF>
#include <QSizeF>

namespace Plivon {

/// The dot pitch of the display, in points: sizes and text offsets snap to it.
inline constexpr double dotPitch = 1.5;

/// `size` rounded down to the dot grid, each dimension on its own: counted in half points, rounded down to a multiple
/// of 3 half points. (301.2, 100.9) gives (300.0, 100.5). A dimension that is not finite, or negative, gives 0.
QSizeF snapToDotPitch(QSizeF size);

struct DotMatrixMaskViewModifier {
    /// The snapped size of the masked view as last measured (it starts at zero).
    QSizeF maskSize;

    /// The image "DisplayMatrixMask" for a pixel ratio: opaque 1-point dots on a transparent 1.5-point grid, as many
    /// dots as make a whole number of device pixels (one dot at ratio 2, two by two at ratio 1), each device pixel as
    /// opaque as the share of it the dots cover. Its device pixel ratio is set.
    static QImage maskTile(double ratio);
    /// Whether the mask at this pixel ratio leaves gaps a person can see between its dots: along a row of device
    /// pixels, some pixel is at most half as covered as the most covered one. True from ratio 1 up (at 1, of every
    /// three pixels one is all dot, two half); below, each device pixel spans a dot and a gap alike: the grid melts.
    static bool drawsDotGrid(double ratio);
    /// The frame of the mask for content laid out in `area`: the snapped size, centred.
    static QRectF frame(const QRectF& area);

    /// Measures `area` (the masked view's rectangle in `content`, logical points) into `maskSize` and cuts `content`
    /// into dots.
    void apply(QImage& content, const QRectF& area);

    bool operator==(const DotMatrixMaskViewModifier&) const = default;
};

} // namespace Plivon
