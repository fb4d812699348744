// The table of contents and the one-line summary of an AudioDisc.

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace PlivonKit {

namespace {

// The columns of one table style. blocks selects block positions and cddaCueSheet timecodes,
// positionWidth pads the three position cells, and the length of header2 sets the width of the '='
// rule.
struct Layout {
    bool blocks;
    int positionWidth;
    const char* header1;
    const char* header2;
    const char* separator;
};

constexpr Layout blockLayout{
    true,
    6,
    "                       --------- Block --------   --------- Timecode ----------- ",
    " Track | Subdivision |  Start      End   Length |   Time       End      Duration ",
    "-------+-------------+--------+--------+--------+----------+----------+----------",
};

constexpr Layout frameLayout{
    false,
    10,
    "                       ------------- Frame ----------------   ----------- Timecode --------- ",
    " Track | Subdivision |      Start          End       Length |   Time       End      Duration ",
    "-------+-------------+------------+------------+------------+----------+----------+----------",
};

// Right-aligned in width characters, with -1 standing for an absent value.
std::string positionCell(std::optional<int64_t> value, int width)
{
    return stringPrintf("%*lld", width, static_cast<long long>(value.value_or(-1)));
}

std::string timeCell(const std::optional<Timecode>& timecode, TimecodeFormat::Style style)
{
    // Absent timecodes show N/A, and the text is padded with spaces or cut to 8 characters so the
    // columns line up.
    std::string text = timecode ? timecode->formatted(style) : std::string("N/A");
    text.resize(8, ' ');
    return text;
}

} // namespace

std::vector<std::string> AudioDisc::tableOfContentsText(PositionStyle style, bool separatingTracks) const
{
    // Blocks only when asked for and only on a disc that can be CDDA; otherwise frames, whatever
    // the style.
    const Layout& layout = canBeCDDA_ && style == PositionStyle::block ? blockLayout : frameLayout;
    const auto timeStyle = layout.blocks ? TimecodeFormat::Style::cddaCueSheet : TimecodeFormat::Style::toc;
    const size_t width = std::string_view(layout.header2).size();

    // Two header lines and a rule, then one row for each cue of each track in order.
    std::vector<std::string> lines{layout.header1, layout.header2, std::string(width, '=')};
    for (size_t position = 0; position < tracks_.size(); ++position) {
        const AudioTrack& track = tracks_[position];
        const std::string number = stringPrintf("%3lld", static_cast<long long>(track.index + 1));
        const bool hasPregap = trackHasPregap(track.index);
        for (const AudioCue* cue : cuePointersOfTrackAt(position)) {
            // The number shows once per track: on the pregap row, or on chapter 1 when there is no
            // pregap; every other row leaves the cell blank.
            const bool showsNumber = cue->subdivision == 0 || (cue->subdivision == 1 && !hasPregap);
            std::string trackCell = showsNumber ? " " + number : std::string(4, ' ');
            std::string subdivisionCell = cue->subdivision == 0
                                              ? std::string("pregap    ")
                                              : "chapter " + stringPrintf("%2lld", static_cast<long long>(cue->subdivision));
            std::optional<int64_t> start, end, length;
            if (layout.blocks) {
                start = cueStartBlock(cue->index);
                end = cueEndBlock(cue->index);
                auto frames = cueLengthFrames(cue->index);
                // The block length divides the frame length by 588 directly rather than going
                // through cueLengthBlocks.
                length = frames ? std::optional<int64_t>(*frames / 588) : std::nullopt;
            } else {
                start = cue->keyFrame;
                end = cueEndFrame(cue->index);
                length = cueLengthFrames(cue->index);
            }
            std::string row = " " + trackCell + "  | " + subdivisionCell + "  | ";
            row += positionCell(start, layout.positionWidth) + " | ";
            row += positionCell(end, layout.positionWidth) + " | ";
            row += positionCell(length, layout.positionWidth) + " | ";
            row += timeCell(cueStartTimecode(cue->index), timeStyle) + " | ";
            row += timeCell(cueEndTimecode(cue->index), timeStyle) + " | ";
            row += timeCell(cueLengthTimecode(cue->index), timeStyle) + " ";
            lines.push_back(std::move(row));
        }
        // A separator goes between tracks, never after the last one.
        if (separatingTracks && position + 1 < tracks_.size()) {
            lines.emplace_back(layout.separator);
        }
    }
    return lines;
}

std::string AudioDisc::summaryText() const
{
    Timecode time = sectionLengthTimecode(ReleaseSection::all, LengthMode::firstTrackStart);
    // Counts the tracks, with the time running from track 0's start to the end, giving text such
    // as 1 Track • ... Total Time.
    return std::to_string(tracks_.size()) + (tracks_.size() == 1 ? " Track \u2022 " : " Tracks \u2022 ") +
           time.formatted(TimecodeFormat::Style::discPlayerCentiseconds) + " Total Time";
}

} // namespace PlivonKit
