/*
 * Draws the display's frame layers: a cached background image of black, a vertical colour gradient
 * and two shadow bands; the same background again at reduced opacity as dimming; and a cached,
 * blurred reflection band. It also reports whether the theme has an overall blur and how far it
 * reaches. The background and reflection carry that blur themselves only when blurEachLayer is set
 * and the blur is positive and finite. Otherwise `blurred` applies it afterwards to a composed
 * image, and blurReach tells the caller how much margin that image needs.
 */
#include "Plivon/Display/DisplayViewModifier.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"

namespace Plivon {

namespace {

/// 13 stops of `colour` fading from full strength at `from` to nothing at `to`, along (1 − t)³.
QLinearGradient shadowGradient(const Color& colour, QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    // Stops at t = 0, 1/12 … 1: at t = 0.5 the opacity is 0.5³ = 0.125, so the shadow falls off
    // quickly near its strong edge.
    for (int i = 0; i <= 12; ++i) {
        const double t = i / 12.0;
        gradient.setColorAt(t, colour.withOpacity(std::pow(1 - t, 3)).toQColor());
    }
    return gradient;
}

} // namespace

void DisplayViewModifier::paintBackground(QPainter& painter, const QRectF& rect) const
{
    // An empty rectangle draws nothing and builds no cache entry.
    if (rect.isEmpty()) {
        return;
    }
    // The key holds every input of the image: the gradient colours, both shadows with their sizes,
    // and the blur.
    EffectKey key("DisplayViewModifier.background");
    for (const Color& colour : theme.backgroundColors) {
        key.add(colour);
    }
    key.add(theme.topShadow).add(theme.topShadowSize).add(theme.bottomShadow).add(theme.bottomShadowSize);
    // The overall blur goes into this image only when each layer carries it; otherwise the
    // composed display is blurred later.
    const double blur = blurEachLayer && hasOverallBlur() ? theme.overallBlur : 0.0;
    key.add(blur);
    // One image, so that the dimming lays exactly these pixels again.
    paintCached(painter, rect, 0, key, [&](QImage image, QPointF origin) {
        {
            QPainter p(&image);
            p.translate(origin);
            const QRectF area(QPointF(0, 0), rect.size());
            // Black first, so translucent gradient colours show over black rather than over what
            // lies beneath.
            p.fillRect(area, Qt::black);
            const auto& colours = theme.backgroundColors;
            if (!colours.empty()) {
                QLinearGradient gradient(area.topLeft(), area.bottomLeft());
                for (size_t i = 0; i < colours.size(); ++i) {
                    // Stops spread evenly: three colours sit at 0, 0.5 and 1; a single colour sits
                    // at 0 alone.
                    gradient.setColorAt(colours.size() > 1 ? double(i) / double(colours.size() - 1) : 0,
                                        colours[i].toQColor());
                }
                p.fillRect(area, gradient);
            }
            // Each band takes its full size while the panel is taller than both together; else they share it.
            const double top = std::isfinite(theme.topShadowSize) ? std::max(0.0, theme.topShadowSize) : 0.0;
            const double bottom = std::isfinite(theme.bottomShadowSize) ? std::max(0.0, theme.bottomShadowSize) : 0.0;
            // Example: top 40 and bottom 20 on a height of 30 give scale 0.5, so the bands are 20
            // and 10 high and meet without overlap.
            const double scale = top + bottom > area.height() ? area.height() / (top + bottom) : 1.0;
            const QRectF topBand(0, 0, area.width(), top * scale);
            const QRectF bottomBand(0, area.height() - bottom * scale, area.width(), bottom * scale);
            if (!topBand.isEmpty()) {
                // The top band is strongest at its top and fades downwards; the bottom band is
                // strongest at its bottom and fades upwards.
                p.fillRect(topBand, shadowGradient(theme.topShadow, topBand.topLeft(), topBand.bottomLeft()));
            }
            if (!bottomBand.isEmpty()) {
                p.fillRect(bottomBand,
                           shadowGradient(theme.bottomShadow, bottomBand.bottomLeft(), bottomBand.topLeft()));
            }
        }
        // The blur is applied to the finished image, shadows and gradient together.
        return blur > 0 ? RasterEffects::blurred(image, blur) : image;
    });
}

void DisplayViewModifier::paintDimming(QPainter& painter, const QRectF& rect, double brightness) const
{
    // Brightness 0.75 gives opacity 0.25; brightness 1 or more, or a non-finite brightness, gives
    // 0 and draws nothing.
    const double opacity = std::isfinite(brightness) ? 1 - std::clamp(brightness, 0.0, 1.0) : 0.0;
    if (opacity <= 0) {
        return;
    }
    painter.save();
    // Multiplies by the painter's existing opacity instead of replacing it.
    painter.setOpacity(painter.opacity() * opacity);
    paintBackground(painter, rect);
    painter.restore();
}

QRectF DisplayViewModifier::reflectionRect(const QRectF& rect)
{
    // Example: a 100 × 50 rect gives a band at (2, 1), 96 wide and 20 high.
    return QRectF(rect.left() + 2, rect.top() + 1, std::max(0.0, rect.width() - 4), 2 * rect.height() / 5);
}

void DisplayViewModifier::paintReflection(QPainter& painter, const QRectF& rect) const
{
    const QRectF band = reflectionRect(rect);
    // Skipped when the band is empty or the reflection colour is fully transparent.
    if (band.isEmpty() || theme.glassReflection.alpha <= 0) {
        return;
    }
    EffectKey key("DisplayViewModifier.reflection");
    key.add(theme.glassReflection);
    const Color colour = theme.glassReflection;
    const double overall = blurEachLayer && hasOverallBlur() ? theme.overallBlur : 0.0;
    key.add(overall);
    // The third argument grows with both blurs: 3 for the reflection's 1.5 plus twice any overall
    // blur.
    paintWithEffect(
        painter, band, reflectionBlur * 2 + overall * 2, key,
        [&](QPainter& p) {
            QLinearGradient gradient(0, 0, 0, band.height());
            gradient.setColorAt(0, colour.toQColor());
            gradient.setColorAt(1, colour.withOpacity(0).toQColor());
            p.fillRect(QRectF(QPointF(0, 0), band.size()), gradient);
        },
        [blur = overall](const QImage& content) {
            // The 1.5-point blur comes first; any overall blur is laid on top of it.
            const QImage reflection = RasterEffects::blurred(content, reflectionBlur);
            return blur > 0 ? RasterEffects::blurred(reflection, blur) : reflection;
        });
}

bool DisplayViewModifier::hasOverallBlur() const
{
    // Zero, negative, infinite or NaN blur all count as no overall blur.
    return std::isfinite(theme.overallBlur) && theme.overallBlur > 0;
}

QImage DisplayViewModifier::blurred(const QImage& image) const
{
    // Without an overall blur the image comes back unchanged.
    return hasOverallBlur() ? RasterEffects::blurred(image, theme.overallBlur) : image;
}

int DisplayViewModifier::blurReach(qreal ratio) const
{
    // No reach without an overall blur, or for a non-finite or non-positive pixel ratio.
    if (!hasOverallBlur() || !std::isfinite(ratio) || ratio <= 0) {
        return 0;
    }
    // The blur's kernel spans three standard deviations and one pixel more on either side, in device pixels.
    const double pixels =
        std::min(std::ceil(3.0 * RasterEffects::sigmaForRadius(theme.overallBlur) * ratio) + 1.0, 1e6);
    // Back to points, rounded up so the reach is never short: 13 pixels at ratio 2 give ceil(6.5)
    // = 7.
    return static_cast<int>(std::ceil(pixels / ratio));
}

} // namespace Plivon
