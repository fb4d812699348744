/*
 * Validates and stores a table value, and turns each auxiliary row into slots that cover every
 * column exactly once. The constructor moves its arguments into the members first and then checks
 * the stored copies, so a thrown std::invalid_argument leaves no object behind. auxiliaryRowItems
 * relies on those checks to produce only in-range column indexes. The std::hash specialisations at
 * the end combine every field that the defaulted operator== compares, so equal cells hash equally.
 */
#include "Plivon/Controls/TabularView.h"

#include <QHashFunctions>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Plivon {

namespace {

/// The spans of a row ordered by lower bound; spans with equal lower bounds keep their order.
std::vector<TabularView::SpanCell> inSpanOrder(const std::vector<TabularView::SpanCell>& cells)
{
    // Sorts a copy, so AuxiliaryRow::cells keeps the caller's order, which auxiliaryRows() and
    // operator== still see.
    std::vector<TabularView::SpanCell> sorted = cells;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.columns.lower < b.columns.lower; });
    return sorted;
}

[[noreturn]] void reject(const std::string& message)
{
    // Every failed check ends here, so each message starts with the class name, e.g. "TabularView:
    // data row 0 has 2 cells for 3 headers" for a two-cell row under three headers.
    throw std::invalid_argument("TabularView: " + message);
}

std::string rangeText(const TabularView::ColumnRange& range)
{
    return std::to_string(range.lower) + "..." + std::to_string(range.upper);
}

void combine(size_t& seed, size_t value)
{
    // Mixes each value in with shifts of the running seed, so the order of the calls matters:
    // swapping a span's lower and upper bounds changes its hash.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <typename T>
size_t hashOptional(const std::optional<T>& value)
{
    // An empty optional hashes to 0, and a present one to its value's hash times 31 plus 1. A
    // present value whose own hash is 0 therefore gives 1, not the 0 of an empty optional.
    return value ? std::hash<T>()(*value) * 31 + 1 : 0;
}

} // namespace

QString TabularView::AuxiliaryRowItem::identity() const
{
    // Empty items are keyed by their column and span items by their bounds. Both stay distinct
    // within a validated row, because its spans never overlap and blanks fill only uncovered
    // columns.
    if (kind == Kind::empty) {
        return QStringLiteral("empty-%1").arg(columnIndex);
    }
    return QStringLiteral("span-%1-%2").arg(span.columns.lower).arg(span.columns.upper);
}

TabularView::TabularView(CellConfiguration headerConfig, CellConfiguration dataConfig,
                         std::vector<ColumnConfiguration> columnConfigs, std::vector<Cell> headers,
                         std::vector<std::vector<Cell>> data, std::vector<AuxiliaryRow> auxiliaryRows, bool enableZebra)
    : headerConfig_(std::move(headerConfig)), dataConfig_(std::move(dataConfig)),
      columnConfigs_(std::move(columnConfigs)), headers_(std::move(headers)), data_(std::move(data)),
      auxiliaryRows_(std::move(auxiliaryRows)), enableZebra_(enableZebra)
{
    // The header count defines the column count, and every check below compares against it.
    const size_t columns = headers_.size();
    for (size_t row = 0; row < data_.size(); ++row) {
        if (data_[row].size() != columns) {
            reject("data row " + std::to_string(row) + " has " + std::to_string(data_[row].size()) +
                   " cells for " + std::to_string(columns) + " headers");
        }
    }
    // Must match as well, because auxiliaryRowItems and the layout index columnConfigs_ by header
    // column.
    if (columnConfigs_.size() != columns) {
        reject(std::to_string(columnConfigs_.size()) + " column configurations for " + std::to_string(columns) +
               " headers");
    }
    for (size_t row = 0; row < auxiliaryRows_.size(); ++row) {
        for (const SpanCell& cell : auxiliaryRows_[row].cells) {
            const ColumnRange& range = cell.columns;
            // The cast to size_t is reached only after lower >= 0 and upper >= lower have held, so
            // upper is non-negative there. With 4 headers, the span 1...4 is rejected because 4 >=
            // 4.
            if (range.lower < 0 || range.upper < range.lower || static_cast<size_t>(range.upper) >= columns) {
                reject("auxiliary row " + std::to_string(row) + " spans columns " + rangeText(range) + " of " +
                       std::to_string(columns));
            }
        }
    }
    for (size_t row = 0; row < auxiliaryRows_.size(); ++row) {
        // Runs after every range is known to be valid. Once the spans are sorted, comparing each
        // with its predecessor is enough: 0...1 and 2...3 touch and pass, while 0...2 and 2...3
        // share column 2 and are rejected.
        const std::vector<SpanCell> sorted = inSpanOrder(auxiliaryRows_[row].cells);
        for (size_t index = 1; index < sorted.size(); ++index) {
            if (sorted[index].columns.lower <= sorted[index - 1].columns.upper) {
                reject("auxiliary row " + std::to_string(row) + " has overlapping spans " +
                       rangeText(sorted[index - 1].columns) + " and " + rangeText(sorted[index].columns));
            }
        }
    }
}

std::vector<TabularView::AuxiliaryRowItem> TabularView::auxiliaryRowItems(const AuxiliaryRow& row) const
{
    std::vector<AuxiliaryRowItem> items;
    // next is the first column not yet covered. Blanks fill the gap up to each span, and then next
    // jumps past that span's upper bound. With 5 columns, spans 1...2 and 4...4 give: empty 0,
    // span 1-2, empty 3, span 4-4.
    int next = 0;
    for (const SpanCell& span : inSpanOrder(row.cells)) {
        for (; next < span.columns.lower; ++next) {
            items.push_back({AuxiliaryRowItem::Kind::empty, next, {}});
        }
        items.push_back({AuxiliaryRowItem::Kind::span, span.columns.lower, span});
        next = span.columns.upper + 1;
    }
    // Trailing blanks run up to the number of column configurations, which the constructor made
    // equal to the header count.
    for (; next < static_cast<int>(columnConfigs_.size()); ++next) {
        items.push_back({AuxiliaryRowItem::Kind::empty, next, {}});
    }
    return items;
}

} // namespace Plivon

size_t std::hash<Plivon::TabularView::Cell>::operator()(const Plivon::TabularView::Cell& cell) const noexcept
{
    size_t seed = qHash(cell.value);
    Plivon::combine(seed, Plivon::hashOptional(cell.color));
    Plivon::combine(seed, Plivon::hashOptional(cell.weight));
    Plivon::combine(seed, Plivon::hashOptional(cell.italic));
    return seed;
}

size_t std::hash<Plivon::TabularView::SpanCell>::operator()(const Plivon::TabularView::SpanCell& cell) const noexcept
{
    size_t seed = std::hash<int>()(cell.columns.lower);
    Plivon::combine(seed, std::hash<int>()(cell.columns.upper));
    Plivon::combine(seed, qHash(cell.value));
    Plivon::combine(seed, Plivon::hashOptional(cell.color));
    Plivon::combine(seed, Plivon::hashOptional(cell.weight));
    Plivon::combine(seed, Plivon::hashOptional(cell.italic));
    Plivon::combine(seed, static_cast<size_t>(cell.style));
    return seed;
}
