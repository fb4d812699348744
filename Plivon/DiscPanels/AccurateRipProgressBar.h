#pragma once
// The determinate progress bar of the AccurateRip panel: a thin rounded track, filled from the leading end in the
// theme's accent colour up to the fraction (clamped to 0…1; a fraction that is not a number counts as 0).

#include <QWidget>

#include "Plivon/Graphics/Color.h"

namespace Plivon {

class AccurateRipProgressBar final : public QWidget {
public:
    /// The track's thickness, in logical pixels; the widget is taller by a margin above and below.
    static constexpr double barHeight = 6;

    explicit AccurateRipProgressBar(Color tint, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    const Color& tint() const { return tint_; }
    void setTint(const Color& tint);

    /// The filled part, in widget coordinates; empty at 0.
    QRectF fillRect() const;
    /// The whole track, in widget coordinates.
    QRectF trackRect() const;

    QSize sizeHint() const override { return QSize(192, 14); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color tint_;
    double fraction_ = 0;
};

} // namespace Plivon
