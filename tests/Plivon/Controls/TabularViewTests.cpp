// The table view: the constructor's checks in every build, the auxiliary rows' items and their identities, the
// layout of rows, cells, spans and decorations, zebra rows, and selecting and copying text with the pointer and keys.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "Plivon/Controls/TabularView.h"
#include "Plivon/Controls/TabularViewLayout.h"
#include "Plivon/Controls/TabularViewWidget.h"
#include "tests/Plivon/Controls/ControlsTestSupport.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/FixedPitch.h"

namespace {

using Plivon::Color;
using Plivon::TabularView;
using Plivon::TabularViewLayout;
using Alignment = TabularView::Alignment;
using Config = TabularView::CellConfiguration;
using Placement = TabularView::AuxiliaryRowPlacement;
using Style = TabularView::CellStyle;
using RowKind = TabularViewLayout::RowKind;

// Builds one Cell per UTF-8 literal, in the given order. Only the text is set, so colour, weight
// and italics come from the row's configuration, as the attribute test shows for the cells it
// leaves untouched.
std::vector<TabularView::Cell> cells(std::initializer_list<const char*> values)
{
    std::vector<TabularView::Cell> result;
    for (const char* value : values) {
        result.emplace_back(QString::fromUtf8(value));
    }
    return result;
}

// Gives `count` identical column configurations, 40 wide and leading-aligned by default. The table
// is then count × width wide, so columns(3, 50) makes the 150-wide layout checked below.
std::vector<TabularView::ColumnConfiguration> columns(int count, double width = 40, Alignment alignment = Alignment::leading)
{
    return std::vector<TabularView::ColumnConfiguration>(static_cast<size_t>(count), {width, alignment});
}

// Labels the headers "H0", "H1", … so there is one header per column. The constructor rejects a
// header count that differs from the number of column configurations.
std::vector<TabularView::Cell> headerRow(int count)
{
    std::vector<TabularView::Cell> result;
    for (int column = 0; column < count; ++column) {
        result.emplace_back(QString("H%1").arg(column));
    }
    return result;
}

// A span over columns `lower` to `upper`, both inclusive: on four columns 2...3 is accepted and
// 2...4 rejected. The three empty optionals leave the span's own attributes unset, so it takes
// them from its row unless a test sets a field afterwards, as `caption.weight` and
// `confidence.color` do.
TabularView::SpanCell span(int lower, int upper, const char* value = "", Style style = Style::plain)
{
    return TabularView::SpanCell({lower, upper}, value, std::nullopt, std::nullopt, std::nullopt, style);
}

// An auxiliary row, above the header by default, using the auxiliary preset, which the layout
// tests show to be 20 high.
TabularView::AuxiliaryRow auxiliaryRow(std::vector<TabularView::SpanCell> spans, Placement placement = Placement::above)
{
    return {placement, std::move(spans), Config::auxiliary()};
}

/// A table of `count` columns 40 wide with these auxiliary rows and no data.
TabularView tableWithRows(int count, std::vector<TabularView::AuxiliaryRow> rows)
{
    // Zebra is on, but with no data rows there is nothing to shade. The header still counts, so
    // the layout is 32 high plus 20 for each auxiliary row.
    return TabularView(Config::header(), Config::data(), columns(count), headerRow(count), {}, std::move(rows), true);
}

// The identities of the items `auxiliaryRowItems` makes for `row`, in the order returned. They
// read "span-L-U" for a span and "empty-N" for a bare column, so a test can compare the whole
// sequence at once.
std::vector<std::string> identities(const TabularView& table, const TabularView::AuxiliaryRow& row)
{
    std::vector<std::string> result;
    for (const auto& item : table.auxiliaryRowItems(row)) {
        result.push_back(item.identity().toStdString());
    }
    return result;
}

// The presets field by field: row height, colour, pixel size, weight and italics. The layout tests
// rely on the 32-high header, the 20-high data and auxiliary rows, and the 12- and 11-pixel sizes.
TEST(TabularView, PresetConfigurations)
{
    EXPECT_EQ(Config::header(), (Config{32, Color::Platform::primary, 12, QFont::Bold, true}));
    EXPECT_EQ(Config::data(), (Config{20, Color::Platform::primary, 11, QFont::Normal, false}));
    EXPECT_EQ(Config::auxiliary(), (Config{20, Color::Platform::secondaryLabel, 11, QFont::Normal, true}));
}

// Each case builds a table with four headers, `configs` column configurations, an empty auxiliary
// row above and one below holding `spans`. The constructor rejects a bad table with
// std::invalid_argument, and a case only needs the message to contain its fragment.
TEST(TabularView, ConstructorChecksHoldInEveryBuild)
{
    const auto make = [](std::vector<std::vector<TabularView::Cell>> data, int configs,
                         std::vector<TabularView::SpanCell> spans) {
        return TabularView(Config::header(), Config::data(), columns(configs), headerRow(4), std::move(data),
                           {auxiliaryRow({}), auxiliaryRow(std::move(spans), Placement::below)}, false);
    };
    // The cases also fix the order of the checks. A one-cell row with three configurations reports
    // the row, not the count. A span 2...9 that both leaves the table and overlaps 1...2 reports
    // its bounds. Overlap messages list the two spans by lower bound, whatever order they were
    // given in. Spans that only touch, such as 1...2 and 3...3, are accepted.
    const struct {
        const char* name;
        std::vector<std::vector<TabularView::Cell>> data;
        int configs;
        std::vector<TabularView::SpanCell> spans;
        const char* error; // a part of the message; empty when the table is built
    } cases[] = {
        {"fits", {cells({"a", "b", "c", "d"})}, 4, {span(0, 1), span(2, 3)}, ""},
        {"short row", {cells({"a", "b", "c", "d"}), cells({"a", "b", "c"})}, 4, {}, "data row 1 has 3 cells"},
        {"long row", {cells({"a", "b", "c", "d", "e"})}, 4, {}, "data row 0 has 5 cells"},
        {"row before configurations", {cells({"a"})}, 3, {}, "data row 0"},
        {"configurations", {}, 3, {}, "3 column configurations for 4 headers"},
        {"negative lower bound", {}, 4, {span(-1, 1)}, "spans columns -1...1 of 4"},
        {"past the last column", {}, 4, {span(2, 4)}, "spans columns 2...4 of 4"},
        {"ending at the last column", {}, 4, {span(2, 3)}, ""},
        {"lower above upper", {}, 4, {span(3, 1)}, "spans columns 3...1"},
        {"one column", {}, 4, {span(1, 1), span(2, 2)}, ""},
        {"adjacent", {}, 4, {span(1, 2), span(3, 3)}, ""},
        {"overlapping", {}, 4, {span(1, 2), span(2, 3)}, "overlapping spans 1...2 and 2...3"},
        {"overlapping out of order", {}, 4, {span(2, 3), span(0, 2)}, "overlapping spans 0...2 and 2...3"},
        {"equal lower bounds", {}, 4, {span(1, 1), span(1, 2)}, "overlapping"},
        {"bounds before overlaps", {}, 4, {span(1, 2), span(2, 9)}, "spans columns 2...9"},
    };
    // An empty fragment means the table must build. Otherwise a constructor that returns is a
    // failure. An exception of a type other than std::invalid_argument escapes the try and is
    // reported by the test framework.
    for (const auto& c : cases) {
        if (*c.error == '\0') {
            EXPECT_NO_THROW(make(c.data, c.configs, c.spans)) << c.name;
            continue;
        }
        try {
            make(c.data, c.configs, c.spans);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.name << ": " << error.what();
        }
    }
    // A table without headers needs no configurations and no cells.
    EXPECT_NO_THROW(TabularView(Config::header(), Config::data(), {}, {}, {{}, {}}, {auxiliaryRow({})}, true));
    // Bounds are checked against the header count. With no headers, even a span over column 0
    // alone is out of range, while an empty auxiliary row and two empty data rows are accepted.
    EXPECT_THROW(TabularView(Config::header(), Config::data(), {}, {}, {}, {auxiliaryRow({span(0, 0)})}, true),
                 std::invalid_argument);
}

// Nothing is sorted on the way in. The row placed below stays first, and its span 3...3 stays
// ahead of 0...1, even though the items and the layout order spans by column.
TEST(TabularView, StoresWhatItIsGivenInTheCallersOrder)
{
    const std::vector<TabularView::AuxiliaryRow> rows{auxiliaryRow({span(3, 3), span(0, 1)}, Placement::below),
                                                      auxiliaryRow({span(2, 3, "x")})};
    const TabularView table = tableWithRows(4, rows);
    EXPECT_EQ(table.auxiliaryRows(), rows);
    EXPECT_EQ(table.columnCount(), 4);
    EXPECT_EQ(table.auxiliaryRows()[0].cells[0].columns.lower, 3);
}

// Items come out in column order whatever order the spans were given in, and every column not
// under a span gets its own "empty-N" item. For spans 3...6 and 1...2 on eight columns that is
// four items covering 1 + 2 + 4 + 1 = 8 columns; a span over all eight leaves a single item.
TEST(TabularView, AuxiliaryRowItemsCoverEveryColumnOnce)
{
    const TabularView eight = tableWithRows(8, {});
    EXPECT_EQ(identities(eight, auxiliaryRow({span(2, 4)})),
              (std::vector<std::string>{"empty-0", "empty-1", "span-2-4", "empty-5", "empty-6", "empty-7"}));
    EXPECT_EQ(identities(eight, auxiliaryRow({span(3, 6), span(1, 2)})),
              (std::vector<std::string>{"empty-0", "span-1-2", "span-3-6", "empty-7"}));
    EXPECT_EQ(identities(eight, auxiliaryRow({})),
              (std::vector<std::string>{"empty-0", "empty-1", "empty-2", "empty-3", "empty-4", "empty-5", "empty-6",
                                        "empty-7"}));
    EXPECT_EQ(identities(eight, auxiliaryRow({span(0, 7)})), (std::vector<std::string>{"span-0-7"}));
    EXPECT_EQ(identities(eight, auxiliaryRow({span(7, 7), span(0, 0)})),
              (std::vector<std::string>{"span-0-0", "empty-1", "empty-2", "empty-3", "empty-4", "empty-5", "empty-6",
                                        "span-7-7"}));
}

// Cells with the same text but a colour in only one of them differ and hash differently, while
// equal cells hash alike. For spans, both the column range and the style change the hash in these
// cases.
TEST(TabularView, CellsCompareAndHashFieldByField)
{
    const TabularView::Cell plain("1:02");
    const TabularView::Cell red("1:02", Color::LED::red);
    EXPECT_NE(plain, red);
    EXPECT_EQ(red, TabularView::Cell("1:02", Color::LED::red));
    EXPECT_EQ(std::hash<TabularView::Cell>()(red), std::hash<TabularView::Cell>()(TabularView::Cell("1:02", Color::LED::red)));
    EXPECT_NE(std::hash<TabularView::Cell>()(plain), std::hash<TabularView::Cell>()(red));
    EXPECT_NE(std::hash<TabularView::SpanCell>()(span(1, 2)), std::hash<TabularView::SpanCell>()(span(1, 3)));
    EXPECT_NE(std::hash<TabularView::SpanCell>()(span(1, 2)),
              std::hash<TabularView::SpanCell>()(span(1, 2, "", Style::decorated)));
}

// Rows stack with no gaps. The two rows above come in the order given (the "top" row is index 0),
// then the 32-high header at 40, the data rows at 72 and 92, and the row below at 112, ending at
// 132. Each row's index counts within its own kind, and every row spans the full 3 × 50 = 150
// width.
TEST(TabularViewLayout, RowsStackAboveHeaderDataBelow)
{
    const TabularView table(Config::header(), Config::data(), columns(3, 50), headerRow(3),
                            {cells({"a", "b", "c"}), cells({"d", "e", "f"})},
                            {auxiliaryRow({}, Placement::below), auxiliaryRow({span(0, 1, "top")}),
                             auxiliaryRow({span(2, 2, "second")})},
                            false);
    const TabularViewLayout layout(table);
    const std::vector<std::tuple<RowKind, size_t, double, double>> expected{
        {RowKind::auxiliaryAbove, 0, 0, 20}, {RowKind::auxiliaryAbove, 1, 20, 20}, {RowKind::header, 0, 40, 32},
        {RowKind::data, 0, 72, 20},          {RowKind::data, 1, 92, 20},           {RowKind::auxiliaryBelow, 0, 112, 20}};
    ASSERT_EQ(layout.rows().size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        const auto& row = layout.rows()[index];
        const auto& [kind, rowIndex, top, height] = expected[index];
        EXPECT_EQ(row.kind, kind) << index;
        EXPECT_EQ(row.index, rowIndex) << index;
        EXPECT_EQ(row.rect, QRectF(0, top, 150, height)) << index;
    }
    EXPECT_EQ(layout.size(), QSizeF(150, 132));
    // Texts: two spans, three headers, six cells; the blank row has none.
    EXPECT_EQ(layout.texts().size(), 11u);

    // Without data rows: the rows above, the header and the rows below.
    const TabularViewLayout empty(tableWithRows(2, {auxiliaryRow({}, Placement::below), auxiliaryRow({})}));
    // Two 40-wide columns make 80. One auxiliary row above, the header and one below make 20 + 32
    // + 20 = 72.
    ASSERT_EQ(empty.rows().size(), 3u);
    EXPECT_EQ(empty.rows()[0].kind, RowKind::auxiliaryAbove);
    EXPECT_EQ(empty.rows()[1].kind, RowKind::header);
    EXPECT_EQ(empty.rows()[2].kind, RowKind::auxiliaryBelow);
    EXPECT_EQ(empty.size(), QSizeF(80, 72));
}

TEST(TabularViewLayout, ZebraShadesTheSecondFourthAndSoOnDataRow)
{
    // Collects the data rows the layout marks as shaded, and checks in passing that no other kind
    // of row in these tables is shaded. The indices are zero-based, so 1 and 3 are the second and
    // fourth rows; a fifth row, index 4, stays plain, and with zebra off nothing is shaded.
    const auto shaded = [](bool zebra, int rows) {
        std::vector<std::vector<TabularView::Cell>> data(static_cast<size_t>(rows), cells({"x"}));
        const TabularView table(Config::header(), Config::data(), columns(1), headerRow(1), data,
                                {auxiliaryRow({}), auxiliaryRow({}, Placement::below)}, zebra);
        std::vector<size_t> result;
        const TabularViewLayout layout(table);
        for (const auto& row : layout.rows()) {
            if (row.shaded) {
                EXPECT_EQ(row.kind, RowKind::data);
                result.push_back(row.index);
            }
        }
        return result;
    };
    EXPECT_EQ(shaded(false, 4), std::vector<size_t>{});
    EXPECT_EQ(shaded(true, 1), std::vector<size_t>{});
    EXPECT_EQ(shaded(true, 4), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(shaded(true, 5), (std::vector<size_t>{1, 3}));
}

TEST(TabularViewLayout, CellsAlignInTheirColumnsAndOverflowCentred)
{
    // Column edges fall at 0, 60, 120, 180 and 200.
    const std::vector<TabularView::ColumnConfiguration> configs{
        {60, Alignment::leading}, {60, Alignment::center}, {60, Alignment::trailing}, {20, Alignment::trailing}};
    const TabularView table(Config::header(), Config::data(), configs, cells({"A", "B", "C", "D"}),
                            {cells({"ab", "ab", "ab", "a much longer text"})}, {}, false);
    // The leading text starts at 0, the centred one is centred at 90 and the trailing one ends at
    // 180. The long text in the 20-wide last column keeps its full width but is centred at 190, so
    // it spills past both edges of its column instead of being cut.
    const TabularViewLayout layout(table);
    ASSERT_EQ(layout.texts().size(), 8u);
    // Texts come header first, so the data row's four texts start at index 4. The reference keeps
    // the temporary copy alive while the checks below read it.
    const auto& data = std::vector<TabularViewLayout::Text>(layout.texts().begin() + 4, layout.texts().end());
    const double width = data[0].box.width();
    EXPECT_GT(width, 0);
    EXPECT_EQ(data[0].box.left(), 0);
    EXPECT_DOUBLE_EQ(data[1].box.center().x(), 90);
    EXPECT_DOUBLE_EQ(data[2].box.right(), 180);
    // The long text keeps its whole width, centred over its 20-wide column.
    EXPECT_GT(data[3].box.width(), 60);
    EXPECT_DOUBLE_EQ(data[3].box.center().x(), 190);
    // Vertically centred in the 20-high row below the 32-high header.
    for (const auto& text : data) {
        // The header spans 0 to 32, so the data row spans 32 to 52 and its middle is 42. Its
        // layout row index is 1 because there are no auxiliary rows.
        EXPECT_DOUBLE_EQ(text.box.center().y(), 42);
        EXPECT_EQ(text.row, 1u);
    }
    EXPECT_EQ(data[3].column, 3);
    // The first header text is centred in the 0-to-32 header, at 16.
    EXPECT_DOUBLE_EQ(layout.texts()[0].box.center().y(), 16);
}

// Each attribute a cell or span leaves unset comes from its row's configuration; each one it sets
// overrides only that attribute. The texts come span first, then the two headers, then the two
// data cells.
TEST(TabularViewLayout, AttributesResolveAgainstTheRow)
{
    std::vector<TabularView::Cell> headers = cells({"Track", "Start"});
    headers[1].italic = false;
    std::vector<TabularView::Cell> row = cells({"1", "0:00"});
    row[0].color = Color::LED::green;
    row[1].weight = QFont::Bold;
    TabularView::SpanCell caption = span(0, 1, "Group", Style::decorated);
    caption.weight = QFont::DemiBold;
    const TabularView table(Config::header(), Config::data(), columns(2, 80), headers, {row},
                            {auxiliaryRow({caption})}, false);
    const TabularViewLayout layout(table);
    const auto& texts = layout.texts();
    ASSERT_EQ(texts.size(), 5u);
    // The span: the row's secondary colour and italics, its own weight, the row's size.
    EXPECT_EQ(texts[0].color, Color::Platform::secondaryLabel);
    EXPECT_TRUE(texts[0].font.italic());
    EXPECT_EQ(texts[0].font.weight(), QFont::DemiBold);
    EXPECT_EQ(texts[0].font.pixelSize(), 11);
    // The header: bold italic 12, except the cell that says upright.
    EXPECT_TRUE(texts[1].font.italic());
    EXPECT_EQ(texts[1].font.weight(), QFont::Bold);
    EXPECT_EQ(texts[1].font.pixelSize(), 12);
    EXPECT_FALSE(texts[2].font.italic());
    EXPECT_EQ(texts[2].font.weight(), QFont::Bold);
    // Data: regular 11 in the primary colour unless a cell says otherwise.
    EXPECT_EQ(texts[3].color, Color::LED::green);
    EXPECT_EQ(texts[3].font.weight(), QFont::Normal);
    EXPECT_EQ(texts[4].color, Color::Platform::primary);
    EXPECT_EQ(texts[4].font.weight(), QFont::Bold);
    EXPECT_FALSE(texts[4].font.italic());
    // Every text is drawn in a fixed-pitch face, so that trailing spaces line up.
    for (const auto& text : texts) {
        EXPECT_TRUE(PlivonTest::drawsFixedPitch(text.font)) << text.value.toStdString();
    }
}

TEST(TabularViewLayout, SpansTakeTheWidthOfTheirColumnsWithDecorationsBesideTheText)
{
    // Column edges fall at 0, 30, 100, 190 and 220. Span 1...2 covers 30 to 190 and is centred at
    // 110, span 3...3 covers 190 to 220 and is centred at 205, and 0...3 covers the whole width,
    // again centred at 110.
    const std::vector<TabularView::ColumnConfiguration> configs{{30, Alignment::leading},
                                                                {70, Alignment::trailing},
                                                                {90, Alignment::trailing},
                                                                {30, Alignment::center}};
    TabularView::SpanCell signature = span(1, 2, "Signature", Style::decorated);
    TabularView::SpanCell confidence = span(3, 3, "C", Style::decorated);
    confidence.color = Color::LED::amber;
    const TabularView table(Config::header(), Config::data(), configs, headerRow(4), {},
                            {auxiliaryRow({confidence, signature}), auxiliaryRow({span(0, 3, "All")})}, false);
    const TabularViewLayout layout(table);
    const auto& texts = layout.texts();
    ASSERT_GE(texts.size(), 3u);
    // Drawn in span order: "Signature" centred over columns 1 and 2 (30 … 190), then "C" over column 3.
    EXPECT_EQ(texts[0].value, "Signature");
    EXPECT_DOUBLE_EQ(texts[0].box.center().x(), 110);
    EXPECT_EQ(texts[1].value, "C");
    EXPECT_DOUBLE_EQ(texts[1].box.center().x(), 205);
    // The second auxiliary row's text follows the first row's two, so texts keep the order of the
    // rows as well as of the columns.
    EXPECT_EQ(texts[2].value, "All");
    EXPECT_DOUBLE_EQ(texts[2].box.center().x(), 110);

    // "Signature" has a line on each side, 8 pixels from the span's edges and from the text, in the row's colour;
    // the 30-wide column leaves "C" too little room for lines of its own.
    const double textWidth = texts[0].box.width();
    // Each line fills half of what the text leaves of the 160-wide span, less 8 at the span's edge
    // and 8 next to the text. A 72-wide text leaves (160 - 72) / 2 = 44, so each line is 28 wide:
    // the first runs from 38 to 66 and the text starts at 74.
    const double lineWidth = (160 - textWidth) / 2 - 16;
    // Only "Signature" has lines: "C" has too little room and "All" is a plain span, which makes
    // two lines in all.
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_DOUBLE_EQ(layout.lines()[0].rect.left(), 38);
    EXPECT_DOUBLE_EQ(layout.lines()[0].rect.width(), lineWidth);
    EXPECT_DOUBLE_EQ(layout.lines()[0].rect.right(), texts[0].box.left() - 8);
    EXPECT_DOUBLE_EQ(layout.lines()[1].rect.left(), texts[0].box.right() + 8);
    EXPECT_DOUBLE_EQ(layout.lines()[1].rect.right(), 182);
    for (const auto& line : layout.lines()) {
        EXPECT_EQ(line.rect.height(), 1);
        // Both lines sit in the first auxiliary row, 0 to 20, at its middle.
        EXPECT_DOUBLE_EQ(line.rect.center().y(), 10);
        EXPECT_EQ(line.color, Color::Platform::secondaryLabel);
    }

    // A decorated span with its own colour colours its lines too.
    TabularView::SpanCell coloured = confidence;
    coloured.columns = {0, 1};
    const TabularView wide(Config::header(), Config::data(), columns(2, 100), headerRow(2), {},
                           {auxiliaryRow({coloured})}, false);
    const TabularViewLayout wideLayout(wide);
    ASSERT_EQ(wideLayout.lines().size(), 2u);
    EXPECT_EQ(wideLayout.lines()[0].color, Color::LED::amber);
    EXPECT_EQ(wideLayout.texts()[0].color, Color::LED::amber);
}

TEST(TabularViewLayout, TextUnderAPointAndItsCharacterBoundaries)
{
    const TabularView table(Config::header(), Config::data(), columns(2, 100), cells({"Track", "Start"}),
                            {cells({"01", "00:02:33"})}, {}, false);
    const TabularViewLayout layout(table);
    // Texts 0 and 1 are the headers and 2 and 3 the data cells, so text 3 is "00:02:33". `textAt`
    // gives the index of the text whose box holds the point, and nothing elsewhere, including just
    // right of a box.
    const auto& start = layout.texts()[3];
    ASSERT_EQ(start.value, "00:02:33");
    EXPECT_EQ(layout.textAt(start.box.center()), 3u);
    EXPECT_FALSE(layout.textAt(QPointF(start.box.right() + 1, start.box.center().y())));
    EXPECT_FALSE(layout.textAt(QPointF(150, 1)));
    // A fixed-pitch face: every character is as wide as the others.
    const double advance = start.box.width() / 8;
    // With eight equal advances, a point 0.2 into the first character rounds to boundary 0 and one
    // 2.8 advances in rounds to 3. Points beyond either end clamp to 0 and 8.
    EXPECT_EQ(layout.cursorAt(3, start.box.left() + 0.2 * advance), 0);
    EXPECT_EQ(layout.cursorAt(3, start.box.left() + 2.8 * advance), 3);
    EXPECT_EQ(layout.cursorAt(3, start.box.right() + 50), 8);
    EXPECT_EQ(layout.cursorAt(3, start.box.left() - 50), 0);
    EXPECT_NEAR(layout.cursorX(3, 3), start.box.left() + 3 * advance, 0.01);
    // Colons split words. Offset 0 lies in "00" (0 to 2), and offset 8, the end, lies in the last
    // "33" (6 to 8).
    EXPECT_EQ(layout.wordAt(3, 0), std::make_pair(0, 2));
    EXPECT_EQ(layout.wordAt(3, 8), std::make_pair(6, 8));
    // Offsets 6 and 3 of text 3 bound characters 3 to 5, which read "02:".
    EXPECT_EQ(layout.selectedText({3, 6, 3}), "02:");
}

class TabularViewWidgetTest : public ::testing::Test {
protected:
    // The table has a decorated span above, two headers and two data rows. That gives 20 + 32 + 2
    // × 20 = 92 high and 2 × 100 wide. The widget is a child of `window`, which deletes it. The
    // clipboard is cleared so that each copy check starts from nothing.
    void SetUp() override
    {
        const TabularView table(Config::header(), Config::data(), columns(2, 100), cells({"Track", "Start"}),
                                {cells({"01", "00:02:33"}), cells({"02", "04:10:00"})},
                                {auxiliaryRow({span(0, 1, "Positions", Style::decorated)})}, true);
        // In a window of its own, so that the table is not the window that takes the focus on activation.
        window = std::make_unique<QWidget>();
        widget = new Plivon::TabularViewWidget(table, window.get());
        widget->resize(widget->sizeHint());
        window->resize(widget->size() + QSize(0, 20));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QGuiApplication::clipboard()->clear();
    }

    /// A whole pixel inside text `index`, `fraction` of the way along it.
    QPoint inText(size_t index, double fraction) const
    {
        // Maps a point from table coordinates into the widget through `tableOrigin`, then rounds
        // it to a whole pixel. A fraction of 0.01 lands in the first character of a text and 0.99
        // in its last.
        const QRectF box = widget->tableLayout().texts()[index].box;
        return (widget->tableOrigin() + QPointF(box.left() + fraction * box.width(), box.center().y())).toPoint();
    }

    std::unique_ptr<QWidget> window;
    Plivon::TabularViewWidget* widget = nullptr;
};

TEST_F(TabularViewWidgetTest, DragSelectsWithinOneTextAndTheCopyKeyCopiesIt)
{
    // Before any press the table lacks the focus. The press below gives it the focus, which the
    // Copy key later needs.
    EXPECT_EQ(widget->sizeHint(), QSize(200, 92));
    EXPECT_FALSE(widget->hasFocus());
    // "04:10:00" is text 6: the span, two headers, then two cells a row.
    ASSERT_EQ(widget->tableLayout().texts()[6].value, "04:10:00");
    // Text indices here: 0 "Positions", 1 and 2 the headers, 3 "01", 4 "00:02:33", 5 "02", 6
    // "04:10:00". The drag starts in text 6 and ends in text 4 at 0.99 of its width; the result,
    // all of text 6, shows the selection kept to the text it started in.
    QTest::mousePress(widget, Qt::LeftButton, {}, inText(6, 0.01));
    QTest::mouseMove(widget, inText(6, 0.6));
    QTest::mouseMove(widget, inText(4, 0.99)); // up into another text: the selection stays in its own
    QTest::mouseRelease(widget, Qt::LeftButton, {}, inText(4, 0.99));
    EXPECT_TRUE(widget->hasFocus());
    EXPECT_EQ(widget->selectedText(), "04:10:00");

    // The standard Copy key reaches the table through the keyboard focus.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "04:10:00");

    // A part of a text.
    QTest::mousePress(widget, Qt::LeftButton, {}, inText(6, 0.01));
    QTest::mouseMove(widget, inText(6, 0.45));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, inText(6, 0.45));
    EXPECT_EQ(widget->selectedText(), "04:1");
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "04:1");
}

TEST_F(TabularViewWidgetTest, DoubleClickSelectsAWordAndAClickElsewhereClears)
{
    // The double click selects the word under it, here all of "Positions", and the release that
    // follows must keep it.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, inText(0, 0.5));
    EXPECT_EQ(widget->selectedText(), "Positions");
    QTest::mouseRelease(widget, Qt::LeftButton, {}, inText(0, 0.5));
    EXPECT_EQ(widget->selectedText(), "Positions");
    // A click on a text without dragging selects nothing; a click between texts clears.
    QTest::mouseClick(widget, Qt::LeftButton, {}, inText(3, 0.5));
    EXPECT_FALSE(widget->selection());
    // At 0.2 of "02" the double click lands on its only word.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, inText(5, 0.2));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, inText(5, 0.2));
    EXPECT_EQ(widget->selectedText(), "02");
    // (199, 60) lies in the first data row (52 to 72), near the right edge of the 200-wide table,
    // where the test expects no text.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(199, 60));
    EXPECT_FALSE(widget->selection());
    // Nothing selected: the Copy key leaves the clipboard alone.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(TabularViewWidgetTest, PointerAndWheel)
{
    // The pointer is an I-beam only over text, here "00:02:33", and an arrow over the blank point
    // used above. The false from `sendWheel` is the expectation that the table does not take the
    // wheel event.
    PlivonTest::hoverTo(*widget, inText(4, 0.5));
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    PlivonTest::hoverTo(*widget, QPoint(199, 60));
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(PlivonTest::sendWheel(*widget, inText(4, 0.5)));
}

TEST_F(TabularViewWidgetTest, ReplacingTheTableClearsTheSelection)
{
    // A double click makes a selection that `setTable` must drop along with the old layout. The
    // new three-column table has no rows above, below or in its data, so it is 3 × 40 = 120 wide
    // and only the 32-high header tall.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, inText(4, 0.5));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, inText(4, 0.5));
    ASSERT_TRUE(widget->selection());
    widget->setTable(tableWithRows(3, {}));
    EXPECT_FALSE(widget->selection());
    EXPECT_EQ(widget->sizeHint(), QSize(120, 32));
}

TEST(TabularViewRendering, ZebraTextAndLinesAtBothRatios)
{
    // Four data rows under the 20-high span row and the 32-high header start at 52, 72, 92 and
    // 112; the samples sit one pixel inside the first, second and fourth. The band's alpha of
    // about 20 is 8 % of 255, checked at both device pixel ratios.
    std::vector<std::vector<TabularView::Cell>> data(4, cells({"", ""}));
    const TabularView table(Config::header(), Config::data(), columns(2, 120), cells({"", ""}), data,
                            {auxiliaryRow({span(0, 1, "", Style::decorated)})}, true);
    Plivon::TabularViewWidget widget(table);
    widget.resize(widget.sizeHint());
    for (double ratio : {1.0, 2.0}) {
        const QImage image = PlivonTest::renderWidget(widget, ratio);
        // The second and fourth data rows carry the faint band (white at 8 % on top); the first and third nothing.
        const QColor first = PlivonTest::pixelAt(image, QPointF(60, 52 + 1));
        const QColor second = PlivonTest::pixelAt(image, QPointF(60, 72 + 1));
        const QColor fourth = PlivonTest::pixelAt(image, QPointF(60, 112 + 1));
        EXPECT_EQ(first.alpha(), 0) << ratio;
        EXPECT_NEAR(second.alpha(), 20, 3) << ratio;
        EXPECT_NEAR(fourth.alpha(), 20, 3) << ratio;
        // An empty decorated span draws one line across (two halves meeting 16 pixels apart).
        EXPECT_GT(PlivonTest::pixelAt(image, QPointF(40, 10)).alpha(), 40) << ratio;
        EXPECT_EQ(PlivonTest::pixelAt(image, QPointF(120, 10)).alpha(), 0) << ratio;
    }
}

} // namespace
