#pragma once
// The checksums of every track of a disc at every offset in -radius...+radius.
//
// Tracks are worked on by a few threads at once (at most one per core), each thread with a reader of its own that
// no other thread touches, and each track streams through it in pieces, so memory stays a few megabytes whatever the disc's length. The call blocks until every track is
// done; progress is reported on the calling thread, one call at a time: (0, n) first, then (k, n) as the k-th track
// finishes, in whatever order tracks finish. The first failure stops the other tracks and is rethrown; no partial
// result is returned.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "PlivonKit/AccurateRip/Checksum.h"
#include "PlivonKit/AccurateRip/TrackRange.h"

namespace PlivonKit {
class AudioDisc;
}

namespace PlivonKit::AccurateRip {

/// One array of samples per channel.
using SampleChannels = std::vector<std::vector<int32_t>>;
/// Reads frames `from`...`to` (both inclusive) of the disc's stream; frames outside the stream come back silent.
using FrameReader = std::function<SampleChannels(int64_t from, int64_t to)>;
/// Opens a reader of its own for one worker thread, which reads its tracks through it one after another; called
/// from several threads at once.
using FrameReaderFactory = std::function<FrameReader()>;
/// (tracks completed, total tracks)
using ChecksumProgress = std::function<void(int64_t completed, int64_t total)>;

struct ChecksumOptions {
    /// Tracks worked on at once; 0 means one per core.
    size_t maximumConcurrentTracks = 0;
    /// Frames asked of a reader at a time. Every read hands back new channel arrays; at 64 KiB each they stay below
    /// the allocator's mmap threshold, where larger ones cost a fresh mapping and its page faults per read (many
    /// times slower in measurement).
    int64_t framesPerRead = 16 * 1024;
};

/// The range of every track in disc order. Throws ChecksumError.invalidAudioDiscTOC, before any audio is read, when
/// a track has no INDEX 01 among its first two cues, the disc has no frames, or a track's range is empty.
std::vector<TrackRange> trackRanges(const AudioDisc& disc);

/// The checksums of the disc's tracks, each worker thread reading through an AudioDiscData of its own with frames
/// outside the stream as silence. Fails as `trackRanges` does, before any audio is read, and with the disc data
/// reader's errors.
std::vector<Checksum> computeChecksums(const AudioDisc& disc, int64_t offsetRadius,
                                       const ChecksumProgress& progress = {});

/// The checksums of tracks laid out by `ranges` (in disc order; the first skips its first 2939 frames, the last its
/// last 2940), one per track ordered by track index, each with 2r + 1 entries from -r to +r.
/// Throws ChecksumError.invalidAudioDiscTOC for an empty or overflowing range (before reading) and for a reader that
/// delivers fewer than two channels or a wrong number of frames; a reader's own errors pass through unchanged.
/// A negative radius is std::invalid_argument.
std::vector<Checksum> computeChecksums(const std::vector<TrackRange>& ranges, int64_t offsetRadius,
                                       const FrameReaderFactory& openReader, const ChecksumProgress& progress = {},
                                       const ChecksumOptions& options = {});

} // namespace PlivonKit::AccurateRip
