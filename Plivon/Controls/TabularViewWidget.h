#pragma once
// Shows a TabularView, centred in the widget, and lets the user select text in it as in a label: pressing on a text
// and dragging selects part of that one text, a double click selects a word, and the standard Copy key (or the
// context menu's "Copy") puts the selection on the clipboard. A click outside every text clears the selection.
// The widget takes the keyboard focus when clicked, so that the Copy key reaches it; it has no other interaction.

#include <QWidget>

#include <optional>

#include "Plivon/Controls/TabularView.h"
#include "Plivon/Controls/TabularViewLayout.h"

namespace Plivon {

class TabularViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit TabularViewWidget(TabularView table, QWidget* parent = nullptr);

    const TabularView& table() const { return table_; }
    /// Replaces the table; the selection is cleared.
    void setTable(TabularView table);
    const TabularViewLayout& tableLayout() const { return layout_; }

    /// The selection; absent when nothing is selected.
    const std::optional<TabularViewLayout::Selection>& selection() const { return selection_; }
    QString selectedText() const;
    /// Puts the selected text on the clipboard; nothing without a selection.
    void copy() const;

    /// The table's top-left corner in the widget.
    QPointF tableOrigin() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setSelection(std::optional<TabularViewLayout::Selection> selection);
    void updatePointer(QPointF position);

    TabularView table_;
    TabularViewLayout layout_;
    std::optional<TabularViewLayout::Selection> selection_;
    /// A drag selecting text is under way.
    bool selecting_ = false;
};

} // namespace Plivon
