/*
 * Lays out, paints and hit-tests a row of picker segments, and reports which segment a left-button
 * press ended on. The static layout, rowSize, segmentAt and paint work only on the segments they
 * are given. The widget keeps the labels and selected flags and rebuilds segments_ from them
 * whenever they or the size change. A press is tracked in pressedIndex_ and handed to the subclass
 * through segmentReleased on release.
 */
#include "Plivon/Controls/ThemedSegmentedPicker.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "Plivon/Controls/ThemedControlStyle.h"

namespace Plivon {

ThemedSegmentedPickerView::ThemedSegmentedPickerView(Theme theme, ThemeControlSize controlSize, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), controlSize_(controlSize)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::vector<ThemedSegmentedPickerView::PickerSegment>
ThemedSegmentedPickerView::layout(const std::vector<QString>& labels, const std::vector<bool>& selected,
                                  ThemeControlSize controlSize)
{
    // Example at small size (paddings 8 × 2) with labels 30, 50 and 20 wide: the widths are 46, 66
    // and 36 at x 0, 46 and 112, so the row is 148 wide; all segments share one height, the font's
    // height plus 4.
    const ThemeControlMetrics m = metrics(controlSize);
    const QFontMetricsF font(controlFont(controlSize));
    const double height = font.height() + 2 * m.verticalPadding;
    std::vector<PickerSegment> segments;
    segments.reserve(labels.size());
    double x = 0;
    for (size_t index = 0; index < labels.size(); ++index) {
        PickerSegment segment;
        segment.label = labels[index];
        // A label with no flag in `selected` counts as unselected.
        segment.isSelected = index < selected.size() && selected[index];
        const double width = font.horizontalAdvance(segment.label) + 2 * m.horizontalPadding;
        segment.frame = QRectF(x, 0, width, height);
        // Leading values fill the first and fourth places and trailing values the second and
        // third, so an unselected middle segment gets all zeros.
        const double leading = index == 0 || segment.isSelected ? m.cornerRadius : 0;
        const double trailing = index + 1 == labels.size() || segment.isSelected ? m.cornerRadius : 0;
        segment.radii = {leading, trailing, trailing, leading};
        segment.baseline = m.verticalPadding + font.ascent();
        segments.push_back(std::move(segment));
        x += width;
    }
    return segments;
}

QSizeF ThemedSegmentedPickerView::rowSize(const std::vector<PickerSegment>& segments)
{
    if (segments.empty()) {
        return {};
    }
    // Segments start at x 0 and touch, so the last one's right edge is the row's width. An empty
    // row has size zero.
    return QSizeF(segments.back().frame.right(), segments.back().frame.height());
}

std::optional<int> ThemedSegmentedPickerView::segmentAt(const std::vector<PickerSegment>& segments, QPointF point)
{
    for (size_t index = 0; index < segments.size(); ++index) {
        const QRectF& frame = segments[index].frame;
        // Segments touch: a point on a shared edge belongs to the segment on its right.
        if (point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
            point.y() < frame.bottom()) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

void ThemedSegmentedPickerView::paint(QPainter& painter, QPointF origin, const std::vector<PickerSegment>& segments,
                                      ThemeControlSize controlSize, const Theme& theme, bool active,
                                      std::optional<int> pressedIndex)
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(controlFont(controlSize));
    const double horizontalPadding = metrics(controlSize).horizontalPadding;
    for (size_t index = 0; index < segments.size(); ++index) {
        const PickerSegment& segment = segments[index];
        const bool pressed = pressedIndex && *pressedIndex == static_cast<int>(index);
        const ThemedControlColors colors =
            ThemedControlStyle::segmentColors(theme, segment.isSelected, active, pressed);
        const QPainterPath shape = continuousRoundedRect(segment.frame, segment.radii);
        painter.fillPath(shape, colors.background.toQColor());
        // The inner restore drops this segment's clip; without it, the next segment's fill would
        // be clipped to this shape.
        painter.save();
        painter.setClipPath(shape);
        painter.setPen(colors.text.toQColor());
        painter.drawText(QPointF(segment.frame.left() + horizontalPadding, segment.baseline), segment.label);
        painter.restore();
    }
    painter.restore();
}

void ThemedSegmentedPickerView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

void ThemedSegmentedPickerView::setControlSize(ThemeControlSize controlSize)
{
    if (controlSize == controlSize_) {
        return;
    }
    controlSize_ = controlSize;
    // Widths and heights follow the font size, so the segments are laid out again and the size
    // hint is renewed.
    segments_ = layout(labels_, selected_, controlSize_);
    updateGeometry();
    update();
}

void ThemedSegmentedPickerView::setSegments(const std::vector<QString>& labels, const std::vector<bool>& selected)
{
    if (labels == labels_ && selected == selected_) {
        return;
    }
    // Only new labels move frames. New flags change radii and colours but not sizes, so they
    // repaint without updateGeometry.
    const bool resized = labels != labels_;
    labels_ = labels;
    selected_ = selected;
    segments_ = layout(labels_, selected_, controlSize_);
    // A press on a segment that no longer exists is dropped, so its release cannot report an index
    // past the end.
    if (pressedIndex_ && static_cast<size_t>(*pressedIndex_) >= segments_.size()) {
        pressedIndex_.reset();
    }
    if (resized) {
        updateGeometry();
    }
    update();
}

bool ThemedSegmentedPickerView::isWindowActive() const
{
    return isActiveWindow();
}

QPointF ThemedSegmentedPickerView::rowOrigin() const
{
    const QSizeF size = rowSize(segments_);
    return QPointF((width() - size.width()) / 2, (height() - size.height()) / 2);
}

QSize ThemedSegmentedPickerView::sizeHint() const
{
    const QSizeF size = rowSize(segments_);
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void ThemedSegmentedPickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rowOrigin(), segments_, controlSize_, theme_, isWindowActive(), pressedIndex_);
}

void ThemedSegmentedPickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The point is moved into row coordinates before the hit test. A press outside every segment
    // clears pressedIndex_ and is ignored, so the parent receives it.
    pressedIndex_ = segmentAt(segments_, event->position() - rowOrigin());
    if (!pressedIndex_) {
        event->ignore();
        return;
    }
    update();
}

void ThemedSegmentedPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressedIndex_) {
        event->ignore();
        return;
    }
    // The press is cleared and the repaint queued before segmentReleased runs, because that may
    // reset the segments or run a callback that removes the widget.
    const int index = *pressedIndex_;
    pressedIndex_.reset();
    update();
    segmentReleased(index);
}

void ThemedSegmentedPickerView::hideEvent(QHideEvent* event)
{
    // Hiding cancels a press, so no later release reports it.
    pressedIndex_.reset();
    QWidget::hideEvent(event);
}

void ThemedSegmentedPickerView::changeEvent(QEvent* event)
{
    // The selected segment turns grey in an inactive window, so a change of activation repaints.
    if (event->type() == QEvent::ActivationChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace Plivon
