/*
 * Loads the label's symbols into SymbolImage objects once per name and sizes them at the label's
 * point sizes. Those sizes plus the padding make the frame, and the widget is the frame grown by
 * the shadow margin on every side. Painting, hit-testing and placement all use frameRect, which
 * sits at (margin, margin). A left press on the frame dims the label, and a release over the frame
 * clears the dimming, runs the action and emits clicked.
 */
#include "Plivon/PlayerWindow/SymbolButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/PlayerWindow/ShadowedLabel.h"

namespace Plivon {

SymbolButton::SymbolButton(Label label, std::function<void()> action, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), symbol_(label_.symbol), action_(std::move(action))
{
    if (!label_.trailingSymbol.empty()) {
        trailing_.emplace(label_.trailingSymbol);
    }
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setLabel(Label label)
{
    // Equal labels return early, so an owner can call this on every refresh without causing a
    // repaint.
    if (label == label_) {
        return;
    }
    // Only a changed name reloads artwork; changes to colour, opacity or padding keep the loaded
    // images.
    if (label.symbol != label_.symbol) {
        symbol_ = SymbolImage(label.symbol);
    }
    if (label.trailingSymbol != label_.trailingSymbol) {
        trailing_.reset();
        if (!label.trailingSymbol.empty()) {
            trailing_.emplace(label.trailingSymbol);
        }
    }
    const QSizeF oldSize = frameSize();
    label_ = std::move(label);
    // Geometry is re-requested only when the frame size differs, but a repaint happens in either
    // case.
    if (frameSize() != oldSize) {
        updateGeometry();
    }
    update();
}

double SymbolButton::margin()
{
    // Computed on the first call only: the shadow's reach rounded up to whole pixels, so a reach
    // of 2.3 keeps 3 pixels on each side.
    static const double room = std::ceil(ButtonShadowViewModifier::reach());
    return room;
}

QSizeF SymbolButton::symbolSize() const
{
    return symbol_.sizeForPointSize(label_.pointSize);
}

QSizeF SymbolButton::trailingSize() const
{
    return trailing_ ? trailing_->sizeForPointSize(label_.trailingPointSize) : QSizeF();
}

QSizeF SymbolButton::frameSize() const
{
    const QSizeF first = symbolSize();
    const QSizeF second = trailingSize();
    // The spacing counts only with a trailing symbol; a 16×16 symbol, an 8×8 chevron, spacing 2
    // and padding 4 all round give a 34×24 frame.
    const double width = first.width() + (trailing_ ? label_.spacing + second.width() : 0.0);
    const double height = std::max(first.height(), second.height());
    return {width + label_.padding.left() + label_.padding.right(),
            height + label_.padding.top() + label_.padding.bottom()};
}

QRectF SymbolButton::frameRect() const
{
    return QRectF(QPointF(margin(), margin()), frameSize());
}

void SymbolButton::setFrameGeometry(const QRectF& frame)
{
    // The frame's corner is moved out by the margin and rounded; the size is always the size hint.
    const QSize size = sizeHint();
    setGeometry(static_cast<int>(std::round(frame.left() - margin())),
                static_cast<int>(std::round(frame.top() - margin())), size.width(), size.height());
}

QSize SymbolButton::sizeHint() const
{
    const QSizeF size = frameSize();
    // Rounded up so the fractional frame and the shadow room fit; a 34×24 frame with margin 3
    // gives 40×30.
    return QSize(static_cast<int>(std::ceil(size.width() + 2 * margin())),
                 static_cast<int>(std::ceil(size.height() + 2 * margin())));
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The pressed dimming multiplies the label's own opacity, so a label at 0.5 paints at 0.3
    // while held.
    painter.setOpacity(label_.opacity * (pressed_ ? pressedOpacity : 1.0));
    const QRectF content = frameRect().marginsRemoved(label_.padding);
    const QSizeF first = symbolSize();
    paintShadowedSymbol(painter, symbol_,
                        QRectF(QPointF(content.left(), content.center().y() - first.height() / 2), first),
                        label_.color);
    if (trailing_) {
        const QSizeF second = trailingSize();
        paintShadowedSymbol(
            painter, *trailing_,
            QRectF(QPointF(content.left() + first.width() + label_.spacing, content.center().y() - second.height() / 2),
                   second),
            label_.color);
    }
}

void SymbolButton::mousePressEvent(QMouseEvent* event)
{
    // Presses in the shadow margin, outside the frame, are ignored and go on to the parent.
    if (event->button() != Qt::LeftButton || !frameRect().contains(event->position())) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void SymbolButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    update();
    // Releasing outside the frame cancels the click, but the dimming is still cleared.
    if (!frameRect().contains(event->position())) {
        return;
    }
    // The action may hide or delete the button: nothing of it is touched afterwards but through a guard.
    const QPointer<SymbolButton> self(this);
    if (action_) {
        // The local copy keeps the callable alive even if the action replaces action_ or deletes
        // the button.
        const auto action = action_;
        action();
    }
    if (self) {
        Q_EMIT clicked();
    }
}

void SymbolButton::hideEvent(QHideEvent* event)
{
    // Clears the held state so the label is not dimmed when the button shows again.
    pressed_ = false;
    QWidget::hideEvent(event);
}

} // namespace Plivon
