#pragma once
// Raster effects on images in ARGB32 premultiplied, worked in device pixels: a Gaussian-like blur, shadows laid under
// their content (drop shadows, the stacked shadows of a glow), an inner shadow, a tiled mask and an alpha threshold.
// Lengths are logical points, scaled by the image's device pixel ratio, so one call looks alike at every ratio.
// Pixels outside an image count as transparent, and every result keeps its image's size and ratio: a view that
// casts a shadow reserves the margin the shadow reaches inside its own rectangle (see `reach`).
// Everything here is a pure function of its arguments; callers cache results (EffectCache).

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <span>

namespace Plivon::RasterEffects {

/// One shadow: the shape of what it is applied to (its alpha), blurred by `radius`, moved by `offset`, painted in
/// `color` with the colour's opacity multiplied by `opacity`. Non-finite numbers count as 0.
struct Shadow {
    QColor color;
    double radius = 0;  // points
    double opacity = 1; // 0…1
    QPointF offset;     // points

    /// Whether the shadow paints anything at all: a shadow at opacity 0 (or in a clear colour) adds nothing.
    bool isVisible() const;

    bool operator==(const Shadow&) const = default;
};

/// The standard deviation, in points, of the Gaussian a blur radius stands for: the blur fades out over about
/// `radius` points (two standard deviations) on either side of an edge.
double sigmaForRadius(double radius);

/// How far, in points, a shadow can reach beyond the shape it is cast by: three standard deviations of its blur
/// plus its offset. A shadow that is not visible reaches nowhere.
double reach(const Shadow& shadow);
/// The reach of shadows stacked each under the previous result: their reaches add up.
double reach(std::span<const Shadow> shadows);

/// The image blurred by `radius` points (a separable three-pass box blur that approximates a Gaussian), colour and
/// alpha alike.
QImage blurred(const QImage& image, double radius);

/// The content with each shadow laid under the result of the ones before it, in order: the second shadow is cast by
/// the content together with the first shadow, and so on. Invisible shadows are skipped, so they change no pixel.
QImage withShadowsUnder(const QImage& content, std::span<const Shadow> shadows);
/// The content with one drop shadow under it.
QImage withDropShadow(const QImage& content, const Shadow& shadow);
/// The shadows `withShadowsUnder` lays under the content, without the content: what a caller that draws the content
/// itself, on top, keeps. Transparent where no shadow falls (all of it when none is visible).
QImage shadowsOf(const QImage& content, std::span<const Shadow> shadows);

/// Darkens the inside of the image's shapes from their edges: the shadow of everything outside the shapes, blurred
/// and moved, painted over the shapes only. The alpha channel is unchanged.
void applyInnerShadow(QImage& image, const Shadow& shadow);

/// Keeps the image only where the tile, repeated from the top-left corner of `frame` (logical points), is opaque:
/// every pixel is multiplied by the tile's alpha, and everything outside `frame` is cleared. The tile is drawn at its
/// own device pixel ratio, so a tile made for the image's ratio repeats pixel for pixel.
void applyTiledMask(QImage& image, const QImage& tile, const QRectF& frame);

/// Hard edges: every pixel whose alpha is at least `cutoff` (0…1) becomes opaque in its own colour, every other
/// pixel transparent.
void applyAlphaThreshold(QImage& image, double cutoff = 0.5);

/// `image` in ARGB32 premultiplied (a copy converted when it is in another format), ratio kept.
QImage premultiplied(const QImage& image);

/// A transparent ARGB32 premultiplied image of `pixels` device pixels at `ratio`. Its pixels live in an idle buffer of
/// the calling thread's effect cache when one fits (the fresh pages of a large image cost more than most effects drawn
/// into it), given back when the last copy of the image goes; a null image for an empty or absurd size.
QImage transparentImage(QSize pixels, double ratio);

/// The coverage of `image` in one colour, as a template is drawn: every pixel `color` at its own alpha.
QImage tinted(const QImage& image, const QColor& color);

} // namespace Plivon::RasterEffects
