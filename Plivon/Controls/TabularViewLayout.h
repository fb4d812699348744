#pragma once
// Where everything of a TabularView goes, from the table's top-left corner: the rows stacked (auxiliary rows above,
// the header, the data rows, auxiliary rows below), every text's line box, and the decoration lines of decorated
// spans. The same object paints the table and answers the inverse for the pointer: which text lies under a point and
// which character boundary is nearest to it.
//
// A text narrower than its column (or span) sits at the column's leading edge, centre or trailing edge as the column
// says (span texts are centred); a text wider than that keeps its full width, centred over the column.

#include <QFont>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Plivon/Controls/TabularView.h"
#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

class TabularViewLayout {
public:
    enum class RowKind : uint8_t { auxiliaryAbove, header, data, auxiliaryBelow };

    struct Row {
        RowKind kind = RowKind::data;
        /// The row's position in its own list (the data rows, or the auxiliary rows of its placement).
        size_t index = 0;
        QRectF rect;
        /// Carries the zebra band.
        bool shaded = false;
    };

    /// One text element: a cell's or a span's value on one line.
    struct Text {
        QString value;
        QFont font;
        Color color;
        /// The line box: the text's advance wide, the font's height tall, centred in its row.
        QRectF box;
        double baseline = 0;
        /// The index of its row in rows().
        size_t row = 0;
        /// The column of a header or data cell, the lower bound of a span.
        int column = 0;
    };

    /// A decoration line beside the text of a decorated span.
    struct Line {
        QRectF rect;
        Color color;
    };

    /// A selected range of one text, in UTF-16 positions at character boundaries.
    struct Selection {
        size_t text = 0;
        int anchor = 0;
        int position = 0;

        int start() const { return std::min(anchor, position); }
        int end() const { return std::max(anchor, position); }
        bool isEmpty() const { return anchor == position; }
        bool operator==(const Selection&) const = default;
    };

    explicit TabularViewLayout(const TabularView& table);

    /// The table's size: the sum of the column widths by the sum of the row heights.
    QSizeF size() const { return size_; }
    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<Text>& texts() const { return texts_; }
    const std::vector<Line>& lines() const { return lines_; }

    /// The text whose line box holds `point` (table coordinates), the one drawn last where boxes overlap.
    std::optional<size_t> textAt(QPointF point) const;
    /// The character boundary of text `index` nearest to `x` (table coordinates), clamped to the text.
    int cursorAt(size_t index, double x) const;
    /// The x (table coordinates) of a character boundary of text `index`.
    double cursorX(size_t index, int position) const;
    /// The word (or run of spaces or punctuation) of text `index` around `position`, as start and end.
    std::pair<int, int> wordAt(size_t index, int position) const;
    /// The selected part of its text.
    QString selectedText(const Selection& selection) const;

    /// Draws the table with its top-left corner at `origin`, with the selection highlighted (in the selection
    /// colour while `focused`, in a neutral one otherwise).
    void paint(QPainter& painter, QPointF origin, const std::optional<Selection>& selection = std::nullopt,
               bool focused = true) const;

private:
    void addCellRow(const std::vector<TabularView::Cell>& cells, const TabularView::CellConfiguration& config,
                    const std::vector<TabularView::ColumnConfiguration>& columns);
    void addAuxiliaryRow(const TabularView& table, const TabularView::AuxiliaryRow& row);
    void addText(const QString& value, const QFont& font, const Color& color, double left, double rowTop,
                 double rowHeight, int column);

    QSizeF size_;
    std::vector<Row> rows_;
    std::vector<Text> texts_;
    std::vector<Line> lines_;
};

} // namespace Plivon
