#include "Plivon/Controls/ThemedButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ControlSymbols.h"
#include "Plivon/Controls/ThemedControlStyle.h"

namespace Plivon {

namespace {

// The gap between the symbol and the text of a button showing both.
constexpr double symbolTextSpacing = 4;

} // namespace

ThemedButton::ThemedButton(Theme theme, ThemedButtonContent content, ThemeControlSize controlSize,
                           std::function<void()> action, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), content_(std::move(content)), controlSize_(controlSize),
      action_(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ThemedButton::Layout ThemedButton::layout(const ThemedButtonContent& content, ThemeControlSize controlSize)
{
    const ThemeControlMetrics m = metrics(controlSize);
    const QFontMetricsF font(controlFont(controlSize));
    const double textWidth = content.hasText() ? font.horizontalAdvance(content.title) : 0;
    const double textHeight = content.hasText() ? font.height() : 0;
    const double side = content.hasIcon() ? symbolSide(m.fontSize) : 0;
    const double spacing = content.kind == ThemedButtonContent::Kind::textAndIcon ? symbolTextSpacing : 0;
    const double labelWidth = side + spacing + textWidth;
    const double labelHeight = std::max(side, textHeight);

    Layout result;
    result.frame = QRectF(0, 0, labelWidth + 2 * m.horizontalPadding, labelHeight + 2 * m.verticalPadding);
    const double centreY = result.frame.center().y();
    double x = m.horizontalPadding;
    if (content.hasIcon()) {
        result.symbolRect = QRectF(x, centreY - side / 2, side, side);
        x += side + spacing;
    }
    if (content.hasText()) {
        result.textRect = QRectF(x, centreY - textHeight / 2, textWidth, textHeight);
        result.baseline = result.textRect.top() + font.ascent();
    }
    return result;
}

void ThemedButton::paint(QPainter& painter, QPointF origin, const ThemedButtonContent& content,
                         ThemeControlSize controlSize, const Theme& theme, bool active, bool pressed)
{
    const Layout parts = layout(content, controlSize);
    const ThemedControlColors colors = ThemedControlStyle::buttonColors(theme, active, pressed);
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(parts.frame, CornerRadii::all(metrics(controlSize).cornerRadius));
    painter.fillPath(shape, colors.background.toQColor());
    painter.setClipPath(shape);
    if (content.hasIcon()) {
        paintControlSymbol(painter, content.symbolName, parts.symbolRect, colors.text);
    }
    if (content.hasText()) {
        painter.setFont(controlFont(controlSize));
        painter.setPen(colors.text.toQColor());
        painter.drawText(QPointF(parts.textRect.left(), parts.baseline), content.title);
    }
    painter.restore();
}

void ThemedButton::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

void ThemedButton::setContent(const ThemedButtonContent& content)
{
    if (content == content_) {
        return;
    }
    content_ = content;
    geometryChanged();
}

void ThemedButton::setControlSize(ThemeControlSize controlSize)
{
    if (controlSize == controlSize_) {
        return;
    }
    controlSize_ = controlSize;
    geometryChanged();
}

bool ThemedButton::isWindowActive() const
{
    return isActiveWindow();
}

QSize ThemedButton::sizeHint() const
{
    const QSizeF size = layout(content_, controlSize_).frame.size();
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QPointF ThemedButton::origin() const
{
    const QSizeF size = layout(content_, controlSize_).frame.size();
    return QPointF((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void ThemedButton::geometryChanged()
{
    updateGeometry();
    update();
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, origin(), content_, controlSize_, theme_, isWindowActive(), pressed_);
}

void ThemedButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void ThemedButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    update();
    // The action may delete or hide the button: nothing of it is touched afterwards.
    if (action_) {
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
    if (event->type() == QEvent::ActivationChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace Plivon
