/*
 * Tests the pure functions that turn an AccurateRip result into display tables. makeTrackRows
 * turns a VerifiedDisc into one row per track, each holding maps keyed by offset, plus the ordered
 * list of offsets. summaryTable and alternativeTable render those rows into TabularView values
 * with headers, column widths, spanning auxiliary rows, and cell colours and weights. The small
 * formatters rowVerdict, hexText, countText and offsetLabel are checked at their bounds, and
 * ARData is checked both ways against its raw text. Each test builds its input through result(),
 * which gives every track its own signatures so that unmatched tracks can be seen.
 */
#include <gtest/gtest.h>

#include <QString>

#include "Plivon/DiscPanels/AccurateRipResultTables.h"
#include "Plivon/Themes/BuiltInTheme.h"

using namespace Plivon;
using namespace Plivon::AccurateRipResults;
using PlivonKit::AccurateRip::Confidence;
using PlivonKit::AccurateRip::OffsetMatch;
using PlivonKit::AccurateRip::Signature;
using PlivonKit::AccurateRip::TrackMatch;
using PlivonKit::AccurateRip::VerifiedDisc;

namespace {

// The mark countText gives for zero; the tables also put it in any cell with no value.
const QString dot = QStringLiteral("\u22C5");

Theme testTheme()
{
    Theme theme = BuiltInTheme(BuiltInTheme::fallback).theme();
    // A distinct accent colour, so accent-coloured cells can be told apart from cells left without
    // a colour.
    theme.accentColor = Color::rgb255(200, 100, 50);
    return theme;
}

// Track is a zero-based index; v2 and its confidence default to 0, so most matches carry only v1.
TrackMatch trackMatch(int64_t track, uint32_t v1, int64_t confidenceV1, int64_t confidenceV2 = 0, uint32_t v2 = 0)
{
    return {track, Signature{v1, v2}, Confidence{confidenceV1, confidenceV2}};
}

/// A result of `tracks` tracks whose own signatures are (0x1000 + i, 0x2000 + i).
VerifiedDisc result(int64_t tracks, std::vector<OffsetMatch> matches)
{
    VerifiedDisc verified;
    verified.trackCount = tracks;
    verified.databaseFound = true;
    for (int64_t i = 0; i < tracks; ++i) {
        verified.canonicalSignatures.push_back({uint32_t(0x1000 + i), uint32_t(0x2000 + i)});
    }
    verified.matches = std::move(matches);
    return verified;
}

// Collects the display values of one data row; at() throws if the row is past the end.
std::vector<QString> rowTexts(const TabularView& table, size_t row)
{
    std::vector<QString> texts;
    for (const auto& cell : table.data().at(row)) {
        texts.push_back(cell.value);
    }
    return texts;
}

} // namespace

TEST(AccurateRipTrackRows, OffsetsAndPerTrackMapsFromTheMatches)
{
    // Matches arrive as the result holds them; 0 comes first, the others ascending.
    const VerifiedDisc verified = result(3, {
        {30, {trackMatch(0, 0x30, 1)}},
        {0, {trackMatch(0, 0xA0, 3, 2, 0xB0), trackMatch(2, 0xA2, 1)}},
        {-12, {trackMatch(0, 0x12, 2)}},
        {6, {trackMatch(0, 0x06, 4, 1)}},
    });
    // Offset 0 leads, then the rest ascending: -12, 6, 30, whatever order the matches came in.
    const TrackRows made = makeTrackRows(verified);
    EXPECT_EQ(made.offsets, (std::vector<int64_t>{0, -12, 6, 30}));
    ASSERT_EQ(made.rows.size(), 3u);

    const TrackRow& first = made.rows[0];
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(first.trackIndex, 0);
    EXPECT_EQ(first.confidenceAtZero, (Confidence{3, 2}));
    // The alternative confidence sums v1 and v2 at every offset except 0: 1 at +30, 2 at -12, and
    // 4 + 1 at +6, giving 8.
    EXPECT_EQ(first.altOffsetsConfidence, 1 + 2 + 4 + 1);
    EXPECT_EQ(first.signatureByOffset.at(0), (Signature{0xA0, 0xB0})) << "a matched signature is kept at offset 0";
    EXPECT_EQ(first.signatureByOffset.at(-12), (Signature{0x12, 0}));
    // Track 0 matched at all four offsets, so every one of them has an entry.
    EXPECT_EQ(first.confidenceByOffset.size(), 4u);

    // Unmatched anywhere: the rip's own signature at offset 0, nothing else.
    const TrackRow& second = made.rows[1];
    EXPECT_EQ(second.id, 1);
    EXPECT_EQ(second.signatureByOffset, (std::map<int64_t, Signature>{{0, Signature{0x1001, 0x2001}}}));
    EXPECT_TRUE(second.confidenceByOffset.empty());
    EXPECT_EQ(second.confidenceAtZero, Confidence::zero());
    EXPECT_EQ(second.altOffsetsConfidence, 0);

    // Without a match at 0 the offsets are the others, ascending.
    EXPECT_EQ(makeTrackRows(result(1, {{30, {}}, {-12, {}}, {6, {}}})).offsets, (std::vector<int64_t>{-12, 6, 30}));
}

TEST(AccurateRipTrackRows, LaterEntriesReplaceEarlierOnesAndTracksBeyondTheDiscAreIgnored)
{
    // Track index 1 appears twice at offset 0, and the later (0x2, confidence 5) wins; track 7
    // lies past a two-track disc and is dropped.
    VerifiedDisc verified = result(2, {{0, {trackMatch(1, 0x1, 1), trackMatch(1, 0x2, 5), trackMatch(7, 0x3, 9)}}});
    const TrackRows made = makeTrackRows(verified);
    ASSERT_EQ(made.rows.size(), 2u);
    EXPECT_EQ(made.rows[1].confidenceAtZero, (Confidence{5, 0}));
    EXPECT_EQ(made.rows[1].signatureByOffset.at(0).v1, 0x2u);

    // A result without its own signatures (none computed) shows none.
    verified.canonicalSignatures.clear();
    // Track 0 had no match, so with no own signatures its map is empty; a zero-track result yields
    // no rows.
    EXPECT_TRUE(makeTrackRows(verified).rows[0].signatureByOffset.empty());
    EXPECT_TRUE(makeTrackRows(result(0, {})).rows.empty());
}

TEST(AccurateRipSummaryTable, HeadersColumnsAndSpans)
{
    const Theme theme = testTheme();
    const TabularView table = summaryTable(makeTrackRows(result(1, {})).rows, theme);
    EXPECT_EQ(table.headerConfig(), TabularView::CellConfiguration::header());
    EXPECT_EQ(table.dataConfig(), TabularView::CellConfiguration::data());
    EXPECT_TRUE(table.enableZebra());

    // The track header carries trailing spaces. The two confidence columns are accented, and the
    // verdict column has an empty header.
    const std::vector<TabularView::Cell> headers{
        {"Track  ", theme.accentColor}, {"v1"}, {"v2"}, {"v1", theme.accentColor}, {"v2", theme.accentColor},
        {"Alt"}, {"Total"}, {""},
    };
    EXPECT_EQ(table.headers(), headers);
    using A = TabularView::Alignment;
    EXPECT_EQ(table.columnConfigs(), (std::vector<TabularView::ColumnConfiguration>{
                                         {54, A::trailing}, {72, A::center}, {72, A::center}, {48, A::center},
                                         {48, A::center}, {60, A::center}, {60, A::center}, {16, A::center}}));

    ASSERT_EQ(table.auxiliaryRows().size(), 1u);
    const auto& auxiliary = table.auxiliaryRows()[0];
    EXPECT_EQ(auxiliary.placement, TabularView::AuxiliaryRowPlacement::above);
    EXPECT_EQ(auxiliary.config, TabularView::CellConfiguration::auxiliary());
    const Color secondary = Color::Platform::secondaryLabel;
    // The spans are inclusive column ranges: Signature covers v1 and v2 (1–2), and Confidence
    // covers v1, v2, Alt and Total (3–6).
    EXPECT_EQ(auxiliary.cells, (std::vector<TabularView::SpanCell>{
                                   {{1, 2}, "Signature", secondary, std::nullopt, std::nullopt,
                                    TabularView::CellStyle::decorated},
                                   {{3, 6}, "Confidence", secondary, std::nullopt, std::nullopt,
                                    TabularView::CellStyle::decorated}}));
}

TEST(AccurateRipSummaryTable, RowsByConfidence)
{
    const Theme theme = testTheme();
    const Color accent = theme.accentColor;
    // Track 1: nothing anywhere. Track 2: v1 1 at 0. Track 3: 3 + 2 at 0 and 4 + 1 at offset 6.
    const VerifiedDisc verified = result(3, {
        {0, {trackMatch(1, 0xFEED, 1), trackMatch(2, 0xC0FFEE, 3, 2, 0xFF)}},
        {6, {trackMatch(2, 0xABC, 4, 1)}},
    });
    const TabularView table = summaryTable(makeTrackRows(verified).rows, theme);
    ASSERT_EQ(table.data().size(), 3u);

    // Track labels are the one-based number followed by three spaces. With no match at 0, the
    // rip's own signatures 0x1000/0x2000 show. Every count is zero, so each shows as a dot, and
    // the total of 0 gives "?".
    EXPECT_EQ(rowTexts(table, 0), (std::vector<QString>{"1   ", "00001000", "00002000", dot, dot, dot, dot, "?"}));
    // The matched signature replaces the own one, and a zero v2 still prints as eight zeros. A
    // confidence of 1 gives a total of 1 and the amber mark.
    EXPECT_EQ(rowTexts(table, 1), (std::vector<QString>{"2   ", "0000FEED", "00000000", "1", dot, dot, "1", "\u2261"}));
    // The total adds the confidence at 0 to the alternative one: 3 + 2 + (4 + 1) = 10, which gives
    // the tick.
    EXPECT_EQ(rowTexts(table, 2), (std::vector<QString>{"3   ", "00C0FFEE", "000000FF", "3", "2", "5", "10", "\u2713"}));

    // Only the Total and verdict columns take the row's verdict colour, and they are bold. Rows
    // run red, amber, green by their totals 0, 1 and 10.
    const Color verdictColors[] = {Color::LED::red, Color::LED::amber, Color::LED::green};
    for (size_t row = 0; row < 3; ++row) {
        const auto& cells = table.data()[row];
        EXPECT_EQ(cells[0].color, accent);
        EXPECT_EQ(cells[1].color, std::nullopt);
        EXPECT_EQ(cells[2].color, std::nullopt);
        EXPECT_EQ(cells[3].color, accent);
        EXPECT_EQ(cells[4].color, accent);
        EXPECT_EQ(cells[5].color, std::nullopt);
        EXPECT_EQ(cells[5].weight, std::nullopt);
        for (size_t column : {6u, 7u}) {
            EXPECT_EQ(cells[column].color, verdictColors[row]) << "row " << row << " column " << column;
            EXPECT_EQ(cells[column].weight, QFont::Bold);
        }
        for (const auto& cell : cells) {
            EXPECT_EQ(cell.italic, std::nullopt);
        }
    }
}

TEST(AccurateRipSummaryTable, RowVerdictsAtTheirBounds)
{
    struct Case {
        int64_t total;
        const char* mark;
        Color color;
    };
    // A total of 0 or below (even -1) gives "?" in red, exactly 1 gives the amber mark, and 2 or
    // more gives the tick in green.
    const Case cases[] = {
        {-1, "?", Color::LED::red}, {0, "?", Color::LED::red}, {1, "\u2261", Color::LED::amber},
        {2, "\u2713", Color::LED::green}, {200, "\u2713", Color::LED::green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowVerdict(c.total), (RowVerdict{QString::fromUtf8(c.mark), c.color})) << c.total;
    }
    // hexText pads to eight uppercase digits, and offsetLabel puts a plus sign before positive
    // offsets.
    EXPECT_EQ(hexText(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(hexText(255), "000000FF");
    EXPECT_EQ(countText(0), dot);
    EXPECT_EQ(countText(42), "42");
    EXPECT_EQ(offsetLabel(6), "+6");
    EXPECT_EQ(offsetLabel(-12), "-12");
}

TEST(AccurateRipAlternativeTable, OneColumnPerOtherOffsetLabelledInAscendingOrder)
{
    const Theme theme = testTheme();
    const VerifiedDisc verified = result(2, {
        {0, {trackMatch(0, 0xA, 5)}},
        {30, {trackMatch(0, 0x30, 2)}},
        {-12, {trackMatch(0, 255, 7), trackMatch(1, 0x121, 3)}},
        {6, {trackMatch(1, 0x6, 0)}},
    });
    const TrackRows made = makeTrackRows(verified);
    // Offset 0 gets no column here, so three offsets plus the track column give four columns.
    const TabularView confidence = alternativeTable(made.rows, made.offsets, ARData::confidence, theme);

    EXPECT_EQ(confidence.columnCount(), 4);
    EXPECT_EQ(confidence.headers()[0], (TabularView::Cell{"Track  ", theme.accentColor}));
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(confidence.headers()[size_t(k)], TabularView::Cell("v1"));
        EXPECT_EQ(confidence.columnConfigs()[size_t(k)],
                  (TabularView::ColumnConfiguration{72, TabularView::Alignment::center}));
    }
    EXPECT_EQ(confidence.columnConfigs()[0], (TabularView::ColumnConfiguration{54, TabularView::Alignment::trailing}));
    ASSERT_EQ(confidence.auxiliaryRows().size(), 1u);
    std::vector<QString> labels;
    for (const auto& span : confidence.auxiliaryRows()[0].cells) {
        EXPECT_EQ(span.columns.lower, span.columns.upper);
        // Each label spans exactly one column, and the k-th offset sits over column k, starting at
        // 1.
        EXPECT_EQ(span.columns.lower, int(labels.size()) + 1);
        EXPECT_EQ(span.color, Color::Platform::secondaryLabel);
        EXPECT_EQ(span.style, TabularView::CellStyle::plain);
        labels.push_back(span.value);
    }
    EXPECT_EQ(labels, (std::vector<QString>{"-12", "+6", "+30"}));

    // Confidence: v1 where the match there has any confidence.
    EXPECT_EQ(rowTexts(confidence, 0), (std::vector<QString>{"1   ", "7", dot, "2"}));
    EXPECT_EQ(rowTexts(confidence, 1), (std::vector<QString>{"2   ", "3", dot, dot}));
    EXPECT_EQ(confidence.data()[0][0].color, theme.accentColor);

    // Signature: V1 in hexadecimal where the track matched there.
    const TabularView signature = alternativeTable(made.rows, made.offsets, ARData::signature, theme);
    // A signature shows wherever the track matched, even with confidence 0, as track 2 does at +6
    // with 00000006.
    EXPECT_EQ(rowTexts(signature, 0), (std::vector<QString>{"1   ", "000000FF", dot, "00000030"}));
    EXPECT_EQ(rowTexts(signature, 1), (std::vector<QString>{"2   ", "00000121", "00000006", dot}));
}

TEST(AccurateRipResultTables, TwelveTracksNumberedInBothTables)
{
    std::vector<TrackMatch> atSix;
    for (int64_t i = 0; i < 12; ++i) {
        // Each of the twelve tracks is matched only at +6 with v1 confidence 2, so its Alt column
        // reads "2".
        atSix.push_back(trackMatch(i, uint32_t(i + 1), 2));
    }
    const TrackRows made = makeTrackRows(result(12, {{6, atSix}}));
    const TabularView summary = summaryTable(made.rows, testTheme());
    const TabularView alternative = alternativeTable(made.rows, made.offsets, ARData::confidence, testTheme());
    ASSERT_EQ(summary.data().size(), 12u);
    ASSERT_EQ(alternative.data().size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        // The padding is a fixed three spaces, so two-digit tracks come out as "10   ", not
        // aligned to a width.
        EXPECT_EQ(summary.data()[i][0].value, QString::number(i + 1) + "   ");
        EXPECT_EQ(alternative.data()[i][0].value, QString::number(i + 1) + "   ");
        EXPECT_EQ(summary.data()[i][5].value, "2");
    }
}

TEST(AccurateRipResultTables, ARDataTexts)
{
    EXPECT_EQ(rawValue(ARData::confidence), "Confidence");
    EXPECT_EQ(rawValue(ARData::signature), "Signature");
    EXPECT_EQ(arDataFromRawValue("Signature"), ARData::signature);
    EXPECT_EQ(arDataFromRawValue("Confidence"), ARData::confidence);
    // The lookup is case-sensitive, and empty text matches no value.
    EXPECT_EQ(arDataFromRawValue("signature"), std::nullopt);
    EXPECT_EQ(arDataFromRawValue(""), std::nullopt);
}
