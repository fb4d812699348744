/*
 * Tracks whether the pointer is over this widget and whether a left press started on it,
 * repainting only when hover changes, and calls onClick when that press is released inside the
 * widget.
 */
#include "Plivon/DiscPanels/HoverClickArea.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace Plivon {

HoverClickArea::HoverClickArea(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HoverClickArea::setHovered(bool hovered)
{
    // An unchanged value returns early, so repeated enter or leave events cause no repaint.
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    update();
}

void HoverClickArea::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void HoverClickArea::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverClickArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
}

void HoverClickArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    // The callback may change or delete what holds this widget: nothing of it is touched afterwards.
    if (rect().contains(event->position().toPoint()) && onClick) {
        const auto callback = onClick;
        callback();
    }
}

void HoverClickArea::hideEvent(QHideEvent* event)
{
    // Clearing both on hide keeps a press or hover from an earlier showing from carrying over when
    // the widget is shown again.
    pressed_ = false;
    setHovered(false);
    QWidget::hideEvent(event);
}

} // namespace Plivon
