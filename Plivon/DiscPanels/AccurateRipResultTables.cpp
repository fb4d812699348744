/*
 * Turns a verification result into per-track rows, then formats those rows as two tables.
 * makeTrackRows collects the matched offsets and, for each track, the signature and confidence
 * found at each offset. summaryTable and alternativeTable turn the rows into text cells. hexText,
 * countText, offsetLabel and rowVerdict decide how each value reads. rawValue and
 * arDataFromRawValue map the alternative table's mode to and from its label.
 */
#include "Plivon/DiscPanels/AccurateRipResultTables.h"

#include <algorithm>
#include <cstdio>

namespace Plivon::AccurateRipResults {

using PlivonKit::AccurateRip::Confidence;
using PlivonKit::AccurateRip::Signature;
using PlivonKit::AccurateRip::VerifiedDisc;

namespace {

const QString emptyValue = QStringLiteral("\u22C5");
const QString trackHeader = QStringLiteral("Track  ");

// Rows show one-based track numbers: index 0 reads as 1, followed by padding spaces.
QString trackNumberText(int64_t trackIndex)
{
    return QString::number(trackIndex + 1) + QStringLiteral("   ");
}

} // namespace

QString rawValue(ARData data)
{
    switch (data) {
    case ARData::confidence:
        return QStringLiteral("Confidence");
    case ARData::signature:
        return QStringLiteral("Signature");
    }
    // Reached only for a value outside the enum's cases, which falls back to the confidence label.
    return QStringLiteral("Confidence");
}

std::optional<ARData> arDataFromRawValue(std::string_view text)
{
    // Compares the text against each case's label; the match is exact and case-sensitive, so
    // "confidence" finds nothing.
    for (ARData data : allARData) {
        if (rawValue(data).toStdString() == text) {
            return data;
        }
    }
    return std::nullopt;
}

TrackRows makeTrackRows(const VerifiedDisc& result)
{
    TrackRows out;
    std::vector<int64_t> others;
    bool zeroMatched = false;
    // The first pass sets offset 0 aside so that it can lead the list instead of being sorted
    // among the negative offsets.
    for (const auto& match : result.matches) {
        if (match.offset == 0) {
            zeroMatched = true;
        } else {
            others.push_back(match.offset);
        }
    }
    // The other offsets are sorted ascending; matches at +6, 0 and -12 give offsets [0, -12, 6].
    std::stable_sort(others.begin(), others.end());
    if (zeroMatched) {
        out.offsets.push_back(0);
    }
    out.offsets.insert(out.offsets.end(), others.begin(), others.end());

    // By track, then offset; a later entry for the same track and offset replaces an earlier one.
    std::map<int64_t, std::map<int64_t, Confidence>> confidences;
    std::map<int64_t, std::map<int64_t, Signature>> signatures;
    for (const auto& match : result.matches) {
        for (const auto& trackMatch : match.trackMatches) {
            // operator[] creates the inner maps on first use, so a track gets entries only when
            // some match lists it.
            confidences[trackMatch.trackIndex][match.offset] = trackMatch.confidence;
            signatures[trackMatch.trackIndex][match.offset] = trackMatch.signature;
        }
    }

    // A row is made for every index below trackCount, so a track that no match covers still gets a
    // row with empty maps and zero confidence.
    for (int64_t index = 0; index < result.trackCount; ++index) {
        TrackRow row;
        row.id = index;
        row.trackIndex = index;
        if (auto found = confidences.find(index); found != confidences.end()) {
            row.confidenceByOffset = found->second;
        }
        if (auto found = signatures.find(index); found != signatures.end()) {
            row.signatureByOffset = found->second;
        }
        // The rip's own checksums stand in the Summary for every track, matched or not.
        if (auto canonical = result.canonicalSignature(index); canonical && !row.signatureByOffset.contains(0)) {
            row.signatureByOffset.emplace(0, *canonical);
        }
        if (auto atZero = row.confidenceByOffset.find(0); atZero != row.confidenceByOffset.end()) {
            row.confidenceAtZero = atZero->second;
        }
        for (const auto& [offset, confidence] : row.confidenceByOffset) {
            if (offset != 0) {
                // V1 and V2 are summed over each nonzero offset; confidences (3,1) at +6 and (2,0)
                // at -12 give 6.
                row.altOffsetsConfidence += confidence.v1 + confidence.v2;
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

RowVerdict rowVerdict(int64_t total)
{
    // A total under 1 means no submission backs the track.
    if (total < 1) {
        return {QStringLiteral("?"), Color::LED::red};
    }
    if (total == 1) {
        return {QStringLiteral("\u2261"), Color::LED::amber};
    }
    return {QStringLiteral("\u2713"), Color::LED::green};
}

QString hexText(uint32_t value)
{
    char text[16];
    // %08X zero-pads to eight digits, so 0xABC prints as 00000ABC; the 16-byte buffer holds that
    // plus the terminator.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return QString::fromLatin1(text);
}

QString countText(int64_t value)
{
    // Zero shows the empty mark, so cells with nothing matched read as blank.
    return value == 0 ? emptyValue : QString::number(value);
}

QString offsetLabel(int64_t offset)
{
    // Only positive offsets need an explicit plus; QString::number already writes the minus.
    return offset > 0 ? QStringLiteral("+") + QString::number(offset) : QString::number(offset);
}

TabularView summaryTable(const std::vector<TrackRow>& rows, const Theme& theme)
{
    using Alignment = TabularView::Alignment;
    using Cell = TabularView::Cell;
    const Color accent = theme.accentColor;

    // Eight columns line up with the eight header and data cells: track, V1 and V2 signature, V1
    // and V2 confidence at 0, alt, total and mark.
    std::vector<TabularView::ColumnConfiguration> columns{
        {54, Alignment::trailing}, {72, Alignment::center}, {72, Alignment::center}, {48, Alignment::center},
        {48, Alignment::center},   {60, Alignment::center}, {60, Alignment::center}, {16, Alignment::center},
    };
    std::vector<Cell> headers{Cell(trackHeader, accent), Cell(QStringLiteral("v1")),        Cell(QStringLiteral("v2")),
                              Cell(QStringLiteral("v1"), accent), Cell(QStringLiteral("v2"), accent),
                              Cell(QStringLiteral("Alt")),  Cell(QStringLiteral("Total")), Cell(QString())};

    std::vector<std::vector<Cell>> data;
    for (const TrackRow& row : rows) {
        const auto signature = row.signatureByOffset.find(0);
        const bool hasSignature = signature != row.signatureByOffset.end();
        // The total adds V1 and V2 at offset 0 to the alternative sum; (2,3) plus 6 gives 11,
        // which shows a green tick.
        const int64_t total = row.confidenceAtZero.v1 + row.confidenceAtZero.v2 + row.altOffsetsConfidence;
        const RowVerdict verdict = rowVerdict(total);
        data.push_back({
            Cell(trackNumberText(row.trackIndex), accent),
            Cell(hasSignature ? hexText(signature->second.v1) : emptyValue),
            Cell(hasSignature ? hexText(signature->second.v2) : emptyValue),
            Cell(countText(row.confidenceAtZero.v1), accent),
            Cell(countText(row.confidenceAtZero.v2), accent),
            Cell(countText(row.altOffsetsConfidence)),
            Cell(countText(total), verdict.color, QFont::Bold),
            Cell(verdict.mark, verdict.color, QFont::Bold),
        });
    }

    const Color secondary = Color::Platform::secondaryLabel;
    // Spans are column positions. Columns 1–2 get the Signature label, and columns 3–6 (both
    // confidences, alt and total) get the Confidence label. The track and mark columns stay
    // unlabelled.
    std::vector<TabularView::AuxiliaryRow> auxiliary{{
        TabularView::AuxiliaryRowPlacement::above,
        {TabularView::SpanCell({1, 2}, QStringLiteral("Signature"), secondary, std::nullopt, std::nullopt,
                               TabularView::CellStyle::decorated),
         TabularView::SpanCell({3, 6}, QStringLiteral("Confidence"), secondary, std::nullopt, std::nullopt,
                               TabularView::CellStyle::decorated)},
        TabularView::CellConfiguration::auxiliary(),
    }};
    return TabularView(TabularView::CellConfiguration::header(), TabularView::CellConfiguration::data(),
                       std::move(columns), std::move(headers), std::move(data), std::move(auxiliary), true);
}

TabularView alternativeTable(const std::vector<TrackRow>& rows, const std::vector<int64_t>& offsets, ARData data,
                             const Theme& theme)
{
    using Alignment = TabularView::Alignment;
    using Cell = TabularView::Cell;
    const Color accent = theme.accentColor;

    std::vector<int64_t> shown;
    // Offset 0 is dropped because the summary already shows it; the other offsets keep the order
    // they have in offsets.
    std::copy_if(offsets.begin(), offsets.end(), std::back_inserter(shown), [](int64_t offset) { return offset != 0; });

    std::vector<TabularView::ColumnConfiguration> columns{{54, Alignment::trailing}};
    std::vector<Cell> headers{Cell(trackHeader, accent)};
    TabularView::AuxiliaryRow labels{TabularView::AuxiliaryRowPlacement::above, {},
                                     TabularView::CellConfiguration::auxiliary()};
    for (size_t k = 0; k < shown.size(); ++k) {
        // Column 0 holds the track, so the k-th shown offset sits in column k + 1, and its label
        // spans just that column.
        const int column = static_cast<int>(k + 1);
        columns.push_back({72, Alignment::center});
        headers.push_back(Cell(QStringLiteral("v1")));
        labels.cells.push_back(TabularView::SpanCell({column, column}, offsetLabel(shown[k]),
                                                     Color::Platform::secondaryLabel, std::nullopt, std::nullopt,
                                                     TabularView::CellStyle::plain));
    }

    std::vector<std::vector<Cell>> cells;
    for (const TrackRow& row : rows) {
        std::vector<Cell> line{Cell(trackNumberText(row.trackIndex), accent)};
        for (int64_t offset : shown) {
            QString text = emptyValue;
            if (data == ARData::signature) {
                if (auto found = row.signatureByOffset.find(offset);
                    found != row.signatureByOffset.end() && !(found->second == Signature::zero())) {
                    text = hexText(found->second.v1);
                }
            } else if (auto found = row.confidenceByOffset.find(offset);
                       found != row.confidenceByOffset.end() && !found->second.isZero()) {
                // Only V1 is shown, in both modes.
                text = QString::number(found->second.v1);
            }
            line.push_back(Cell(text));
        }
        cells.push_back(std::move(line));
    }
    return TabularView(TabularView::CellConfiguration::header(), TabularView::CellConfiguration::data(),
                       std::move(columns), std::move(headers), std::move(cells), {std::move(labels)}, true);
}

} // namespace Plivon::AccurateRipResults
