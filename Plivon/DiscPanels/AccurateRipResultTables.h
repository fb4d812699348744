#pragma once
// The result block of the AccurateRip panel as tables: a verification result turned into one row per track (the
// rip's own checksums at offset 0, the confidence of the submissions matching there and at other offsets) and laid
// out as the "Summary" table and the "Alternative Offsets Details" table, one column per other matched offset. Pure
// functions of (result, what the alternative table shows, theme); the panel rebuilds the tables from them.
//
// "⋅" (U+22C5) stands for an empty or zero value in every cell.

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "Plivon/Controls/TabularView.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/AccurateRip/OffsetMatch.h"
#include "PlivonKit/AccurateRip/Signature.h"
#include "PlivonKit/AccurateRip/VerifiedDisc.h"

namespace Plivon::AccurateRipResults {

/// What the alternative-offsets table shows in its cells.
enum class ARData : uint8_t {
    confidence, ///< "Confidence": the V1 confidence of the submissions matching at that offset
    signature,  ///< "Signature": the track's V1 checksum at that offset
};

inline constexpr ARData allARData[] = {ARData::confidence, ARData::signature};

/// "Confidence" or "Signature".
QString rawValue(ARData data);
/// The case whose text is exactly `text`; absent for any other text.
std::optional<ARData> arDataFromRawValue(std::string_view text);

/// One track of the result.
struct TrackRow {
    /// Equal to `trackIndex`.
    int64_t id = 0;
    /// Zero-based.
    int64_t trackIndex = 0;
    /// The track's signature at each offset where a submission matched, and the rip's own at offset 0.
    std::map<int64_t, PlivonKit::AccurateRip::Signature> signatureByOffset;
    /// The confidence of the submissions matching at each offset.
    std::map<int64_t, PlivonKit::AccurateRip::Confidence> confidenceByOffset;
    /// The entry of `confidenceByOffset` for offset 0, or zero.
    PlivonKit::AccurateRip::Confidence confidenceAtZero;
    /// V1 + V2 summed over every offset but 0.
    int64_t altOffsetsConfidence = 0;

    bool operator==(const TrackRow&) const = default;
};

struct TrackRows {
    /// One per track, in track order.
    std::vector<TrackRow> rows;
    /// The matched offsets: 0 first when it matched, then the others ascending.
    std::vector<int64_t> offsets;

    bool operator==(const TrackRows&) const = default;
};

TrackRows makeTrackRows(const PlivonKit::AccurateRip::VerifiedDisc& result);

/// The verdict of a row's total confidence: "?" below 1 (red), "≡" at 1 (amber), "✓" from 2 on (green).
struct RowVerdict {
    QString mark;
    Color color;

    bool operator==(const RowVerdict&) const = default;
};
RowVerdict rowVerdict(int64_t total);

/// Eight upper-case hexadecimal digits.
QString hexText(uint32_t value);
/// The value in decimal, "⋅" for 0.
QString countText(int64_t value);
/// An offset as a column label: "+6", "-12", "0".
QString offsetLabel(int64_t offset);

/// Track, V1 and V2 signature at offset 0, V1 and V2 confidence there, the confidence at other offsets, the total
/// and the verdict mark; "Signature" and "Confidence" over their columns.
TabularView summaryTable(const std::vector<TrackRow>& rows, const Theme& theme);

/// The track and one column per offset other than 0 (in the order of `offsets`), each headed by its offset.
TabularView alternativeTable(const std::vector<TrackRow>& rows, const std::vector<int64_t>& offsets, ARData data,
                             const Theme& theme);

} // namespace Plivon::AccurateRipResults
