/*
 * Computes the geometry of a TabularView once, in the constructor, and then serves painting and
 * pointer queries from the stored rows, texts and lines. The constructor stacks the rows from top
 * to bottom. Each addCellRow or addAuxiliaryRow call places texts in the row just appended by
 * reading rows_.back(), and addText records that row's index. The cursor queries rebuild a
 * one-line QTextLayout per call from a stored text's value and font. paint draws shading,
 * decoration lines, the selection fill and finally the texts, so glyphs stay above the highlight.
 */
#include "Plivon/Controls/TabularViewLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <limits>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Controls/DividerLine.h"
#include "Plivon/Controls/EvenRowViewModifier.h"

namespace Plivon {

namespace {

using Alignment = TabularView::Alignment;

// The empty space on each side of a decoration line, between it and the text or the span's edge.
constexpr double decorationPadding = 8;
// This thickness is also used to centre each decoration line on its band and is passed to
// DividerLine when painting.
constexpr double decorationHeight = 1;

// The selection is a translucent blue while the widget has focus and a fainter translucent primary
// colour otherwise; paint chooses between them.
const Color selectionColor = Color::Platform::blue.withOpacity(0.45);
const Color unfocusedSelectionColor = Color::Platform::primary.withOpacity(0.2);

// A cell's font and colour after its own optional attributes have replaced the row
// configuration's.
struct Resolved {
    QFont font;
    Color color;
};

template <typename TextCell>
Resolved resolve(const TextCell& cell, const TabularView::CellConfiguration& config)
{
    // Each unset attribute falls back to the configuration, and the size always comes from it. For
    // example, a Cell giving only QFont::Bold under CellConfiguration::data() gets size 11,
    // upright, in the primary colour.
    return {systemFont(config.size, cell.weight.value_or(config.weight), true, cell.italic.value_or(config.italic)),
            cell.color.value_or(config.color)};
}

/// The left edge of a text `textWidth` wide in a slot: placed by `alignment` when it fits, centred when it overflows.
double textLeft(double slotLeft, double slotWidth, double textWidth, Alignment alignment)
{
    // An overflowing text ignores the alignment and can start left of its slot: a 120-wide text in
    // an 80-wide slot at x 0 starts at -20, spilling 20 on each side.
    if (textWidth > slotWidth) {
        return slotLeft + (slotWidth - textWidth) / 2;
    }
    switch (alignment) {
    case Alignment::leading:
        return slotLeft;
    case Alignment::center:
        return slotLeft + (slotWidth - textWidth) / 2;
    case Alignment::trailing:
        return slotLeft + slotWidth - textWidth;
    }
    // Reached only for a value outside the three enumerators.
    return slotLeft;
}

/// One line of `text` laid out without wrapping.
struct LineLayout {
    // NoWrap plus a very large line width keeps the whole text on this one line. When createLine
    // gives no valid line, the width is not set, and cursorAt and cursorX check isValid before
    // using it.
    LineLayout(const QString& text, const QFont& font) : layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(std::numeric_limits<int>::max() / 4);
        }
        layout.endLayout();
    }
    QTextLayout layout;
    QTextLine line;
};

} // namespace

TabularViewLayout::TabularViewLayout(const TabularView& table)
{
    // The table is as wide as the sum of the column widths, and every row rect spans that full
    // width.
    double width = 0;
    for (const auto& column : table.columnConfigs()) {
        width += column.width;
    }
    size_.setWidth(width);

    const auto addRow = [&](RowKind kind, size_t index, double height, bool shaded) {
        // Each row starts at the bottom of the previous one, so the rows stack without gaps,
        // starting at 0.
        const double top = rows_.empty() ? 0 : rows_.back().rect.bottom();
        rows_.push_back({kind, index, QRectF(0, top, width, height), shaded});
    };
    const auto addAuxiliaryRows = [&](TabularView::AuxiliaryRowPlacement placement, RowKind kind) {
        // Counts only the rows of this placement. For auxiliary rows ordered above, below, above,
        // the two above rows get indexes 0 and 1, and the below row gets 0.
        size_t index = 0;
        for (const auto& row : table.auxiliaryRows()) {
            if (row.placement == placement) {
                addRow(kind, index++, row.config.height, false);
                // Must follow addRow, because it places its texts in rows_.back().
                addAuxiliaryRow(table, row);
            }
        }
    };

    addAuxiliaryRows(TabularView::AuxiliaryRowPlacement::above, RowKind::auxiliaryAbove);
    addRow(RowKind::header, 0, table.headerConfig().height, false);
    addCellRow(table.headers(), table.headerConfig(), table.columnConfigs());
    for (size_t index = 0; index < table.data().size(); ++index) {
        addRow(RowKind::data, index, table.dataConfig().height, table.isShadedDataRow(index));
        addCellRow(table.data()[index], table.dataConfig(), table.columnConfigs());
    }
    addAuxiliaryRows(TabularView::AuxiliaryRowPlacement::below, RowKind::auxiliaryBelow);
    // rows_ always holds at least the header row here, so back() exists.
    size_.setHeight(rows_.back().rect.bottom());
}

void TabularViewLayout::addText(const QString& value, const QFont& font, const Color& color, double left,
                                double rowTop, double rowHeight, int column)
{
    // The box is the text's advance wide and the font's height tall, centred vertically in the
    // row, with the baseline at its top plus the ascent. In a row at 32 and 20 tall, with a font
    // 14 tall, the box top is 35. The row index is rows_.size() - 1, so this call has to follow
    // the addRow of its row.
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(value);
    const double top = rowTop + (rowHeight - metrics.height()) / 2;
    texts_.push_back({value, font, color, QRectF(left, top, textWidth, metrics.height()), top + metrics.ascent(),
                      rows_.size() - 1, column});
}

void TabularViewLayout::addCellRow(const std::vector<TabularView::Cell>& cells,
                                   const TabularView::CellConfiguration& config,
                                   const std::vector<TabularView::ColumnConfiguration>& columns)
{
    const QRectF row = rows_.back().rect;
    double x = 0;
    // Stops at the shorter of cells and columns, which are equal for a validated table. x advances
    // by the column width even when a text overflows, so an overflow never shifts the next column.
    for (size_t column = 0; column < cells.size() && column < columns.size(); ++column) {
        const Resolved look = resolve(cells[column], config);
        const double textWidth = QFontMetricsF(look.font).horizontalAdvance(cells[column].value);
        const double left = textLeft(x, columns[column].width, textWidth, columns[column].alignment);
        addText(cells[column].value, look.font, look.color, left, row.top(), row.height(), static_cast<int>(column));
        x += columns[column].width;
    }
}

void TabularViewLayout::addAuxiliaryRow(const TabularView& table, const TabularView::AuxiliaryRow& row)
{
    const QRectF band = rows_.back().rect;
    const auto& columns = table.columnConfigs();
    double x = 0;
    for (const auto& item : table.auxiliaryRowItems(row)) {
        if (item.kind == TabularView::AuxiliaryRowItem::Kind::empty) {
            // A blank column draws nothing and only advances x by its width.
            x += columns[static_cast<size_t>(item.columnIndex)].width;
            continue;
        }
        const TabularView::SpanCell& span = item.span;
        double width = 0;
        // A span is as wide as its columns together: columns 1...2 with widths 60 and 40 give 100.
        for (int column = span.columns.lower; column <= span.columns.upper; ++column) {
            width += columns[static_cast<size_t>(column)].width;
        }
        const Resolved look = resolve(span, row.config);
        const double textWidth = QFontMetricsF(look.font).horizontalAdvance(span.value);
        const double left = textLeft(x, width, textWidth, Alignment::center);
        addText(span.value, look.font, look.color, left, band.top(), band.height(), span.columns.lower);
        if (span.style == TabularView::CellStyle::decorated) {
            // Each side of the text takes half the room left, less the padding on both sides of its line.
            const double side = (width - textWidth) / 2;
            const double lineWidth = side - 2 * decorationPadding;
            // No lines are drawn when a side has no more than twice the padding, which includes an
            // overflowing text whose side is negative. For a span 200 wide at x and a text 100
            // wide, the side is 50, each line is 34 wide, and the lines start at x+8 and x+158.
            if (lineWidth > 0) {
                // Both lines are centred on the band's vertical middle.
                const double top = band.center().y() - decorationHeight / 2;
                lines_.push_back({QRectF(x + decorationPadding, top, lineWidth, decorationHeight), look.color});
                lines_.push_back({QRectF(left + textWidth + decorationPadding, top, lineWidth, decorationHeight),
                                  look.color});
            }
        }
        x += width;
    }
}

std::optional<size_t> TabularViewLayout::textAt(QPointF point) const
{
    // Walks from the last text back, so where boxes overlap the text drawn later wins. The bounds
    // are half-open, so a point on a shared edge falls in only one box. Zero-width boxes, such as
    // empty values, are never hit.
    for (size_t index = texts_.size(); index-- > 0;) {
        const QRectF& box = texts_[index].box;
        if (box.width() > 0 && point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() &&
            point.y() < box.bottom()) {
            return index;
        }
    }
    return std::nullopt;
}

int TabularViewLayout::cursorAt(size_t index, double x) const
{
    const Text& text = texts_.at(index);
    const LineLayout line(text.value, text.font);
    if (!line.line.isValid()) {
        return 0;
    }
    // Converts the x offset inside the box to a position between characters. The clamp to
    // 0..length puts a point beyond either end at that end of the text.
    const int position = line.line.xToCursor(x - text.box.left(), QTextLine::CursorBetweenCharacters);
    return std::clamp(position, 0, static_cast<int>(text.value.size()));
}

double TabularViewLayout::cursorX(size_t index, int position) const
{
    const Text& text = texts_.at(index);
    const LineLayout line(text.value, text.font);
    if (!line.line.isValid()) {
        // Without a valid line, every position maps to the box's left edge.
        return text.box.left();
    }
    // cursorToX takes the position by pointer, so the clamped value is passed as a local.
    int cursor = std::clamp(position, 0, static_cast<int>(text.value.size()));
    return text.box.left() + line.line.cursorToX(&cursor);
}

std::pair<int, int> TabularViewLayout::wordAt(size_t index, int position) const
{
    const QString& value = texts_.at(index).value;
    const int length = static_cast<int>(value.size());
    if (length == 0) {
        return {0, 0};
    }
    // A position at the end of the text belongs to the word before it.
    const int at = std::clamp(position, 0, length - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, value);
    finder.setPosition(at);
    // If at is already a boundary, the word starts there; otherwise it starts at the previous
    // boundary. The finder is repositioned because toPreviousBoundary moved it. For "ab cd" at 4,
    // start is 3 and end is 5; at 2, the result is the space 2..3.
    int start = finder.isAtBoundary() ? at : static_cast<int>(finder.toPreviousBoundary());
    finder.setPosition(at);
    int end = static_cast<int>(finder.toNextBoundary());
    // The finder returns -1 when it finds no boundary. That value, and any end past the text,
    // falls back to the text's edges.
    if (start < 0) {
        start = 0;
    }
    if (end < 0 || end > length) {
        end = length;
    }
    return {start, end};
}

QString TabularViewLayout::selectedText(const Selection& selection) const
{
    // A selection naming no stored text yields an empty string rather than throwing.
    if (selection.text >= texts_.size()) {
        return {};
    }
    const QString& value = texts_[selection.text].value;
    // Both ends are clamped to the text, and end never precedes start, so mid always gets a
    // non-negative length.
    const int start = std::clamp(selection.start(), 0, static_cast<int>(value.size()));
    const int end = std::clamp(selection.end(), start, static_cast<int>(value.size()));
    return value.mid(start, end - start);
}

void TabularViewLayout::paint(QPainter& painter, QPointF origin, const std::optional<Selection>& selection,
                              bool focused) const
{
    // save and restore keep the translation and render hints from leaking to the caller's painter.
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    for (const Row& row : rows_) {
        EvenRowViewModifier{row.shaded}.paint(painter, row.rect);
    }
    for (const Line& line : lines_) {
        DividerLine{line.color, DividerLine::Weight::thin, 0.5, decorationHeight}.paint(painter, line.rect);
    }
    // The highlight runs from the start boundary's x to the end boundary's x, at the text box's
    // height. It is painted before the texts so the glyphs stay on top.
    if (selection && !selection->isEmpty() && selection->text < texts_.size()) {
        const double left = cursorX(selection->text, selection->start());
        const double right = cursorX(selection->text, selection->end());
        const QRectF& box = texts_[selection->text].box;
        painter.fillRect(QRectF(left, box.top(), right - left, box.height()),
                         (focused ? selectionColor : unfocusedSelectionColor).toQColor());
    }
    for (const Text& text : texts_) {
        painter.setFont(text.font);
        painter.setPen(text.color.toQColor());
        painter.drawText(QPointF(text.box.left(), text.baseline), text.value);
    }
    painter.restore();
}

} // namespace Plivon
