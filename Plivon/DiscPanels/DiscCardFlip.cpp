#include "Plivon/DiscPanels/DiscCardFlip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Plivon::DiscCardFlip {

namespace {

/// One coordinate of the cubic Bézier with end points 0 and 1 and control values a and b, at parameter s.
double bezier(double a, double b, double s)
{
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

} // namespace

double easeInOut(double t)
{
    if (!(t > 0)) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    // x(s) increases monotonically, so the parameter of time t is found by bisection.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 60; ++step) {
        const double middle = (low + high) / 2;
        if (bezier(0.42, 0.58, middle) < t) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return bezier(0, 1, (low + high) / 2);
}

QTransform transform(QSizeF size, double angle, double perspective)
{
    const double distance = std::max(size.width(), size.height()) / std::max(perspective, 1e-6);
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    // A point x from the centre line goes to x cos a across and x sin a in depth; the depth divides both
    // coordinates by 1 + x sin a / d.
    const QTransform projection(cosine, 0, sine / distance, 0, 1, 0, 0, 0, 1);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    return QTransform::fromTranslate(-cx, -cy) * projection * QTransform::fromTranslate(cx, cy);
}

FaceState front(double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    return {std::numbers::pi * p, 1 - p};
}

FaceState back(double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    return {-std::numbers::pi * (1 - p), p};
}

void paint(QPainter& painter, QSizeF size, const QImage& front, const QImage& back, double progress)
{
    const auto draw = [&](const QImage& image, FaceState state, double perspective) {
        if (state.opacity <= 0 || image.isNull()) {
            return;
        }
        painter.save();
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setOpacity(painter.opacity() * state.opacity);
        painter.setTransform(transform(size, state.angle, perspective), true);
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
        painter.restore();
    };
    // The back lies over the front, as the faces are stacked.
    draw(front, DiscCardFlip::front(progress), frontPerspective);
    draw(back, DiscCardFlip::back(progress), backPerspective);
}

} // namespace Plivon::DiscCardFlip
