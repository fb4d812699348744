// The table of contents the inspector shows: a cue sheet with a pregap and an INDEX 02 in blocks and in frames, a
// disc that cannot be CD-DA (frames whatever the style), the header and group rows, and every row checked against
// the core's own table-of-contents text.

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "Plivon/DiscPanels/TableOfContentsTable.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/DiscPanels/DiscPanelsTestSupport.h"
#include "tests/support/DiscFixtures.h"

namespace {

using Plivon::Color;
using Plivon::TableOfContentsTable;
using Plivon::TabularView;
using PlivonKit::AudioDisc;
using Style = AudioDisc::PositionStyle;
using namespace PlivonTest;

// A distinct accent colour, so the track column's colour can be told apart from the platform
// colours.
Plivon::Theme accentTheme()
{
    return themeWithAccent(Color::rgb255(200, 40, 120));
}

// Keeps only the texts of a row, so rows compare as lists of strings.
std::vector<QString> values(const std::vector<TabularView::Cell>& row)
{
    std::vector<QString> texts;
    for (const auto& cell : row) {
        texts.push_back(cell.value);
    }
    return texts;
}

using Row = std::vector<QString>;

TEST(TableOfContentsTable, PregapsAndIndexTwoInBlocksAndFrames)
{
    TempDir folder;
    const auto disc = cueSheetDisc(writePregapCueSheet(folder));
    // Block rows apply only to discs that can be CD-DA, so this disc must qualify.
    ASSERT_TRUE(disc->canBeCDDA());
    const Plivon::Theme theme = accentTheme();

    // Track 2's pregap at block 150, its INDEX 01 at 187 (2 s 37/75); track 3 at 225 with INDEX 02 at 300; 450 in
    // all. Blocks are counted with timecodes in seventy-fifths, frames with centiseconds.
    const std::vector<Row> blockRows{
        {"1   ", " chapter  1", "0  ", "149  ", "150  ", "00:00:00", "00:01:74", "00:02:00"},
        {"2   ", " pregap", "150  ", "186  ", "37  ", "00:02:00", "00:02:36", "00:00:37"},
        {"", " chapter  1", "187  ", "224  ", "38  ", "00:02:37", "00:02:74", "00:00:38"},
        {"3   ", " chapter  1", "225  ", "299  ", "75  ", "00:03:00", "00:03:74", "00:01:00"},
        {"", " chapter  2", "300  ", "449  ", "150  ", "00:04:00", "00:05:74", "00:02:00"},
    };
    // At 44100 Hz a block is 588 frames: block 150 is frame 88200, block 187 is frame 109956, and
    // the pregap's 37 blocks are 21756 frames, or 0.49 s in centiseconds (21756/44100 ≈ 0.493).
    const std::vector<Row> frameRows{
        {"1   ", " chapter  1", "0  ", "88199  ", "88200  ", "00:00.00", "00:01.99", "00:02.00"},
        {"2   ", " pregap", "88200  ", "109955  ", "21756  ", "00:02.00", "00:02.49", "00:00.49"},
        {"", " chapter  1", "109956  ", "132299  ", "22344  ", "00:02.49", "00:02.99", "00:00.50"},
        {"3   ", " chapter  1", "132300  ", "176399  ", "44100  ", "00:03.00", "00:03.99", "00:01.00"},
        {"", " chapter  2", "176400  ", "264599  ", "88200  ", "00:04.00", "00:05.99", "00:02.00"},
    };
    // Each style is paired with its expected rows and with the label of its group span.
    for (const auto& [style, expected, group] :
         {std::tuple{Style::block, blockRows, "Block"}, std::tuple{Style::frame, frameRows, "Frame"}}) {
        SCOPED_TRACE(group);
        const TabularView table = TableOfContentsTable::make(*disc, style, theme);
        ASSERT_EQ(table.data().size(), expected.size());
        for (size_t row = 0; row < expected.size(); ++row) {
            EXPECT_EQ(values(table.data()[row]), expected[row]) << "row " << row;
        }
        ASSERT_EQ(table.auxiliaryRows().size(), 1u);
        const auto& spans = table.auxiliaryRows()[0].cells;
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_EQ(spans[0].value, group);
        // The unit group spans columns 2 to 4 (the Start, End and Length headers), and Timecode
        // spans columns 5 to 7.
        EXPECT_EQ(spans[0].columns, (TabularView::ColumnRange{2, 4}));
        EXPECT_EQ(spans[1].value, "Timecode");
        EXPECT_EQ(spans[1].columns, (TabularView::ColumnRange{5, 7}));
    }

    // Colours and italics: the track column in the accent colour on every row, the pregap secondary and italic,
    // the chapters primary and upright, the positions with nothing of their own.
    const TabularView table = TableOfContentsTable::make(*disc, Style::block, theme);
    // Every track cell takes the accent, and each start cell equals a cell built from its value
    // alone, so it carries no colour or style of its own.
    for (const auto& row : table.data()) {
        EXPECT_EQ(row[0].color, theme.accentColor);
        EXPECT_EQ(row[2], TabularView::Cell(row[2].value));
    }
    // Row 1 is track 2's pregap and row 2 is its first chapter.
    EXPECT_EQ(table.data()[1][1], TabularView::Cell(" pregap", Color::Platform::secondaryLabel, std::nullopt, true));
    EXPECT_EQ(table.data()[2][1], TabularView::Cell(" chapter  1", Color::Platform::primary, std::nullopt, false));
}

TEST(TableOfContentsTable, HeaderColumnsAndGroupRow)
{
    TempDir folder;
    const auto disc = cueSheetDisc(writePregapCueSheet(folder));
    const Plivon::Theme theme = accentTheme();
    const TabularView table = TableOfContentsTable::make(*disc, Style::block, theme);

    EXPECT_EQ(values(table.headers()), (Row{"Track  ", "Subdivisions", "Start  ", "End  ", "Length  ", "Start", "End",
                                            "Duration"}));
    // Only the track header takes the accent; every other header equals a plain cell of its text.
    EXPECT_EQ(table.headers()[0].color, theme.accentColor);
    for (size_t column = 1; column < table.headers().size(); ++column) {
        EXPECT_EQ(table.headers()[column], TabularView::Cell(table.headers()[column].value)) << column;
    }
    using A = TabularView::Alignment;
    // Eight columns: track aligned to the trailing edge, subdivisions to the leading edge, the
    // three positions trailing, and the three timecodes centred.
    const std::vector<TabularView::ColumnConfiguration> columns{{54, A::trailing}, {96, A::leading},
                                                                {81, A::trailing}, {81, A::trailing},
                                                                {81, A::trailing}, {71, A::center},
                                                                {71, A::center},   {71, A::center}};
    EXPECT_EQ(table.columnConfigs(), columns);
    EXPECT_EQ(table.headerConfig(), TabularView::CellConfiguration::header());
    EXPECT_EQ(table.dataConfig(), TabularView::CellConfiguration::data());
    EXPECT_TRUE(table.enableZebra());
    const auto& group = table.auxiliaryRows().at(0);
    // The group row is placed above, and each span is secondary-coloured and decorated, with
    // weight and italic left unset.
    EXPECT_EQ(group.placement, TabularView::AuxiliaryRowPlacement::above);
    EXPECT_EQ(group.config, TabularView::CellConfiguration::auxiliary());
    for (const auto& span : group.cells) {
        EXPECT_EQ(span.color, Color::Platform::secondaryLabel);
        EXPECT_EQ(span.style, TabularView::CellStyle::decorated);
        EXPECT_EQ(span.weight, std::nullopt);
        EXPECT_EQ(span.italic, std::nullopt);
    }
}

TEST(TableOfContentsTable, DiscThatCannotBeCDDAIsInFrames)
{
    // 48 kHz: no blocks, whatever the inspector's style.
    const AudioDisc disc = makeDisc({.fileLengths = {96000},
                                     .cues = {{0, 0, 1}, {48000, 1, 0}, {60000, 1, 1}},
                                     .description = {PlivonKit::AudioFileType::flac, 24, 2, 48000.0}});
    ASSERT_FALSE(disc.canBeCDDA());
    // For a disc that cannot be CD-DA, a request for blocks becomes frames, and the table and its
    // group label follow that.
    EXPECT_EQ(TableOfContentsTable::effectiveStyle(disc, Style::block), Style::frame);
    const TabularView table = TableOfContentsTable::make(disc, Style::block, accentTheme());
    EXPECT_EQ(table.auxiliaryRows().at(0).cells.at(0).value, "Frame");
    ASSERT_EQ(table.data().size(), 3u);
    // At 48000 Hz the pregap runs from frame 48000 (1.00 s) to 59999, 12000 frames long; its end
    // shows 00:01.24 because 59999/48000 s is truncated to centiseconds, while its duration of
    // 0.25 s is exact.
    EXPECT_EQ(values(table.data()[1]),
              (Row{"2   ", " pregap", "48000  ", "59999  ", "12000  ", "00:01.00", "00:01.24", "00:00.25"}));
    // Row 2 is track 2's INDEX 01 after its pregap, so its track cell is empty.
    EXPECT_EQ(table.data()[2][0].value, "");
}

TEST(TableOfContentsTable, BlockLengthsAndTrackWithoutPregap)
{
    // A cue of 1176 frames is two blocks long; a chapter after INDEX 01 carries no track number.
    const AudioDisc disc = makeDisc({.fileLengths = {588 * 10}, .cues = {{0, 0, 1}, {1176, 0, 2}, {2352, 1, 1}}});
    ASSERT_TRUE(disc.canBeCDDA());
    const TabularView table = TableOfContentsTable::make(disc, Style::block, accentTheme());
    // One file of 5880 frames is 10 blocks; cues at frames 1176 and 2352 fall on blocks 2 and 4,
    // so track 1's first chapter is 2 blocks long and track 2, from block 4 to the end, is 6.
    ASSERT_EQ(table.data().size(), 3u);
    EXPECT_EQ(table.data()[0][0].value, "1   ");
    EXPECT_EQ(table.data()[0][2].value, "0  ");
    EXPECT_EQ(table.data()[0][4].value, "2  ");
    EXPECT_EQ(table.data()[1][0].value, "");
    EXPECT_EQ(table.data()[1][1].value, " chapter  2");
    EXPECT_EQ(table.data()[2][0].value, "2   ");
    EXPECT_EQ(table.data()[2][4].value, "6  ");
}

/// The core's table-of-contents line split into its fields, trimmed.
QStringList fieldsOf(const std::string& line)
{
    // Splits on '|' and trims each field, so padding on either side does not count.
    QStringList fields;
    for (const QString& field : QString::fromStdString(line).split(QLatin1Char('|'))) {
        fields.push_back(field.trimmed());
    }
    return fields;
}

TEST(TableOfContentsTable, RowsAgreeWithTheCoreText)
{
    TempDir folder;
    // A CD-rate cue sheet and a two-file disc at 48000 Hz; the second is shown in frames whatever
    // the style.
    const auto cdda = cueSheetDisc(writePregapCueSheet(folder));
    const AudioDisc other = makeDisc({.fileLengths = {96000, 30000},
                                      .cues = {{0, 0, 1}, {40000, 0, 2}, {90000, 1, 0}, {96000, 1, 1}},
                                      .description = {PlivonKit::AudioFileType::wave, 16, 2, 48000.0}});
    for (const AudioDisc* disc : {cdda.get(), &other}) {
        // Every style for both discs, so the check covers both block and frame rows of the CD-rate
        // disc.
        for (Style style : AudioDisc::allPositionStyles) {
            const auto lines = disc->tableOfContentsText(style, false);
            const TabularView table = TableOfContentsTable::make(*disc, style, accentTheme());
            // Three lines of headings, then one line per row.
            ASSERT_EQ(lines.size(), table.data().size() + 3);
            for (size_t row = 0; row < table.data().size(); ++row) {
                QStringList cells;
                // Table cells are trimmed too, so only the values themselves are compared.
                for (const auto& cell : table.data()[row]) {
                    cells.push_back(cell.value.trimmed());
                }
                // Fields must match in order, column by column; the core's line is printed with
                // any failure.
                EXPECT_EQ(cells, fieldsOf(lines[row + 3])) << lines[row + 3];
            }
        }
    }
}

} // namespace
