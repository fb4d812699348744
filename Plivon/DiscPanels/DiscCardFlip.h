#pragma once
// How the disc card turns over: both faces turn about the card's vertical centre line in perspective, the front from
// 0 to π while the back comes from −π to 0, each fading as it turns (the front out, the back in), over 0.25 s on the
// ease-in-out curve. A face seen from behind is drawn mirrored, as a turned card would be.
//
// The projection is our own: the camera looks at the card's centre from a distance of the card's larger side over
// the perspective (0.25 for the front, 0.5 for the back), so a smaller perspective flattens the turn. (QTransform's
// own rotation about the y axis puts the camera at a fixed distance of 1024, whatever the size.)

#include <QImage>
#include <QSizeF>
#include <QTransform>

class QPainter;

namespace Plivon::DiscCardFlip {

/// The turn's length in seconds.
inline constexpr double duration = 0.25;
inline constexpr double frontPerspective = 0.25;
inline constexpr double backPerspective = 0.5;

/// The ease-in-out curve: the cubic Bézier from (0, 0) to (1, 1) with control points (0.42, 0) and (0.58, 1), at
/// time t (clamped to 0...1).
double easeInOut(double t);

/// The projective transform of a face of `size` (its own coordinates, origin at its top-left corner) turned by
/// `angle` radians about its vertical centre line, seen in perspective `perspective` (above 0).
QTransform transform(QSizeF size, double angle, double perspective);

/// One face at a point of the turn.
struct FaceState {
    double angle = 0;
    double opacity = 1;
    bool operator==(const FaceState&) const = default;
};

/// The faces at `progress`, the eased fraction of the turn from the front (0) to the back (1).
FaceState front(double progress);
FaceState back(double progress);

/// Draws the turn at `progress` (eased, 0 front to 1 back) over a card of `size`: the front's image, then the back's
/// over it, each projected and faded as its state says. A null image is left out.
void paint(QPainter& painter, QSizeF size, const QImage& front, const QImage& back, double progress);

} // namespace Plivon::DiscCardFlip
