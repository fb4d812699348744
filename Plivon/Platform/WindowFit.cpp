/*
 * Works out where a window goes and how large it may be on its screen. frameMargins and
 * availableArea read a widget's frame and its screen's free area; room, fitted and centred are
 * plain geometry over those values. fitted shrinks the content to the room, grows it to the
 * minimum, then moves the framed rectangle into the area; centred places the frame in the middle
 * and hands the result to fitted. scrollingSize and fitScrollArea size a scroll area to its
 * content, adding a scroll bar's width where the other direction scrolls.
 */
#include "Plivon/Platform/WindowFit.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Plivon::WindowFit {

QMargins frameMargins(const QWidget& window)
{
    // Before the window manager has framed the window, its frame geometry is its content's.
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    if (!window.isVisible() || frame == content) {
        return assumedFrame;
    }
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

QRect availableArea(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QSize room(const QRect& available, const QMargins& frame)
{
    // expandedTo keeps the size from going negative when the frame is larger than the area.
    return available.marginsRemoved(frame).size().expandedTo(QSize(0, 0));
}

QSize scrollingSize(QSize content, QSize room)
{
    const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    room = room.expandedTo(QSize(0, 0));
    QSize size = content.boundedTo(room);
    // Example: content 300×900 in room 400×600 bounds to 300×600; the height scrolls, so the width
    // becomes min(300 + bar, 400).
    if (size.height() < content.height()) {
        size.setWidth(std::min(content.width() + bar, room.width()));
    }
    if (size.width() < content.width()) {
        size.setHeight(std::min(content.height() + bar, room.height()));
    }
    return size;
}

bool fitScrollArea(QScrollArea& area, QSize content, QSize room)
{
    const QSize size = scrollingSize(content, room);
    area.setVerticalScrollBarPolicy(size.height() < content.height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(size.width() < content.width() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Answers false without touching the area when its size, minimum and maximum already equal the
    // target.
    if (area.size() == size && area.minimumSize() == size && area.maximumSize() == size) {
        return false;
    }
    area.setFixedSize(size);
    return true;
}

QRect fitted(const QRect& content, const QMargins& frame, const QRect& available, QSize minimum)
{
    if (available.isEmpty()) {
        return content;
    }
    const QSize size = content.size().boundedTo(room(available, frame)).expandedTo(minimum);
    QRect outer = QRect(content.topLeft(), size).marginsAdded(frame);
    // Moved the least: first the right and bottom edges in, then the top-left corner, which wins where the window
    // is larger than the area.
    outer.moveRight(std::min(outer.right(), available.right()));
    outer.moveBottom(std::min(outer.bottom(), available.bottom()));
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}

QRect centred(QSize size, const QMargins& frame, const QRect& available)
{
    QRect outer = QRect(QPoint(0, 0), size).marginsAdded(frame);
    outer.moveCenter(available.center());
    // The margins come off again because fitted takes and returns the content rectangle, not the
    // framed one.
    return fitted(outer.marginsRemoved(frame), frame, available);
}

} // namespace Plivon::WindowFit
