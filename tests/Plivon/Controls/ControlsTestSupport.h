#pragma once
// What the control tests share: themes, pointer events at fractional positions, and wheel events.

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/Theme.h"

namespace PlivonTest {

inline Plivon::Theme themeOf(Plivon::BuiltInTheme theme)
{
    return theme.theme();
}

/// A theme whose accent colour is `accent`, everything else the default theme's.
inline Plivon::Theme themeWithAccent(const Plivon::Color& accent)
{
    Plivon::Theme theme = Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme();
    theme.accentColor = accent;
    return theme;
}

/// Sends a mouse event at a fractional position (QTest takes whole pixels only); answers whether it was accepted.
inline bool sendMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons buttons = Qt::LeftButton)
{
    if (type == QEvent::MouseMove) {
        button = Qt::NoButton;
    }
    if (type == QEvent::MouseButtonRelease) {
        buttons &= ~Qt::MouseButtons(button);
    }
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, Qt::NoModifier,
                      QPointingDevice::primaryPointingDevice());
    event.setAccepted(true);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

/// Moves the pointer over the widget with no button held (hover).
inline void hoverTo(QWidget& widget, QPointF position)
{
    sendMouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton);
}

/// A vertical wheel turn of one notch (up when `delta` is positive); answers whether the widget accepted it.
inline bool sendWheel(QWidget& widget, QPointF position, int delta = 120)
{
    QWheelEvent event(position, widget.mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setAccepted(true);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

} // namespace PlivonTest
