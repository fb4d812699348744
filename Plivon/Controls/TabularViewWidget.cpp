/*
 * Shows one TabularView at its natural size, centred in the widget, and lets the user select part
 * of one text with the mouse and copy it. The widget holds the table and a layout built from it.
 * Every pointer position is shifted by tableOrigin() into table coordinates before the layout is
 * asked about it. A press starts a selection in the text under the pointer, and moves extend it
 * within that same text. A release drops an empty selection, and a double click selects a word.
 * Copy, by key or context menu, puts the selected part on the clipboard.
 */
#include "Plivon/Controls/TabularViewWidget.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "Plivon/Controls/ControlLengths.h"

namespace Plivon {

TabularViewWidget::TabularViewWidget(TabularView table, QWidget* parent)
    : QWidget(parent), table_(std::move(table)), layout_(table_)
{
    // The fixed policy keeps the widget at sizeHint. Mouse tracking lets the pointer shape follow
    // the texts even with no button held.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void TabularViewWidget::setTable(TabularView table)
{
    // An equal table keeps the current selection. Otherwise the layout is rebuilt and the
    // selection dropped, because its text index refers to the old texts.
    if (table == table_) {
        return;
    }
    table_ = std::move(table);
    layout_ = TabularViewLayout(table_);
    selection_.reset();
    selecting_ = false;
    updateGeometry();
    update();
}

QString TabularViewWidget::selectedText() const
{
    return selection_ ? layout_.selectedText(*selection_) : QString();
}

void TabularViewWidget::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

QPointF TabularViewWidget::tableOrigin() const
{
    const QSizeF size = layout_.size();
    // Centres the table, so the origin goes negative when the widget is smaller than the table.
    return QPointF((width() - size.width()) / 2, (height() - size.height()) / 2);
}

QSize TabularViewWidget::sizeHint() const
{
    return QSize(wholePixels(layout_.size().width()), wholePixels(layout_.size().height()));
}

void TabularViewWidget::setSelection(std::optional<TabularViewLayout::Selection> selection)
{
    // Skips the repaint when nothing changed, since mouse moves call this repeatedly.
    if (selection == selection_) {
        return;
    }
    selection_ = selection;
    update();
}

void TabularViewWidget::updatePointer(QPointF position)
{
    if (layout_.textAt(position - tableOrigin())) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
    }
}

void TabularViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    layout_.paint(painter, tableOrigin(), selection_, hasFocus());
}

void TabularViewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position() - tableOrigin();
    const auto text = layout_.textAt(point);
    if (!text) {
        selecting_ = false;
        setSelection(std::nullopt);
        return;
    }
    // The press places a collapsed selection, with anchor and position equal, at the nearest
    // character boundary.
    const int position = layout_.cursorAt(*text, point.x());
    selecting_ = true;
    setSelection(TabularViewLayout::Selection{*text, position, position});
}

void TabularViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position() - tableOrigin();
    // While dragging, only the pointer's x moves the position, and it stays in the text that was
    // pressed even after the pointer leaves that text's box or row.
    if (selecting_ && selection_) {
        TabularViewLayout::Selection selection = *selection_;
        selection.position = layout_.cursorAt(selection.text, point.x());
        setSelection(selection);
        return;
    }
    updatePointer(event->position());
}

void TabularViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    // A click without a drag leaves an empty selection, which is removed here.
    if (selection_ && selection_->isEmpty()) {
        setSelection(std::nullopt);
    }
    updatePointer(event->position());
}

void TabularViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF point = event->position() - tableOrigin();
    const auto text = layout_.textAt(point);
    if (!text) {
        setSelection(std::nullopt);
        return;
    }
    // Takes the word around the boundary nearest the pointer and clears selecting_, so a following
    // move does not reshape it.
    const auto [start, end] = layout_.wordAt(*text, layout_.cursorAt(*text, point.x()));
    selecting_ = false;
    setSelection(TabularViewLayout::Selection{*text, start, end});
}

void TabularViewWidget::keyPressEvent(QKeyEvent* event)
{
    // Without a selection, the key goes to QWidget like any other.
    if (event->matches(QKeySequence::Copy) && selection_) {
        copy();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TabularViewWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Ignoring the event lets it propagate to the parent when there is nothing to copy.
    if (selectedText().isEmpty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("Copy"), this, &TabularViewWidget::copy);
    menu.exec(event->globalPos());
}

void TabularViewWidget::focusInEvent(QFocusEvent* event)
{
    // Repaints so the selection switches between the focused and unfocused colours.
    update();
    QWidget::focusInEvent(event);
}

void TabularViewWidget::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace Plivon
