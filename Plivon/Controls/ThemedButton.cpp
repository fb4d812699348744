/*
 * Lays out and paints a themed button and turns left-button presses into calls of its action. A
 * Face is built for each pair of content and size: its constructor measures the text, loads the
 * symbol and places every part, so painting only fills and draws from that layout. The widget
 * keeps one Face and swaps in a new one whenever content or size changes. It centres the frame in
 * itself and tracks a press in pressed_ from press to release.
 */
#include "Plivon/Controls/ThemedButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ThemedControlStyle.h"

namespace Plivon {

namespace {

// The gap between the symbol and the text of a button showing both.
constexpr double symbolTextSpacing = 4;

} // namespace

ThemedButton::Face::Face(ThemedButtonContent content, ThemeControlSize controlSize)
    : content_(std::move(content)), controlSize_(controlSize)
{
    // Every rect below is relative to the frame's top-left corner, which always sits at (0, 0).
    const ThemeControlMetrics m = metrics(controlSize_);
    const QFontMetricsF font(controlFont(controlSize_));
    if (content_.hasIcon()) {
        symbol_.emplace(content_.symbolName.toStdString());
    }
    const double textWidth = content_.hasText() ? font.horizontalAdvance(content_.title) : 0;
    const double textHeight = content_.hasText() ? font.height() : 0;
    const QSizeF symbolSize = symbol_ ? symbol_->sizeForPointSize(m.fontSize) : QSizeF(0, 0);
    // The 4-pixel gap only separates a symbol from a text; a lone icon or a lone text gets none.
    const double spacing = content_.kind == ThemedButtonContent::Kind::textAndIcon ? symbolTextSpacing : 0;
    const double labelWidth = symbolSize.width() + spacing + textWidth;
    const double labelHeight = std::max(symbolSize.height(), textHeight);

    // Example at regular size (paddings 10 × 4), with a text 40 wide and 16 tall and no symbol:
    // the frame is 60 × 24, centreY is 12, and the text box starts at (10, 4).
    layout_.frame = QRectF(0, 0, labelWidth + 2 * m.horizontalPadding, labelHeight + 2 * m.verticalPadding);
    const double centreY = layout_.frame.center().y();
    double x = m.horizontalPadding;
    if (symbol_) {
        layout_.symbolRect = QRectF(QPointF(x, centreY - symbolSize.height() / 2), symbolSize);
        x += symbolSize.width() + spacing;
    }
    if (content_.hasText()) {
        layout_.textRect = QRectF(x, centreY - textHeight / 2, textWidth, textHeight);
        // The baseline is the line box's top plus the font's ascent, which is the point drawText
        // takes.
        layout_.baseline = layout_.textRect.top() + font.ascent();
    }
}

void ThemedButton::Face::paint(QPainter& painter, QPointF origin, const Theme& theme, bool active, bool pressed) const
{
    const ThemedControlColors colors = ThemedControlStyle::buttonColors(theme, active, pressed);
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape =
        continuousRoundedRect(layout_.frame, CornerRadii::all(metrics(controlSize_).cornerRadius));
    painter.fillPath(shape, colors.background.toQColor());
    // The clip cuts off any symbol or text that reaches past the rounded corners. The save and
    // restore keep the translation and the clip out of the caller's painter.
    painter.setClipPath(shape);
    if (symbol_) {
        symbol_->paint(painter, layout_.symbolRect, colors.text);
    }
    if (content_.hasText()) {
        painter.setFont(controlFont(controlSize_));
        painter.setPen(colors.text.toQColor());
        painter.drawText(QPointF(layout_.textRect.left(), layout_.baseline), content_.title);
    }
    painter.restore();
}

ThemedButton::ThemedButton(Theme theme, ThemedButtonContent content, ThemeControlSize controlSize,
                           std::function<void()> action, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), face_(std::move(content), controlSize), action_(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ThemedButton::setTheme(const Theme& theme)
{
    // An equal theme draws nothing new, so no repaint is queued.
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

void ThemedButton::setContent(const ThemedButtonContent& content)
{
    // Building a Face reloads the symbol and measures again, so unchanged content returns early.
    if (content == face_.content()) {
        return;
    }
    setFace(Face(content, face_.controlSize()));
}

void ThemedButton::setControlSize(ThemeControlSize controlSize)
{
    if (controlSize == face_.controlSize()) {
        return;
    }
    setFace(Face(face_.content(), controlSize));
}

bool ThemedButton::isWindowActive() const
{
    return isActiveWindow();
}

QSize ThemedButton::sizeHint() const
{
    const QSizeF size = face_.layout().frame.size();
    // Rounded up so the fractional frame fits: a frame 60.3 wide asks for 61 pixels.
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QPointF ThemedButton::origin() const
{
    const QSizeF size = face_.layout().frame.size();
    // In a 61-pixel-wide widget, a 60.3-wide frame starts at x 0.35. A widget smaller than the
    // frame gives a negative origin.
    return QPointF((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void ThemedButton::setFace(Face face)
{
    face_ = std::move(face);
    // The size hint follows the new frame, so the layout is told to ask for it again.
    updateGeometry();
    update();
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    face_.paint(painter, origin(), theme_, isWindowActive(), pressed_);
}

void ThemedButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored, so their events pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void ThemedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no matching press, such as one after the button was hidden, does nothing.
    // Where the pointer is at release is not checked.
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    update();
    // The action may delete or hide the button: nothing of it is touched afterwards.
    if (action_) {
        // The local copy keeps the callable alive while it runs, even if the action replaces
        // action_ or destroys the button.
        const auto action = action_;
        action();
    }
}

void ThemedButton::hideEvent(QHideEvent* event)
{
    // A press that the button cannot finish is cancelled without running the action.
    pressed_ = false;
    QWidget::hideEvent(event);
}

void ThemedButton::changeEvent(QEvent* event)
{
    // The colours depend on whether the window is active, so a change of activation repaints.
    if (event->type() == QEvent::ActivationChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace Plivon
