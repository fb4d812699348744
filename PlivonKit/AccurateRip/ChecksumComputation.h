#pragma once
// The checksums of every track of a disc at every offset in -radius...+radius.
//
// The work runs on a few threads (by default one per core), each with a reader of its own that no other thread
// touches and a sample buffer of its own that every read of that thread reuses, so reading allocates nothing once
// running. A long track is cut into pieces that threads take one by one, so that the threads finish together
// whatever the tracks' lengths; the pieces of a track are merged in order. The threads run at a lower scheduling
// priority than the thread that calls (playback stays ahead of them) and memory stays a few megabytes whatever the
// disc's length.
//
// The call blocks until every track is done; progress is reported on the calling thread, one call at a time:
// (0, n) first, then (k, n) as the k-th track completes, in whatever order tracks complete. The first failure stops
// the other threads and is rethrown; a stop requested through the stop token ends the call with
// VerificationCancelled, the threads leaving off between two reads. No partial result is ever returned.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "PlivonKit/AccurateRip/Checksum.h"
#include "PlivonKit/AccurateRip/TrackRange.h"

namespace PlivonKit {
class AudioDisc;
}

namespace PlivonKit::AccurateRip {

/// One array of samples per channel.
using SampleChannels = std::vector<std::vector<int32_t>>;
/// Reads frames `from`...`to` (both inclusive) of the disc's stream into `channels`: one array per channel, each
/// resized to the frame count. Frames outside the stream come back silent. The arrays belong to the calling thread,
/// which hands the same ones to every read, so a reader that only resizes them allocates nothing.
using FrameReader = std::function<void(int64_t from, int64_t to, SampleChannels& channels)>;
/// Opens a reader of its own for one worker thread, which reads all its pieces of tracks through it; called on
/// that thread, from several threads at once.
using FrameReaderFactory = std::function<FrameReader()>;
/// (tracks completed, total tracks)
using ChecksumProgress = std::function<void(int64_t completed, int64_t total)>;

struct ChecksumOptions {
    /// Worker threads; 0 means one per core this process may run on.
    size_t maximumConcurrentTracks = 0;
    /// Frames asked of a reader at a time: small enough for the samples to stay in the core's cache.
    int64_t framesPerRead = 16 * 1024;
    /// With more than one thread, tracks are cut into pieces of at least this many frames (and about an eighth of
    /// a thread's share of the disc), so that no thread is left with a long track when the others are done.
    int64_t smallestPiece = 10 * 44100;
    /// Asks the computation to stop; it then throws VerificationCancelled.
    std::stop_token stopToken;
};

/// The number of cores this process may run on (at least 1): the threads a computation uses by default.
size_t availableCores();

/// The range of every track in disc order. Throws ChecksumError.invalidAudioDiscTOC, before any audio is read, when
/// a track has no INDEX 01 among its first two cues, the disc has no frames, or a track's range is empty.
std::vector<TrackRange> trackRanges(const AudioDisc& disc);

/// The checksums of the disc's tracks (see the top of this file). Each worker thread reads through an AudioDiscData
/// of its own with frames outside the stream as silence; the run shares ownership of the disc, so the caller may
/// drop its reference meanwhile. `threadCount` 0 means one per core. Fails as `trackRanges` does, before any audio
/// is read, with the disc data reader's errors, and with VerificationCancelled when `stopToken` asks to stop.
/// A null disc is std::invalid_argument.
std::vector<Checksum> computeChecksums(std::shared_ptr<const AudioDisc> disc, int64_t offsetRadius,
                                       const ChecksumProgress& progress = {}, std::stop_token stopToken = {},
                                       size_t threadCount = 0);

/// The checksums of tracks laid out by `ranges` (in disc order; the first skips its first 2939 frames, the last its
/// last 2940), one per track ordered by track index, each with 2r + 1 entries from -r to +r.
/// Throws ChecksumError.invalidAudioDiscTOC for an empty or overflowing range (before reading) and for a reader that
/// delivers fewer than two channels or a wrong number of frames; a reader's own errors pass through unchanged;
/// VerificationCancelled once `options.stopToken` asks to stop. A negative radius is std::invalid_argument.
std::vector<Checksum> computeChecksums(const std::vector<TrackRange>& ranges, int64_t offsetRadius,
                                       const FrameReaderFactory& openReader, const ChecksumProgress& progress = {},
                                       const ChecksumOptions& options = {});

} // namespace PlivonKit::AccurateRip
