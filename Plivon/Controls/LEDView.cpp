/*
 * Builds and paints one LED. The bloom depends on both glow and on, and the glow margin sizes the
 * view. paint renders the socket, lamp and glow into a cached image keyed by colour, state and
 * bloom. Inside the render the socket goes onto the image and the lamp onto a copy taken before
 * that; the lamp is then shadowed, bloomed and laid over the socket.
 */
#include "Plivon/Controls/LEDView.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "Plivon/Themes/Gradients.h"

namespace Plivon {

Bloom::Profile LEDView::glowProfile()
{
    return Bloom::Profile{Bloom::ShadowProfile{8, 0.91, 0, 0}, Bloom::ShadowProfile{4, 0.91, 0, 0},
                          Bloom::ShadowProfile{0, 0, 0, 0}};
}

BloomViewModifier LEDView::bloom() const
{
    if (glow && on) {
        return BloomViewModifier{Bloom::Colors(color), glowProfile()};
    }
    return BloomViewModifier{Bloom::Colors(Color::clear), Bloom::Profile{}};
}

double LEDView::glowMargin() const
{
    return glow ? BloomViewModifier{Bloom::Colors(Color::white), glowProfile()}.reach() : 0.0;
}

QSizeF LEDView::sizeHint() const
{
    // A non-finite size gives no size at all; otherwise the socket plus the glow margin on both
    // sides, e.g. 8 + 2 × margin.
    const double side = std::isfinite(size) ? std::max(0.0, size) + 2 * glowMargin() : 0.0;
    return {side, side};
}

void LEDView::paint(QPainter& painter, QPointF centre) const
{
    // Nothing is drawn for a zero, negative or non-finite size.
    if (!(size > 0) || !std::isfinite(size)) {
        return;
    }
    const QRectF socket(centre - QPointF(size / 2, size / 2), QSizeF(size, size));
    const BloomViewModifier lampGlow = bloom();
    EffectKey key("LEDView");
    key.add(color).add(on);
    lampGlow.addTo(key);
    paintCached(painter, socket, lampGlow.reach(), key, [&](QImage image, QPointF origin) {
        const QRectF socketRect(origin, QSizeF(size, size));
        // The copy is taken before the socket is painted, so the lamp layer starts from the image
        // as handed in, without the socket.
        QImage lamp = image.copy();
        {
            QPainter socketPainter(&image);
            socketPainter.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(socketRect.topLeft(), socketRect.bottomLeft());
            Gradient{{Color::black.mixed(Color::white, 0.05), Color::black.mixed(Color::white, 0.20),
                      Color::black.mixed(Color::white, 0.30), Color::black.mixed(Color::white, 0.55)}}
                .applyStops(gradient);
            socketPainter.setOpacity(0.71);
            socketPainter.setPen(Qt::NoPen);
            socketPainter.setBrush(gradient);
            socketPainter.drawEllipse(socketRect);
        }
        {
            QPainter lampPainter(&lamp);
            lampPainter.setRenderHint(QPainter::Antialiasing);
            lampPainter.setPen(Qt::NoPen);
            lampPainter.setBrush(color.toQColor());
            // Inset by 1 on each side, so the lamp is 2 smaller than its socket.
            lampPainter.drawEllipse(socketRect.adjusted(1, 1, -1, -1));
        }
        RasterEffects::applyInnerShadow(lamp, RasterEffects::Shadow{QColor(0, 0, 0), 2, 1, {}});
        lamp = lampGlow.apply(lamp);
        {
            QPainter compose(&image);
            // A dark lamp's layer goes over the socket at opacity 0.15, a lit one's at full.
            compose.setOpacity(on ? 1.0 : 0.15);
            compose.drawImage(QPointF(0, 0), lamp);
        }
        return image;
    });
}

} // namespace Plivon
