/*
 * Paints the dark ground of the details and its edge shadows. paintBackground fills a vertical
 * gradient between two grayscale ramp colours; paintShadows lays a black strip along the top and
 * bottom edges whose opacity fades on an ease-out curve, built by fadeStops and makeFadeGradient.
 * Overlay is a child widget that follows its parent's size through an event filter and paints only
 * the shadows, so clicks reach the content beneath.
 */
#include "Plivon/PlayerWindow/DarkBackgroundAndShadow.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Themes/ColorMap.h"

namespace Plivon {

Color DarkBackgroundAndShadow::topColor()
{
    return ColorMap::grayscale().colorAt(0.05);
}

Color DarkBackgroundAndShadow::bottomColor()
{
    return ColorMap::grayscale().colorAt(0.09);
}

QGradientStops DarkBackgroundAndShadow::fadeStops(const Color& color, int steps)
{
    const int n = std::max(1, steps);
    QGradientStops stops;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        // Example: at t = 0.5 the ease-out is 0.875, so that stop gets 1 − 0.875 = 0.125 as its
        // opacity factor.
        const double easeOut = 1 - std::pow(1 - t, 3);
        stops.append({t, color.withOpacity(1 - easeOut).toQColor()});
    }
    return stops;
}

QLinearGradient DarkBackgroundAndShadow::makeFadeGradient(const Color& color, int steps, QPointF start, QPointF end)
{
    QLinearGradient gradient(start, end);
    gradient.setStops(fadeStops(color, steps));
    return gradient;
}

double DarkBackgroundAndShadow::stripHeight(double height)
{
    // An area 100 tall gives strips of 50, so the two meet in the middle without overlapping; an
    // area 200 tall gives 64.
    return std::clamp(height / 2, 0.0, stripMaximumHeight);
}

void DarkBackgroundAndShadow::paintBackground(QPainter& painter, const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, topColor().toQColor());
    gradient.setColorAt(1, bottomColor().toQColor());
    painter.fillRect(rect, gradient);
}

void DarkBackgroundAndShadow::paintShadows(QPainter& painter, const QRectF& rect)
{
    const double strip = stripHeight(rect.height());
    if (strip <= 0) {
        return;
    }
    const Color shadow = Color::black.withOpacity(shadowOpacity);
    const QRectF top(rect.left(), rect.top(), rect.width(), strip);
    painter.fillRect(top, makeFadeGradient(shadow, shadowSteps, top.topLeft(), top.bottomLeft()));
    const QRectF bottom(rect.left(), rect.bottom() - strip, rect.width(), strip);
    // The bottom gradient runs upward so that its darkest stop lies on the bottom edge.
    painter.fillRect(bottom, makeFadeGradient(shadow, shadowSteps, bottom.bottomLeft(), bottom.topLeft()));
}

DarkBackgroundAndShadow::Overlay::Overlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

bool DarkBackgroundAndShadow::Overlay::eventFilter(QObject* watched, QEvent* event)
{
    // Only the parent's resizes matter here; every event still goes on to the base filter.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void DarkBackgroundAndShadow::Overlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintShadows(painter, QRectF(rect()));
}

} // namespace Plivon
