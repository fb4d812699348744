/*
 * Draws a thin horizontal progress bar. setFraction and setTint store their value and schedule a
 * repaint only when it changes. trackRect and fillRect derive the geometry from the current widget
 * size and fraction. paintEvent draws the full track, then the fill clipped to the track's rounded
 * shape.
 */
#include "Plivon/DiscPanels/AccurateRipProgressBar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Plivon {

AccurateRipProgressBar::AccurateRipProgressBar(Color tint, QWidget* parent) : QWidget(parent), tint_(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AccurateRipProgressBar::setFraction(double fraction)
{
    // NaN fails every comparison, so it maps to 0 before clamping; 1.7 becomes 1 and -0.2 becomes
    // 0.
    const double clamped = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    // An unchanged value causes no repaint, so repeated progress reports cost nothing.
    if (clamped == fraction_) {
        return;
    }
    fraction_ = clamped;
    update();
}

void AccurateRipProgressBar::setTint(const Color& tint)
{
    if (tint == tint_) {
        return;
    }
    tint_ = tint;
    update();
}

QRectF AccurateRipProgressBar::trackRect() const
{
    // The track is centred vertically: in a 14-pixel-tall widget the 6-pixel track runs from y = 4
    // to y = 10.
    return QRectF(0, (height() - barHeight) / 2, width(), barHeight);
}

QRectF AccurateRipProgressBar::fillRect() const
{
    QRectF track = trackRect();
    track.setWidth(track.width() * fraction_);
    // At 0 a null rect is returned, so paintEvent's isEmpty test skips the fill entirely.
    return fraction_ > 0 ? track : QRectF();
}

void AccurateRipProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = barHeight / 2;
    painter.setBrush(Color::Platform::separator.toQColor());
    painter.drawRoundedRect(trackRect(), radius, radius);
    const QRectF fill = fillRect();
    if (!fill.isEmpty()) {
        // Clipped to the track, so that a short fill keeps the track's rounded leading end.
        QPainterPath track;
        track.addRoundedRect(trackRect(), radius, radius);
        painter.setClipPath(track);
        painter.setBrush(tint_.toQColor());
        painter.drawRect(fill);
    }
}

} // namespace Plivon
