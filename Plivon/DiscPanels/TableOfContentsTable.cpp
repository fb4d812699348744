/*
 * Builds the read-only table-of-contents TabularView for a disc. effectiveStyle decides between
 * block and frame positions. make then chooses the matching timecode style, sets eight fixed-width
 * columns and their headers, and adds a row above the headers that spans the position and timecode
 * column groups. It writes one row per cue of each track in disc order, skipping tracks whose cues
 * the disc does not return. Values the disc cannot give show the kit's not-available text.
 */
#include "Plivon/DiscPanels/TableOfContentsTable.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/ValueTypes/IntegerUtilities.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace Plivon {

namespace {

using PlivonKit::AudioDisc;
using Cell = TabularView::Cell;
using Alignment = TabularView::Alignment;

// Built from the kit string's data and size, so the text needs no terminating zero.
const QString notAvailable = QString::fromUtf8(PlivonKit::PlivonKitStrings::notAvailable.data(),
                                               static_cast<qsizetype>(PlivonKit::PlivonKitStrings::notAvailable.size()));

/// A position or length followed by two spaces, so that trailing-aligned numbers end under their headers' text.
Cell positionCell(std::optional<int64_t> value)
{
    // Example: 150 becomes "150  ", and a missing value becomes the not-available text followed by
    // the same two spaces.
    return Cell((value ? QString::number(*value) : notAvailable) + QStringLiteral("  "));
}

Cell timecodeCell(const std::optional<PlivonKit::Timecode>& timecode, PlivonKit::TimecodeFormat::Style style)
{
    return Cell(timecode ? QString::fromStdString(timecode->formatted(style)) : notAvailable);
}

} // namespace

AudioDisc::PositionStyle TableOfContentsTable::effectiveStyle(const AudioDisc& disc, AudioDisc::PositionStyle style)
{
    // The asked-for style applies only to a disc that can be CD-DA; any other disc falls back to
    // frames.
    return disc.canBeCDDA() ? style : AudioDisc::PositionStyle::frame;
}

TabularView TableOfContentsTable::make(const AudioDisc& disc, AudioDisc::PositionStyle style, const Theme& theme)
{
    const bool blocks = effectiveStyle(disc, style) == AudioDisc::PositionStyle::block;
    // Timecodes follow the position style: the cue-sheet style goes with blocks, and the toc style
    // goes with frames.
    const auto timeStyle =
        blocks ? PlivonKit::TimecodeFormat::Style::cddaCueSheet : PlivonKit::TimecodeFormat::Style::toc;
    const Color accent = theme.accentColor;

    // Widths and alignments are given in column order; the headers and each row's cells below
    // match them by position.
    std::vector<TabularView::ColumnConfiguration> columns{
        {54, Alignment::trailing}, {96, Alignment::leading}, {81, Alignment::trailing}, {81, Alignment::trailing},
        {81, Alignment::trailing}, {71, Alignment::center},  {71, Alignment::center},   {71, Alignment::center},
    };
    // Trailing-aligned headers carry two trailing spaces, like positionCell, so their text ends in
    // line with the numbers.
    std::vector<Cell> headers{Cell(QStringLiteral("Track  "), accent), Cell(QStringLiteral("Subdivisions")),
                              Cell(QStringLiteral("Start  ")),         Cell(QStringLiteral("End  ")),
                              Cell(QStringLiteral("Length  ")),        Cell(QStringLiteral("Start")),
                              Cell(QStringLiteral("End")),             Cell(QStringLiteral("Duration"))};
    const Color secondary = Color::Platform::secondaryLabel;
    std::vector<TabularView::AuxiliaryRow> auxiliaryRows{{
        TabularView::AuxiliaryRowPlacement::above,
        {TabularView::SpanCell({2, 4}, blocks ? QStringLiteral("Block") : QStringLiteral("Frame"), secondary,
                               std::nullopt, std::nullopt, TabularView::CellStyle::decorated),
         TabularView::SpanCell({5, 7}, QStringLiteral("Timecode"), secondary, std::nullopt, std::nullopt,
                               TabularView::CellStyle::decorated)},
        TabularView::CellConfiguration::auxiliary(),
    }};

    std::vector<std::vector<Cell>> rows;
    for (const PlivonKit::AudioTrack& track : disc.tracks()) {
        const auto cues = disc.cuesOfTrack(track.index);
        if (!cues) {
            continue;
        }
        const bool hasPregap = disc.trackHasPregap(track.index);
        // Track numbers are one-based: index 0 shows as "1" followed by three spaces.
        const QString number = QString::number(track.index + 1) + QStringLiteral("   ");
        for (const PlivonKit::AudioCue& cue : *cues) {
            // Subdivision 0 is the track's pregap; 1 is its index 01, and higher values are later
            // index points.
            const bool pregap = cue.subdivision == 0;
            // The number stands on the track's first row only: its pregap, or else its index 01.
            const bool showsNumber = pregap || (cue.subdivision == 1 && !hasPregap);
            std::vector<Cell> row;
            row.reserve(8);
            row.emplace_back(showsNumber ? number : QString(), accent);
            if (pregap) {
                row.emplace_back(QStringLiteral(" pregap"), secondary, std::nullopt, true);
            } else {
                // The number is padded to three characters, so subdivision 2 becomes " chapter  2"
                // and the numbers line up.
                row.emplace_back(QString::asprintf(" chapter%3lld", static_cast<long long>(cue.subdivision)),
                                 Color::Platform::primary, std::nullopt, false);
            }
            if (blocks) {
                const auto length = disc.cueLengthFrames(cue.index);
                row.push_back(positionCell(disc.cueStartBlock(cue.index)));
                row.push_back(positionCell(disc.cueEndBlock(cue.index)));
                // The block length is the frame length divided by framesPerBlock in integer
                // division, so a partial block is dropped.
                row.push_back(positionCell(length ? std::optional<int64_t>(*length / PlivonKit::CDDA::framesPerBlock)
                                                  : std::nullopt));
            } else {
                // In frame style the start is the cue's own keyFrame rather than a value looked up
                // from the disc.
                row.push_back(positionCell(cue.keyFrame));
                row.push_back(positionCell(disc.cueEndFrame(cue.index)));
                row.push_back(positionCell(disc.cueLengthFrames(cue.index)));
            }
            row.push_back(timecodeCell(disc.cueStartTimecode(cue.index), timeStyle));
            row.push_back(timecodeCell(disc.cueEndTimecode(cue.index), timeStyle));
            row.push_back(timecodeCell(disc.cueLengthTimecode(cue.index), timeStyle));
            rows.push_back(std::move(row));
        }
    }

    return TabularView(TabularView::CellConfiguration::header(), TabularView::CellConfiguration::data(),
                       std::move(columns), std::move(headers), std::move(rows), std::move(auxiliaryRows), true);
}

} // namespace Plivon
