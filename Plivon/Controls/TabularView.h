#pragma once
// The read-only table of the disc panels, as a value: a header row, data rows with optional zebra shading, and
// auxiliary rows above the header or below the data whose cells span columns (group captions, with or without a
// thin line on each side). Columns have the widths and alignments the caller gives; nothing is measured to fit.
// Every text is drawn on one line in the desktop's fixed-pitch font, never truncated or wrapped.
//
// The constructor checks the shape of what it is given and throws std::invalid_argument when a row, the column
// configurations or a span do not fit the header, so that the layout never reads past a column. TabularViewLayout
// places everything; TabularViewWidget shows a table and lets the user select and copy its texts.

#include <QFont>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Plivon/Graphics/Color.h"

namespace Plivon {

class TabularView {
public:
    enum class Alignment : uint8_t { leading, center, trailing };

    enum class CellStyle : uint8_t {
        plain,     ///< the text alone, centred over its columns
        decorated, ///< a thin line on each side of the text
    };

    enum class AuxiliaryRowPlacement : uint8_t {
        above, ///< above the header row
        below, ///< below the last data row
    };

    struct ColumnConfiguration {
        /// In logical pixels.
        double width = 0;
        Alignment alignment = Alignment::leading;

        bool operator==(const ColumnConfiguration&) const = default;
    };

    /// The look of one kind of row.
    struct CellConfiguration {
        double height = 20;
        Color color = Color::Platform::primary;
        /// The font size in logical pixels.
        double size = 11;
        QFont::Weight weight = QFont::Normal;
        bool italic = false;

        /// Height 32, primary colour, 12, bold, italic.
        static CellConfiguration header() { return {32, Color::Platform::primary, 12, QFont::Bold, true}; }
        /// Height 20, primary colour, 11, regular, upright.
        static CellConfiguration data() { return {20, Color::Platform::primary, 11, QFont::Normal, false}; }
        /// Height 20, secondary colour, 11, regular, italic.
        static CellConfiguration auxiliary() { return {20, Color::Platform::secondaryLabel, 11, QFont::Normal, true}; }

        bool operator==(const CellConfiguration&) const = default;
    };

    /// A cell of the header or of a data row; each attribute given replaces the row configuration's.
    struct Cell {
        /// Shown verbatim.
        QString value;
        std::optional<Color> color;
        std::optional<QFont::Weight> weight;
        std::optional<bool> italic;

        Cell() = default;
        Cell(QString value, std::optional<Color> color = std::nullopt, std::optional<QFont::Weight> weight = std::nullopt,
             std::optional<bool> italic = std::nullopt)
            : value(std::move(value)), color(color), weight(weight), italic(italic)
        {
        }
        bool operator==(const Cell&) const = default;
    };

    /// Zero-based column indexes, both bounds included.
    struct ColumnRange {
        int lower = 0;
        int upper = 0;

        bool operator==(const ColumnRange&) const = default;
    };

    /// A cell of an auxiliary row covering `columns`.
    struct SpanCell {
        ColumnRange columns;
        QString value;
        /// Also the colour of the decoration lines.
        std::optional<Color> color;
        std::optional<QFont::Weight> weight;
        std::optional<bool> italic;
        CellStyle style = CellStyle::plain;

        SpanCell() = default;
        SpanCell(ColumnRange columns, QString value, std::optional<Color> color = std::nullopt,
                 std::optional<QFont::Weight> weight = std::nullopt, std::optional<bool> italic = std::nullopt,
                 CellStyle style = CellStyle::plain)
            : columns(columns), value(std::move(value)), color(color), weight(weight), italic(italic), style(style)
        {
        }
        bool operator==(const SpanCell&) const = default;
    };

    struct AuxiliaryRow {
        AuxiliaryRowPlacement placement = AuxiliaryRowPlacement::above;
        /// In any order.
        std::vector<SpanCell> cells;
        CellConfiguration config = CellConfiguration::auxiliary();

        bool operator==(const AuxiliaryRow&) const = default;
    };

    /// One slot of a laid-out auxiliary row: a blank column, or a span.
    struct AuxiliaryRowItem {
        enum class Kind : uint8_t { empty, span };
        Kind kind = Kind::empty;
        /// The blank column (empty items).
        int columnIndex = 0;
        /// The span (span items).
        SpanCell span;

        /// "empty-3" for column 3; "span-2-4" for a span over columns 2 to 4.
        QString identity() const;
        bool operator==(const AuxiliaryRowItem&) const = default;
    };

    /// Checks, in this order, and throws std::invalid_argument naming the first that fails: every data row has as
    /// many cells as `headers`; so has `columnConfigs`; every span of every auxiliary row has its lower bound at
    /// least 0, its upper bound below the number of headers and not below its lower bound; the spans of one row,
    /// ordered by lower bound, do not overlap (adjacent spans may touch).
    TabularView(CellConfiguration headerConfig, CellConfiguration dataConfig,
                std::vector<ColumnConfiguration> columnConfigs, std::vector<Cell> headers,
                std::vector<std::vector<Cell>> data, std::vector<AuxiliaryRow> auxiliaryRows, bool enableZebra);

    const CellConfiguration& headerConfig() const { return headerConfig_; }
    const CellConfiguration& dataConfig() const { return dataConfig_; }
    const std::vector<ColumnConfiguration>& columnConfigs() const { return columnConfigs_; }
    const std::vector<Cell>& headers() const { return headers_; }
    const std::vector<std::vector<Cell>>& data() const { return data_; }
    /// In the caller's order.
    const std::vector<AuxiliaryRow>& auxiliaryRows() const { return auxiliaryRows_; }
    bool enableZebra() const { return enableZebra_; }
    /// The number of headers.
    int columnCount() const { return static_cast<int>(headers_.size()); }

    /// The row's spans ordered by lower bound (stable), with a blank item for every column no span covers, so that
    /// every column is covered exactly once.
    std::vector<AuxiliaryRowItem> auxiliaryRowItems(const AuxiliaryRow& row) const;

    /// Whether data row `index` (from 0) is shaded: the second, fourth, … row while zebra rows are on.
    bool isShadedDataRow(size_t index) const { return enableZebra_ && (index + 1) % 2 == 0; }

    bool operator==(const TabularView&) const = default;

private:
    CellConfiguration headerConfig_;
    CellConfiguration dataConfig_;
    std::vector<ColumnConfiguration> columnConfigs_;
    std::vector<Cell> headers_;
    std::vector<std::vector<Cell>> data_;
    std::vector<AuxiliaryRow> auxiliaryRows_;
    bool enableZebra_ = false;
};

} // namespace Plivon

template <>
struct std::hash<Plivon::TabularView::Cell> {
    size_t operator()(const Plivon::TabularView::Cell& cell) const noexcept;
};

template <>
struct std::hash<Plivon::TabularView::SpanCell> {
    size_t operator()(const Plivon::TabularView::SpanCell& cell) const noexcept;
};
