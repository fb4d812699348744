#pragma once
// Where a window goes on its screen: with the frame a window manager draws around it (a title bar, borders) inside
// the screen's available area (the screen less its panels), so that the title bar, which moves and closes the
// window, is never above the screen and the window's foot is never under a panel. A window larger than the room
// is made smaller (never below its smallest size); one that stands out of the area is moved the least that brings
// it in.
//
// All lengths are logical pixels. The frame is known only once the window manager has framed a shown window; until
// then a generous frame is assumed.

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace Plivon::WindowFit {

/// The frame assumed for a window not yet framed: a tall title bar and thin borders.
inline constexpr QMargins assumedFrame{8, 56, 8, 8};

/// The frame around a window as the window manager drew it, or `assumedFrame` while none is known.
QMargins frameMargins(const QWidget& window);

/// The available area of the screen the window is on (or will open on): the primary screen's for a window without
/// one; empty without any screen.
QRect availableArea(const QWidget& window);

/// The largest content size whose frame fits in `available`.
QSize room(const QRect& available, const QMargins& frame);

/// The size of a scroll area showing `content` in at most `room`: the content's size as far as the room allows, with
/// a scroll bar beside (or below) content that has to scroll.
QSize scrollingSize(QSize content, QSize room);

/// Gives `area` (a scroll area without a frame) the scrolling size for `content` in `room` as its fixed size, and
/// shows exactly the scroll bars that size leaves room for (a scroll area left to decide keeps bars it once needed
/// when its content comes to fit exactly). Answers whether the fixed size changed.
bool fitScrollArea(QScrollArea& area, QSize content, QSize room);

/// `content` (a window's content rectangle) made no larger than the room and no smaller than `minimum`, and moved
/// the least that brings it with its frame into `available`; where even the smallest size cannot fit, the frame's
/// top-left corner (the title bar) stays on screen. An empty `available` changes nothing.
QRect fitted(const QRect& content, const QMargins& frame, const QRect& available, QSize minimum = {});

/// `size` with its frame centred in `available` (a content rectangle), then fitted.
QRect centred(QSize size, const QMargins& frame, const QRect& available);

} // namespace Plivon::WindowFit
