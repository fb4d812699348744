/*
 * Lays out, draws and drives a ruler-shaped slider. Geometry is rebuilt from the configuration for
 * every paint and pointer event: it turns the hundredths from the lower to the upper bound into
 * tick columns, thins the labels, and places the cursor. The widget itself keeps only pointer
 * state. A press on the cursor starts a drag that selects on every move. A press on the strip
 * starts a tap that selects on release, unless the pointer moved past the drag distance or left
 * the strip. select maps x to a value with selectedValue, parks the drawn cursor on that value's
 * tick and calls onValueChanged.
 */
#include "Plivon/Controls/RulerSlider.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Controls/ControlLengths.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"

namespace Plivon {

namespace {

// Scaled values stay where doubles still count whole hundredths exactly.
constexpr double scaledLimit = 9007199254740992.0; // 2^53

// Each tick column has half a point on either side, except before value 0 and after the maximum.
// Two neighbours' margins make up the 1-point gap that rulerTickCounts counts as TickLevel::gap.
constexpr double tickMargin = 0.5;
constexpr double labelWidth = 32;
constexpr double labelHeight = 24;
// The tick of the lowest valid value is drawn as tall as a unit's.
constexpr double minimumValidTickHeight = 12;
constexpr double cursorWidth = 2.5;
constexpr double cursorHeight = 18;
constexpr double cursorRadius = 1.25;
constexpr double cursorHorizontalHitMargin = 5;
// The cursor bar is 2.5 × 18, so with these margins its pointer target is 12.5 × 27.
constexpr double cursorVerticalHitMargin = 4.5;
// Nothing is laid out further right than this beyond the widget's own width.
constexpr double layoutLimit = 1e6;

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

} // namespace

RulerSlider::Configuration RulerSlider::Configuration::sanitized() const
{
    Configuration result = *this;
    for (double* value : {&result.minimumValidValue, &result.maximumValidValue, &result.currentValue,
                          &result.upperBound, &result.lowerBound, &result.width}) {
        *value = finiteOrZero(*value);
    }
    return result;
}

double RulerSlider::tickWidth(TickLevel level)
{
    switch (level) {
    case TickLevel::unit:
    case TickLevel::half:
        return 1.5;
    case TickLevel::tenth:
    case TickLevel::hundredth:
        return 0.5;
    case TickLevel::gap:
        return 1.0;
    }
    return 0;
}

double RulerSlider::tickHeight(TickLevel level)
{
    switch (level) {
    case TickLevel::unit:
        return 12;
    case TickLevel::half:
        return 10;
    case TickLevel::tenth:
        return 8;
    case TickLevel::hundredth:
        return 4;
    case TickLevel::gap:
        return 0;
    }
    return 0;
}

RulerSlider::TickLevel RulerSlider::tickLevel(int64_t scaledValue)
{
    // Checked from the coarsest class down, so 100 is a unit and not a half. C++'s remainder is 0
    // for negative multiples too, so −150 is a half.
    if (scaledValue % 100 == 0) {
        return TickLevel::unit;
    }
    if (scaledValue % 50 == 0) {
        return TickLevel::half;
    }
    if (scaledValue % 10 == 0) {
        return TickLevel::tenth;
    }
    return TickLevel::hundredth;
}

int64_t RulerSlider::scaled(double value)
{
    // std::round rounds halves away from zero: 0.125 gives 12.5 hundredths, which rounds to 13.
    const double hundredths = std::round(value * 100);
    if (!std::isfinite(hundredths)) {
        // An overflow to infinity saturates at ±2^53 instead of converting an infinite double to
        // int64_t; NaN counts as 0.
        return std::isnan(hundredths) ? 0 : static_cast<int64_t>(hundredths > 0 ? scaledLimit : -scaledLimit);
    }
    return static_cast<int64_t>(std::clamp(hundredths, -scaledLimit, scaledLimit));
}

std::map<RulerSlider::TickLevel, int64_t> RulerSlider::rulerTickCounts(double value)
{
    const int64_t n = scaled(value);
    if (n < 0) {
        return {};
    }
    // Ticks 0 … n: the multiples of 100, of 50, of 10 and all of them, each class without the ones before it.
    const int64_t units = n / 100 + 1;
    const int64_t fifties = n / 50 + 1;
    const int64_t tens = n / 10 + 1;
    return {{TickLevel::unit, units},
            {TickLevel::half, fifties - units},
            {TickLevel::tenth, tens - fifties},
            {TickLevel::hundredth, n + 1 - tens},
            {TickLevel::gap, n}};
}

double RulerSlider::rulerWidth(double value)
{
    const auto counts = rulerTickCounts(value);
    double width = 0;
    for (TickLevel level : allTickLevels) {
        const auto count = counts.find(level);
        // Example for 0.10: one unit 1.5, one tenth 0.5, nine hundredths 4.5 and ten gaps 10,
        // giving 16.5. That ends at the right edge of the value's own tick.
        width += static_cast<double>(count == counts.end() ? 0 : count->second) * tickWidth(level);
    }
    return width;
}

double RulerSlider::cursorPosition(double value)
{
    // The tick's centre is half its width before the right edge: 0.75 for the 1.5-wide halves and
    // units, and 0.25 otherwise. Example: 0.10 gives 16.5 − 0.25 = 16.25, matching a tick laid out
    // over 16.0…16.5.
    return rulerWidth(value) - (scaled(value) % 50 == 0 ? 0.75 : 0.25);
}

std::optional<double> RulerSlider::selectedValue(const Configuration& configuration, double x)
{
    const Configuration c = configuration.sanitized();
    if (!(c.width > 0) || std::isnan(x)) {
        return std::nullopt;
    }
    const double lowest = cursorPosition(c.minimumValidValue);
    // x is held between the minimum valid value's tick and the width. Example: width 457.5,
    // maximum 3, x 228.75 gives 1.50. With minimum 0.10 a tap at x 0 gives 16.25 / 457.5 × 3 ≈
    // 0.107, which rounds to 0.11.
    const double fraction = std::min(c.width, std::max(x, lowest)) / c.width;
    return std::round(c.maximumValidValue * fraction * 100) / 100;
}

RulerSlider::Geometry::Geometry(const Configuration& configuration, std::optional<double> dragX)
{
    const Configuration c = configuration.sanitized();
    const int64_t lower = scaled(c.lowerBound);
    const int64_t upper = scaled(c.upperBound);
    const int64_t minimum = scaled(c.minimumValidValue);
    const int64_t maximum = scaled(c.maximumValidValue);
    const int64_t current = scaled(c.currentValue);
    // Ticks stop once the running x passes the width (at most 1e6) plus margin, so the loop's
    // length is bounded by the room to fill, not by the bounds.
    const double limit = std::min(std::max(c.width, 0.0), layoutLimit) + margin;

    double x = 0;
    double tallest = 0;
    for (int64_t value = lower; value <= upper && x <= limit; ++value) {
        const TickLevel level = tickLevel(value);
        double height = tickHeight(level);
        // Only tenths and hundredths are raised to 12; a minimum that falls on a half keeps its
        // height of 10.
        if (value == minimum && (level == TickLevel::tenth || level == TickLevel::hundredth)) {
            height = minimumValidTickHeight;
        }
        const double leading = value == 0 ? 0 : tickMargin;
        const double trailing = value == maximum ? 0 : tickMargin;
        const double width = tickWidth(level);
        const double columnWidth = leading + width + trailing;
        ticks_.push_back({value, level, QRectF(x + leading, tickCentreY - height / 2, width, height),
                          c.enabled && minimum <= value && value <= current});
        if (value % 100 == 0 || value == minimum) {
            const bool isMinimum = value == minimum;
            char text[32];
            // Hundredths are printed with two decimals: value 150 gives "1.50".
            std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value) * 0.01);
            Label label{value,
                        QString::fromLatin1(text),
                        systemFont(isMinimum ? 8 : 10, QFont::Normal, true, isMinimum),
                        QRectF(x + columnWidth / 2 - labelWidth / 2, tickCentreY + height / 2, labelWidth,
                               labelHeight),
                        {},
                        c.enabled && value >= minimum};
            // Drawn centred by its advance; the ink may reach beyond it (an italic's slant).
            const QFontMetricsF metrics(label.font);
            // The text is drawn centred by its advance, so its ink starts at start + ink.left, and
            // textRect is what the overlap test compares.
            const double start = label.frame.center().x() - metrics.horizontalAdvance(label.text) / 2;
            const QRectF ink = metrics.boundingRect(label.text);
            label.textRect = QRectF(start + ink.left(), label.frame.top(), ink.width(), label.frame.height());
            labels_.push_back(std::move(label));
        }
        // The strip is as tall as the tallest tick plus a label, so it takes in the labels.
        tallest = std::max(tallest, height + labelHeight);
        x += columnWidth;
    }
    // Labels never run into one another: the lowest valid value's is kept first (nothing else shows where the valid
    // range starts), then every other one that keeps its distance from those kept.
    std::vector<Label> kept;
    // Two labels collide when their text spans overlap or come within minimumLabelGap of each
    // other, on either side.
    const auto fits = [&](const Label& label) {
        return std::none_of(kept.begin(), kept.end(), [&](const Label& other) {
            return label.textRect.left() < other.textRect.right() + minimumLabelGap &&
                   other.textRect.left() < label.textRect.right() + minimumLabelGap;
        });
    };
    // The minimum's label is tried first, so it always survives. The others follow in value order,
    // so a unit label too close to it is the one dropped.
    for (const bool minimumPass : {true, false}) {
        for (const Label& label : labels_) {
            if ((label.scaledValue == minimum) == minimumPass && fits(label)) {
                kept.push_back(label);
            }
        }
    }
    // The minimum's label entered first, so the kept labels are put back into value order.
    std::sort(kept.begin(), kept.end(),
              [](const Label& a, const Label& b) { return a.scaledValue < b.scaledValue; });
    labels_ = std::move(kept);
    enabled_ = c.enabled;

    // Spans everything laid out, from 0 to the final x, and is centred vertically on the ruler's
    // middle at 21.
    stripRect_ = QRectF(0, rulerHeight / 2 - tallest / 2, x, tallest);
    for (const Tick& tick : ticks_) {
        // Unites the null rectangle it starts as with every tick and kept label frame; the shadow
        // is painted over this area.
        scaleBounds_ |= tick.rect;
    }
    for (const Label& label : labels_) {
        scaleBounds_ |= label.frame;
    }
    // The inputs the scale depends on; the width enters only through limit. The cursor is not in
    // this key because it is painted separately.
    scaleKey_.add(c.enabled).add(lower).add(upper).add(minimum).add(maximum).add(current).add(limit);
    if (c.enabled) {
        // While dragging, the cursor follows the x set by select; otherwise it sits on the current
        // value's tick.
        const double centreX = dragX ? *dragX : cursorPosition(c.currentValue);
        cursorRect_ = QRectF(centreX - cursorWidth / 2, tickCentreY - cursorHeight / 2, cursorWidth, cursorHeight);
    }
}

std::optional<QRectF> RulerSlider::Geometry::cursorHitRect() const
{
    if (!cursorRect_) {
        return std::nullopt;
    }
    return cursorRect_->adjusted(-cursorHorizontalHitMargin, -cursorVerticalHitMargin, cursorHorizontalHitMargin,
                                 cursorVerticalHitMargin);
}

Color RulerSlider::Geometry::labelColor(bool enabled, bool lit)
{
    if (!enabled) {
        return Color::controlGray.withOpacity(0.25);
    }
    return lit ? Color::Platform::primary.withOpacity(0.85) : Color::Platform::secondaryLabel;
}

void RulerSlider::Geometry::paintScale(QPainter& painter) const
{
    const QColor lit = Color::controlGray.toQColor();
    const QColor dim = Color::controlGray.withOpacity(0.25).toQColor();
    for (const Tick& tick : ticks_) {
        painter.fillRect(tick.rect, tick.lit ? lit : dim);
    }
    for (const Label& label : labels_) {
        painter.setFont(label.font);
        painter.setPen(labelColor(enabled_, label.lit).toQColor());
        painter.drawText(label.frame, Qt::AlignCenter | Qt::TextDontClip, label.text);
    }
}

void RulerSlider::Geometry::paint(QPainter& painter, QPointF origin, const Theme& theme) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!scaleBounds_.isEmpty()) {
        const QPointF corner = scaleBounds_.topLeft();
        ButtonShadowViewModifier::paint(painter, scaleBounds_, scaleKey_, [&](QPainter& layer) {
            // The layer's coordinates start at the scale bounds' top-left, so painting is shifted
            // back to ruler coordinates.
            layer.translate(-corner);
            paintScale(layer);
        });
    }
    if (cursorRect_) {
        EffectKey key("RulerSliderCursor");
        key.add(theme.accentColor);
        const BloomViewModifier glow{Bloom::Colors(theme.accentColor), theme.glowProfile};
        glow.paint(painter, *cursorRect_, key, [&](QPainter& layer) {
            // The cursor layer is drawn at the cursor's size with its own origin at the
            // rectangle's top-left.
            layer.fillPath(continuousRoundedRect(QRectF(QPointF(0, 0), cursorRect_->size()),
                                                 CornerRadii::all(cursorRadius)),
                           theme.accentColor.toQColor());
        });
    }
    painter.restore();
}

RulerSlider::RulerSlider(Configuration configuration, Theme theme, QWidget* parent)
    : QWidget(parent), configuration_(configuration), theme_(std::move(theme))
{
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed to sizeHint. Mouse tracking lets hover pointers update without a button
    // held.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void RulerSlider::setConfiguration(const Configuration& configuration)
{
    if (configuration == configuration_) {
        return;
    }
    // Only the width changes sizeHint, so only a width change asks for a new layout.
    const bool resized = configuration.width != configuration_.width;
    configuration_ = configuration;
    // Without this reset, a drag or tap that was under way could end on a ruler that no longer
    // reacts, and a hand pointer would stay.
    if (!configuration_.enabled) {
        // A disabled ruler neither drags nor hovers.
        dragging_ = false;
        hoveringCursor_ = false;
        hoveringScale_ = false;
        tapStart_.reset();
        unsetCursor();
    }
    if (resized) {
        updateGeometry();
    }
    update();
}

void RulerSlider::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

QPointF RulerSlider::rulerOrigin() const
{
    return QPointF(margin, margin + (configuration_.verticalOffset ? verticalOffsetLength : 0));
}

RulerSlider::Geometry RulerSlider::geometry() const
{
    return Geometry(configuration_, dragging_ ? std::optional<double>(cursorXPosition_) : std::nullopt);
}

QSize RulerSlider::sizeHint() const
{
    // The width plus the margin on both sides; the height is 42 + 24 = 66 whether or not the ruler
    // is offset.
    return QSize(wholePixels(configuration_.sanitized().width) + static_cast<int>(2 * margin),
                 static_cast<int>(rulerHeight + 2 * margin));
}

void RulerSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    geometry().paint(painter, rulerOrigin(), theme_);
}

void RulerSlider::select(double x)
{
    const auto value = selectedValue(configuration_, x);
    if (!value) {
        return;
    }
    // The drawn cursor snaps to the chosen value's tick, not to the raw x.
    cursorXPosition_ = cursorPosition(*value);
    update();
    if (onValueChanged) {
        // A copy is called, so the callback may reassign onValueChanged without destroying the
        // function that is running.
        const auto callback = onValueChanged;
        callback(*value);
    }
}

void RulerSlider::updateHover(QPointF rulerPoint)
{
    if (!configuration_.enabled) {
        return;
    }
    const Geometry parts = geometry();
    const auto cursorHit = parts.cursorHitRect();
    hoveringCursor_ = cursorHit && cursorHit->contains(rulerPoint);
    hoveringScale_ = parts.stripRect().contains(rulerPoint);
    applyPointer();
}

void RulerSlider::applyPointer()
{
    // Precedence: dragging, then hovering the cursor, then hovering the strip, then the plain
    // arrow.
    if (dragging_) {
        setCursor(Qt::ClosedHandCursor);
    } else if (hoveringCursor_) {
        setCursor(Qt::OpenHandCursor);
    } else if (hoveringScale_) {
        setCursor(Qt::PointingHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void RulerSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !configuration_.enabled) {
        event->ignore();
        return;
    }
    const QPointF point = event->position() - rulerOrigin();
    const Geometry parts = geometry();
    const auto cursorHit = parts.cursorHitRect();
    // A press on the cursor selects straight away at the pressed x and starts the drag.
    if (cursorHit && cursorHit->contains(point)) {
        dragging_ = true;
        tapStart_.reset();
        applyPointer();
        select(point.x());
        return;
    }
    // A press on the strip only records where it started; the value is chosen on release.
    if (parts.stripRect().contains(point)) {
        tapStart_ = point;
        return;
    }
    // Presses outside the cursor and strip are ignored so the parent can handle them.
    event->ignore();
}

void RulerSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!configuration_.enabled) {
        return;
    }
    const QPointF point = event->position() - rulerOrigin();
    if (dragging_) {
        select(point.x());
    } else if (tapStart_ && (point - *tapStart_).manhattanLength() > QApplication::startDragDistance()) {
        // Moved too far for a tap; a drag on the strip does nothing.
        tapStart_.reset();
    }
    // Hover is refreshed even while dragging; applyPointer keeps the closed hand until the drag
    // ends.
    updateHover(point);
}

void RulerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !configuration_.enabled) {
        event->ignore();
        return;
    }
    const QPointF point = event->position() - rulerOrigin();
    if (dragging_) {
        dragging_ = false;
        // Once dragging_ is false, geometry puts the cursor back on the current value, so a
        // repaint is needed.
        updateHover(point);
        update();
        return;
    }
    if (tapStart_) {
        tapStart_.reset();
        // The tap counts only if the release is still inside the strip.
        if (geometry().stripRect().contains(point)) {
            select(point.x());
        }
    }
}

void RulerSlider::leaveEvent(QEvent* event)
{
    hoveringCursor_ = false;
    hoveringScale_ = false;
    // A disabled ruler has had its pointer unset by setConfiguration and is left that way.
    if (configuration_.enabled) {
        applyPointer();
    }
    QWidget::leaveEvent(event);
}

void RulerSlider::hideEvent(QHideEvent* event)
{
    // A drag or tap under way must not survive the widget being hidden; the hover flags are left
    // as they are.
    dragging_ = false;
    tapStart_.reset();
    QWidget::hideEvent(event);
}

} // namespace Plivon
