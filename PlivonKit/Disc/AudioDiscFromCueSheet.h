#pragma once
// The cue layout of a cue-sheet disc, apart from the files: from the sheet and the measured length of each of its
// files, the disc's artificial pregap, one cue per index point and the metadata. AudioDisc::initFromCueSheet
// locates and measures the files and assembles the disc around this.

#include <cstdint>
#include <vector>

#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/Disc/AudioCue.h"
#include "PlivonKit/ValueTypes/Metadata.h"

namespace PlivonKit::AudioDiscFromCueSheet {

struct Layout {
    uint32_t artificialPregapFrameLength = 0;
    /// Numbered by position, each with a new id: the pregap cue first when there is a pregap, then one cue per
    /// index point in sheet order.
    std::vector<AudioCue> cues;
    /// The sheet's release metadata and one record per track (an empty record for a track without one).
    Metadata metadata;
};

/// The first track's soft pregap, which the disc plays as its artificial pregap; 0 without one (or without
/// tracks). Throws AudioDiscError::dummy for a pregap that is negative or does not fit 32 bits.
uint32_t artificialPregapFrameLength(const CueSheet& cueSheet);

/// Lays out the cues over files of these lengths (one per entry of `cueSheet.filenames`). A cue's key frame is its
/// offset in its file plus the pregap plus the lengths of the files before it. Throws AudioDiscError::dummy for a
/// length list that does not match the file names, an index point whose file index names no file, a bad pregap,
/// or a key frame beyond 64 bits. Ordering is left to the disc's own check.
Layout layOut(const CueSheet& cueSheet, const std::vector<int64_t>& fileLengths);

} // namespace PlivonKit::AudioDiscFromCueSheet
