#pragma once
// The dark ground of the player details (and of the appearance preview's sample list): a vertical gradient from a 5 %
// grey at the top to a 9 % grey at the bottom, and over the content a black shadow fading in from the top and bottom
// edges, at most 64 points deep each. The shadow overlay lets the pointer through to the content beneath.

#include <QGradientStops>
#include <QLinearGradient>
#include <QRectF>
#include <QWidget>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

struct DarkBackgroundAndShadow {
    static constexpr double shadowOpacity = 0.42;
    static constexpr int shadowSteps = 12;
    static constexpr double stripMaximumHeight = 64;

    /// The grayscale ramp at 0.05 and at 0.09.
    static Color topColor();
    static Color bottomColor();

    /// The stops of a fade: n + 1 stops at t = i / n, each `color` with its opacity times (1 − t)³ (one minus the
    /// ease-out cubic of t). At least one step.
    static QGradientStops fadeStops(const Color& color, int steps);
    /// A linear gradient of those stops from `start` to `end`.
    static QLinearGradient makeFadeGradient(const Color& color, int steps, QPointF start, QPointF end);
    /// Each strip's height in an area of `height`: 64, or less in an area too short for two.
    static double stripHeight(double height);

    static void paintBackground(QPainter& painter, const QRectF& rect);
    static void paintShadows(QPainter& painter, const QRectF& rect);

    /// The shadow strips as a widget laid over content: as large as its parent, transparent to the pointer. It is
    /// raised when made; a parent that adds children later raises it again.
    class Overlay : public QWidget {
    public:
        explicit Overlay(QWidget* parent);

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
    };
};

} // namespace Plivon
