#pragma once
// The amplifier's volume dial: a round knob ringed by eleven LEDs. Dragging around the knob sets the player's volume
// in hundredths; pressing an LED sets that LED's level. The dial shows the view model's volume three ways (the lit
// LEDs, a pointer dot on the knob, a ring of light around it), so what it shows always comes back through the
// player's volume report, never straight from the pointer.
//
// Angles are radians counterclockwise from the x axis with y up; the point at angle a and distance r from (cx, cy)
// is (cx + r cos a, cy − r sin a) in the view's coordinates. The dial travels from the zero marker clockwise over the
// top to the one marker; the gap between them snaps to 0 (its left half) or 1 (its right half).
//
// The drawing area is 72 × 60 pixels; the widget keeps `margin` around it for the LEDs' glow (`areaOrigin`). A
// double click on the knob (not on an LED) emits `doubleClicked`, for the caller's mute. Wheel turns and keys are
// not the dial's. Main thread only; the view model's setVolume is called synchronously from the pointer handlers.

#include <QPointer>
#include <QWidget>

#include <optional>

#include "Plivon/Themes/Theme.h"

namespace Plivon {

class PlayerViewModel;

class AudioVolumeDialView : public QWidget {
    Q_OBJECT

public:
    static constexpr double areaWidth = 72;
    static constexpr double areaHeight = 60;
    static constexpr int ledCount = 11;
    /// How far the pointer must move from where it went down before turning the knob.
    static constexpr double dragThreshold = 10;

    /// The dial's geometry for a pair of markers, in drawing-area coordinates; it paints the dial and answers what
    /// lies under a point.
    class Geometry {
    public:
        Geometry(double zeroMarkerAngle, double oneMarkerAngle);

        double zeroMarkerAngle() const { return zero_; }
        double oneMarkerAngle() const { return one_; }
        /// The angle the dial travels from the zero marker to the one marker (negative: clockwise).
        double sweep() const { return sweep_; }
        /// The middle of the gap between the markers.
        double deadZoneMidpoint() const { return mid_; }

        /// The level of a pointer at angle `angle` (0 … 2π) about the pivot, in hundredths; the gap snaps.
        double dialLevel(double angle) const;

        /// The knob's centre, (36, 36).
        static QPointF knobCentre();
        /// The point the pointer's angle is measured about, the area's centre (36, 30).
        static QPointF pivot();
        /// The pointer's angle about the pivot, in 0 … 2π.
        static double angleAt(QPointF point);

        /// The level LED `index` (0 … 10) stands for: (10 − index) / 10 in single precision.
        static float ledLevel(int index);
        QPointF ledCentre(int index) const;
        /// An LED is lit when its level is at most the volume, compared in single precision.
        static bool isLit(int index, float volume) { return ledLevel(index) <= volume; }
        /// The LED whose 16 × 16 square holds `point`; where squares overlap, the one drawn last (higher index).
        std::optional<int> ledAt(QPointF point) const;
        /// Whether `point` lies on the knob (the outer ring's circle, diameter 48).
        static bool isOnKnob(QPointF point);
        /// The centre of the pointer dot at a volume: 16 from the knob's centre at zero − sweep × volume.
        QPointF pointerDotCentre(float volume) const;
        /// The opacity of the ring of light: log10(1 + 3v) / 0.60206, kept within 0 … 1.
        static double ringOpacity(float volume);

        /// Draws the dial for `volume` with the drawing area's top-left corner at `origin`.
        void paint(QPainter& painter, QPointF origin, float volume, const Theme& theme) const;

    private:
        double zero_;
        double one_;
        double sweep_;
        double mid_;
    };

    /// The room kept around the drawing area for the LEDs' glow.
    static double margin();

    /// `ledThickness`, `tmpLevel` and `height` are the caller's and change nothing of the drawing; `startLevel` is
    /// the first value of the level a knob drag leaves behind.
    AudioVolumeDialView(PlayerViewModel& playerVM, double ledThickness, double startLevel, double tmpLevel, Theme theme,
                        double height, double zeroMarkerAngle, double oneMarkerAngle, QWidget* parent = nullptr);

    const Geometry& geometry() const { return geometry_; }
    /// The view model's volume when the last knob drag ended.
    double startLevel() const { return startLevel_; }
    double ledThickness() const { return ledThickness_; }
    double tmpLevel() const { return tmpLevel_; }
    double dialHeight() const { return height_; }
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    /// The drawing area's top-left corner in the widget.
    QPointF areaOrigin() const;
    /// The level of the pointer at `angle` with this dial's markers.
    double dialLevel(double angle) const { return geometry_.dialLevel(angle); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    /// A double click on the knob ended.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// Starts the LED press or the knob drag under `point` (area coordinates); answers whether one started.
    bool beginPress(QPointF point);
    void setPlayerVolume(float volume);
    float shownVolume() const;
    void resetPress();

    QPointer<PlayerViewModel> playerVM_;
    double ledThickness_;
    double startLevel_;
    double tmpLevel_;
    Theme theme_;
    double height_;
    Geometry geometry_;

    /// The LED being pressed.
    std::optional<int> pressedLED_;
    /// Where a press on the knob went down; the drag turns the knob once it has moved far enough.
    std::optional<QPointF> knobPress_;
    bool turning_ = false;
    /// The press under way is the second of a double click on the knob.
    bool doubleClickPress_ = false;
};

} // namespace Plivon
