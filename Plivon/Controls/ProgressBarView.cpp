/*
 * Builds the bar's pieces from the record's fields and draws them. fillShape gives the fill's
 * outline, and gradientColors or the single colour at clampedLevel gives its paint. glowMargin,
 * used by both sizeHint and paint, gives the room left around the frame. paint gathers every input
 * that changes the picture into an effect key. It then hands paintCached a callback that draws the
 * track, draws the fill on a separate layer with its inner shadow and optional glow, and composes
 * the fill over the track.
 */
#include "Plivon/Controls/ProgressBarView.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ControlLengths.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"
#include "Plivon/Themes/Gradients.h"

namespace Plivon {

namespace {

// More colours than this are more than any bar has device pixels to show.
constexpr int mostGradientColors = 4097;

// One blur of the gradient glow: its blur radius and the opacity the blurred copy is drawn at.
struct BlurredCopy {
    double radius;
    double opacity;
};

// The glow of a gradient fill: blurred copies of it behind the sharp one, back to front.
constexpr std::array<BlurredCopy, 3> gradientGlow{{{4, 0.8}, {12, 0.4}, {24, 0.2}}};

} // namespace

double ProgressBarView::clampedLevel() const
{
    // NaN is caught first because std::clamp passes a NaN through unchanged, since every
    // comparison with it is false.
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

QPainterPath ProgressBarView::fillShape() const
{
    const double outerWidth = finiteLength(width);
    const double inner = finiteLength(height) - 2;
    // Track and fill are inset 1 point on every side. With the default 152 × 8 the fill is 6 tall
    // and at most 150 long, and level 0.5 gives a length of 75.
    const double length = std::max(0.0, outerWidth - 2) * clampedLevel();
    if (inner <= 0 || length <= 0) {
        return {};
    }
    QPainterPath shape;
    // Once the fill is at least as long as it is tall (length 6 or more at height 8), it is a pill
    // with semicircular ends.
    if (inner <= length) {
        shape = continuousRoundedRect(QRectF(0, 0, length, inner), CornerRadii::all(inner / 2));
    } else {
        // Shorter than tall: the lens where the circle meets itself moved back by what the fill lacks of a circle.
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, inner, inner));
        QPainterPath moved;
        moved.addEllipse(QRectF(length - inner, 0, inner, inner));
        // Example: with length 3 and inner 6, a circle over 0…6 intersected with one over −3…3
        // leaves a lens 3 wide over 0…3, which the translation below then shifts.
        shape = circle.intersected(moved);
    }
    // One point of track before the fill and above and below it; an inverted bar keeps the point at its trailing end.
    shape.translate(inverted ? outerWidth - 1 - length : 1, 1);
    return shape;
}

std::vector<Color> ProgressBarView::gradientColors() const
{
    if (steps < 1) {
        return {colorMap.colorAt(0)};
    }
    // Truncated, not rounded: level 0.5 at 150 steps gives last 75, so 76 colours at 0/150 …
    // 75/150.
    const int last = static_cast<int>(clampedLevel() * steps);
    const int count = std::min(last + 1, mostGradientColors);
    std::vector<Color> colors;
    colors.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        // When the count is capped, indexes are spread evenly over 0…last. At steps 10000 and
        // level 1, index i takes k = round(i × 10000 / 4096), so the first and last colours are
        // still the ramp at 0 and at 1.
        const int k = count == last + 1 ? index : static_cast<int>(std::lround(static_cast<double>(index) * last / (count - 1)));
        colors.push_back(colorMap.colorAt(static_cast<double>(k) / steps));
    }
    return colors;
}

BloomViewModifier ProgressBarView::bloom() const
{
    return BloomViewModifier{Bloom::Colors(colorMap.colorAt(clampedLevel())),
                             Bloom::Profile{{4, 0.8, 0, 0}, {12, 0.4, 0, 0}, {24, 0.2, 0, 0}}};
}

double ProgressBarView::glowMargin() const
{
    if (!glow) {
        return 0.0;
    }
    if (colorMode == ColorMode::plain) {
        return bloom().reach();
    }
    double margin = 0.0;
    for (const BlurredCopy& copy : gradientGlow) {
        // The room is the largest reach among the three blurs, each measured as a shadow of that
        // blur's radius.
        margin = std::max(margin, RasterEffects::reach(RasterEffects::Shadow{Qt::white, copy.radius, 1, {}}));
    }
    return margin;
}

QSizeF ProgressBarView::sizeHint() const
{
    const double margin = glowMargin();
    // Example: a 152 × 8 bar with a glow margin m asks for 152 + 2m by 8 + 2m.
    return {finiteLength(width) + 2 * margin, finiteLength(height) + 2 * margin};
}

void ProgressBarView::paint(QPainter& painter, const QRectF& bounds) const
{
    const QSizeF size(finiteLength(width), finiteLength(height));
    if (size.isEmpty()) {
        return;
    }
    // The frame keeps the record's own size whatever the bounds are, and is centred in them.
    const QRectF frame(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    EffectKey key("ProgressBarView");
    // The key holds the inputs the picture depends on. The fill's bounding rectangle stands for
    // level, size and direction, and the colours stand for the ramp.
    key.add(inverted).add(static_cast<int>(colorMode)).add(glow);
    const QPainterPath shape = fillShape();
    if (!shape.isEmpty()) {
        key.add(shape.boundingRect());
        if (colorMode == ColorMode::gradient) {
            for (const Color& color : gradientColors()) {
                key.add(color);
            }
        } else {
            key.add(colorMap.colorAt(clampedLevel()));
        }
    }
    paintCached(painter, frame, glowMargin(), key, [&](QImage image, QPointF origin) {
        // Copied before the track is painted, so the fill layer holds no track and its inner
        // shadow and blurs act on the fill alone.
        QImage fill = image.copy();
        {
            QPainter track(&image);
            track.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(origin, origin + QPointF(0, size.height()));
            // The track's vertical ramp runs from black lightened 5 % at the top to 60 % at the
            // bottom, and is drawn at 0.71 opacity.
            Gradient{{Color::black.mixed(Color::white, 0.05), Color::black.mixed(Color::white, 0.20),
                      Color::black.mixed(Color::white, 0.40), Color::black.mixed(Color::white, 0.60)}}
                .applyStops(gradient);
            track.setOpacity(0.71);
            track.setPen(Qt::NoPen);
            track.setBrush(gradient);
            track.drawPath(continuousRoundedRect(QRectF(origin, size), CornerRadii::all(size.height() / 2)));
        }
        if (shape.isEmpty()) {
            return image;
        }
        const QPainterPath placed = shape.translated(origin);
        {
            QPainter fillPainter(&fill);
            fillPainter.setRenderHint(QPainter::Antialiasing);
            if (colorMode == ColorMode::gradient) {
                const QRectF box = placed.boundingRect();
                // The gradient starts at the fill's leading end, which is the left edge normally
                // and the right edge when inverted, so the ramp's colour at 0 always sits where
                // the fill begins.
                QLinearGradient gradient(inverted ? box.topRight() : box.topLeft(), inverted ? box.topLeft() : box.topRight());
                Gradient{gradientColors()}.applyStops(gradient);
                fillPainter.fillPath(placed, gradient);
            } else {
                fillPainter.fillPath(placed, colorMap.colorAt(clampedLevel()).toQColor());
            }
        }
        // The inner shadow's radius is a quarter of the height: 2 points for a bar 8 tall.
        RasterEffects::applyInnerShadow(fill, RasterEffects::Shadow{QColor(0, 0, 0), size.height() * 0.25, 1, {}});
        QPainter compose(&image);
        if (glow && colorMode == ColorMode::plain) {
            compose.drawImage(QPointF(0, 0), bloom().apply(fill));
        } else {
            // A gradient glow draws each blurred copy of the fill at its own opacity, then the
            // sharp fill over them.
            if (glow) {
                for (const BlurredCopy& copy : gradientGlow) {
                    compose.setOpacity(copy.opacity);
                    compose.drawImage(QPointF(0, 0), RasterEffects::blurred(fill, copy.radius));
                }
                // Opacity is reset so the sharp fill is drawn in full.
                compose.setOpacity(1);
            }
            compose.drawImage(QPointF(0, 0), fill);
        }
        // The painter on image is ended before image is returned, so all of its drawing is
        // finished when the image leaves the callback.
        compose.end();
        return image;
    });
}

} // namespace Plivon
