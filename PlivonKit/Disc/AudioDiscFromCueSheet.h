#pragma once
// The cue layout of a cue-sheet disc, apart from the files: from the sheet and the measured length of each of its
// files, the disc's artificial pregap, one cue per index point and the metadata. AudioDisc::initFromCueSheet
// locates and measures the files and assembles the disc around this.

#include <cstdint>
#include <optional>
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

/// A cue sheet position (frames at 44 100 per second, as the parser counts them: 588 to a block) as frames of
/// audio at `sampleRate`: blocks x rate / 75, exact for the rates that are whole multiples of 75 Hz (22.05, 44.1,
/// 48, 88.2, 96, 176.4, 192 kHz...), rounded to the nearest frame for others. Absent when the rate is not finite
/// and positive or the result does not fit 64 bits.
std::optional<int64_t> framesAtSampleRate(int64_t cueSheetFrames, double sampleRate);

/// The first track's soft pregap at `sampleRate`, which the disc plays as its artificial pregap; 0 without one
/// (or without tracks). Throws AudioDiscError::dummy for a pregap that is negative or does not fit 32 bits.
uint32_t artificialPregapFrameLength(const CueSheet& cueSheet, double sampleRate);

/// Lays out the cues over files of these lengths (one per entry of `cueSheet.filenames`) whose audio runs at
/// `sampleRate`. A cue's key frame is its offset in its file, at that rate, plus the pregap plus the lengths of the
/// files before it. Throws AudioDiscError::dummy for a length list that does not match the file names, an index
/// point whose file index names no file, a bad pregap, or a key frame beyond 64 bits. Ordering is left to the
/// disc's own check.
Layout layOut(const CueSheet& cueSheet, const std::vector<int64_t>& fileLengths, double sampleRate);

} // namespace PlivonKit::AudioDiscFromCueSheet
