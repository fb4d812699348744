#pragma once
// A horizontal slider drawn as a measuring ruler: a tick for every hundredth from the lower to the upper bound,
// taller at tenths, halves and whole units, a label under every whole unit and under the lowest valid value (a unit's
// label that would run into the lowest valid value's is left out), and a glowing cursor bar at the current value. Tapping the ruler or dragging the cursor reports the chosen value, in
// hundredths, through `onValueChanged`; the slider keeps no value of its own and shows what the caller sets next.
//
// The tap mapping is deliberately linear over the whole width although halves and units are wider ticks, so a tap on
// a tick can report its neighbour's value (see `selectedValue`).
//
// The ruler's coordinate space starts at the leading edge of the first tick, 42 pixels tall (moved 12 down with
// `verticalOffset`). The widget adds `margin` on every side for the cursor's glow and the ticks' shadow:
// `rulerOrigin` is where the ruler starts. Values that are not finite are drawn and used as 0; a ruler whose width
// is not positive ignores taps and drags. Main thread only; no keyboard focus.

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

class RulerSlider : public QWidget {
    Q_OBJECT

public:
    enum class TickLevel : uint8_t {
        unit,      ///< multiples of 1.00: 1.5 wide, 12 tall
        half,      ///< other multiples of 0.50: 1.5 wide, 10 tall
        tenth,     ///< other multiples of 0.10: 0.5 wide, 8 tall
        hundredth, ///< every other hundredth: 0.5 wide, 4 tall
        gap,       ///< the 1-pixel space between two neighbouring ticks
    };
    static constexpr std::array<TickLevel, 5> allTickLevels{TickLevel::unit, TickLevel::half, TickLevel::tenth,
                                                            TickLevel::hundredth, TickLevel::gap};

    /// What the caller sets; the slider derives the hundredths (scaled values) from it.
    struct Configuration {
        /// When false the ruler is dimmed, has no cursor and reacts to nothing.
        bool enabled = true;
        double minimumValidValue = 0;
        double maximumValidValue = 1;
        double currentValue = 0;
        double upperBound = 1;
        double lowerBound = 0;
        /// Draws the ruler 12 pixels lower.
        bool verticalOffset = false;
        /// The ruler's width; callers pass rulerWidth(upperBound).
        double width = 0;

        /// Every value that is not finite replaced by 0.
        Configuration sanitized() const;
        bool operator==(const Configuration&) const = default;
    };

    /// The empty space around the ruler inside the widget.
    static constexpr double margin = 12;
    /// The ruler's height (without the vertical offset).
    static constexpr double rulerHeight = 42;
    static constexpr double verticalOffsetLength = 12;
    /// The line all ticks are centred on, from the ruler's top.
    static constexpr double tickCentreY = 9;

    static double tickWidth(TickLevel level);
    /// The tick height of a level (0 for a gap).
    static double tickHeight(TickLevel level);
    /// The tick class of the hundredth `scaledValue`.
    static TickLevel tickLevel(int64_t scaledValue);

    /// x × 100 rounded to a whole number, halves away from zero; 0 for a value that is not finite, and limited to
    /// ±2^53.
    static int64_t scaled(double value);
    /// The number of ticks of each class from 0 to `value` and the gaps between them (all five classes); empty for
    /// a negative value.
    static std::map<TickLevel, int64_t> rulerTickCounts(double value);
    /// The width the ticks from 0 to `value` take with their gaps: 457.5 for 3.0; 0 for a negative value.
    static double rulerWidth(double value);
    /// The centre of the tick of `value` on a ruler starting at 0.
    static double cursorPosition(double value);
    /// The value a tap or drag at `x` (ruler coordinates) selects: the maximum valid value times the fraction of the
    /// width that x (at least the minimum valid value's tick, at most the width) makes, rounded to hundredths.
    /// Absent when the width is not positive.
    static std::optional<double> selectedValue(const Configuration& configuration, double x);

    /// The laid-out ruler, in ruler coordinates; it paints itself and answers where the strip and the cursor are.
    class Geometry {
    public:
        struct Tick {
            int64_t scaledValue = 0;
            TickLevel level = TickLevel::hundredth;
            QRectF rect;
            /// Drawn in full grey (between the minimum valid and the current value of an enabled ruler).
            bool lit = false;
        };
        struct Label {
            int64_t scaledValue = 0;
            QString text;
            QFont font;
            /// The 32 × 24 frame the text is centred in.
            QRectF frame;
            /// Across: where the text's ink lies in the frame (in the font's real measures); down: the frame.
            QRectF textRect;
            bool lit = false;
        };

        /// The least room between the texts of two labels; a label that would come closer to another is left out.
        static constexpr double minimumLabelGap = 4;
        /// The colour of a label: the platform's label colour for a valid value, its secondary-text colour for a
        /// value below the valid range (both legible on the player's backgrounds); on a disabled ruler the dim grey
        /// of the disabled controls.
        static Color labelColor(bool enabled, bool lit);

        /// `dragX` places the cursor while a drag is under way; otherwise it rests on the current value.
        Geometry(const Configuration& configuration, std::optional<double> dragX);

        const std::vector<Tick>& ticks() const { return ticks_; }
        const std::vector<Label>& labels() const { return labels_; }
        /// The row of tick columns: its bounding rectangle is where taps land.
        const QRectF& stripRect() const { return stripRect_; }
        /// The cursor bar; absent on a disabled ruler.
        const std::optional<QRectF>& cursorRect() const { return cursorRect_; }
        /// The part around the cursor that responds to the pointer; absent on a disabled ruler.
        std::optional<QRectF> cursorHitRect() const;

        /// Draws the ruler with its origin at `origin`: the ticks and labels with the button shadow under them, and
        /// the cursor with the theme's glow.
        void paint(QPainter& painter, QPointF origin, const Theme& theme) const;

    private:
        void paintScale(QPainter& painter) const;

        std::vector<Tick> ticks_;
        std::vector<Label> labels_;
        bool enabled_ = true;
        QRectF stripRect_;
        QRectF scaleBounds_;
        std::optional<QRectF> cursorRect_;
        /// Names the ticks and labels for the effect cache.
        EffectKey scaleKey_{"RulerSliderScale"};
    };

    RulerSlider(Configuration configuration, Theme theme, QWidget* parent = nullptr);

    const Configuration& configuration() const { return configuration_; }
    void setConfiguration(const Configuration& configuration);
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);

    /// Receives every value a tap or a change of a cursor drag selects.
    std::function<void(double value)> onValueChanged;

    bool isDragging() const { return dragging_; }
    bool isHoveringCursor() const { return hoveringCursor_; }
    bool isHoveringScale() const { return hoveringScale_; }
    /// Where the cursor is drawn while dragged.
    double cursorXPosition() const { return cursorXPosition_; }
    /// The ruler's origin in the widget.
    QPointF rulerOrigin() const;
    Geometry geometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// Selects the value at `x` (ruler coordinates): moves the drag cursor there and reports it.
    void select(double x);
    void updateHover(QPointF rulerPoint);
    void applyPointer();

    Configuration configuration_;
    Theme theme_;
    bool dragging_ = false;
    bool hoveringCursor_ = false;
    bool hoveringScale_ = false;
    double cursorXPosition_ = 0;
    /// Where a press on the strip went down, until it ends as a tap or moves too far.
    std::optional<QPointF> tapStart_;
};

} // namespace Plivon
