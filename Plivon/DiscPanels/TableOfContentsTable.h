#pragma once
// The disc's table of contents as the inspector shows it: one row per cue point (a track's pregap, its index 01 and
// any later index point) with the track number, the kind of cue, its start, end and length as positions and as
// timecodes, laid out for the read-only table. Positions are CD blocks or sample frames; a disc whose audio cannot
// be CD-DA is always tabulated in frames, whatever style is asked for.
//
// The table is built again each time it is shown; it only reads the disc.

#include "Plivon/Controls/TabularView.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace Plivon {

struct TableOfContentsTable {
    /// The style the table uses for `disc`: `style` for a disc that can be CD-DA, frames for any other.
    static PlivonKit::AudioDisc::PositionStyle effectiveStyle(const PlivonKit::AudioDisc& disc,
                                                               PlivonKit::AudioDisc::PositionStyle style);

    /// The table: eight columns (track, subdivision, start, end and length positions under "Block" or "Frame", and
    /// start, end and duration timecodes under "Timecode"), the track numbers in the theme's accent colour.
    static TabularView make(const PlivonKit::AudioDisc& disc, PlivonKit::AudioDisc::PositionStyle style,
                            const Theme& theme);
};

} // namespace Plivon
