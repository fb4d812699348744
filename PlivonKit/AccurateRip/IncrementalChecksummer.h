#pragma once
// The AccurateRip checksums of one track at every read offset in -radius...+radius, from one pass over the track.
//
// The pass runs over the "buffer": the N + 2r frames that start r frames before the track (N the track's length,
// r the radius). With w(q) the sample word of buffer frame q, it keeps two running sums modulo 2^32,
//   V1(p) = sum over q < p of (q + 1) * w(q)        S(p) = sum over q < p of w(q),
// and the V1 checksum of the track read k frames late, o = r + k, a = o + skipStart, b = o + N - skipEnd, is
//   (V1(b) - V1(a)) - (S(b) - S(a)) * o.
// Only the values at a in [skipStart, skipStart + 2r] and b in [N - skipEnd, N - skipEnd + 2r] are ever looked up,
// so only those two windows are kept: memory is O(r) whatever the track's length, and the frames can arrive in
// pieces of any size. V2 is summed in the same pass, at offset 0 only.
//
// Both sums are plain sums over frames with absolute multipliers, so the buffer can also be cut into pieces that
// separate checksummers sum side by side (on several threads) and that are then merged in order: a piece's sums
// and the window values it recorded are offset by the sums of all frames before it.
//
// Lifecycle: construct for a track (or a piece of its buffer), append() the frames in order until isComplete(),
// merge the following pieces in order, then ask for checksums.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PlivonKit/AccurateRip/Checksum.h"

namespace PlivonKit::AccurateRip {

class IncrementalChecksummer {
public:
    /// Frames at the start of the first track and at the end of the last that no checksum covers.
    static constexpr int64_t firstTrackSkippedFrames = 2939;
    static constexpr int64_t lastTrackSkippedFrames = 2940;
    /// The largest radius accepted: every buffer offset r + k must fit 32 bits.
    static constexpr int64_t maximumOffsetRadius = (int64_t(1) << 30) - 1;

    /// Throws ChecksumError.invalidAudioDiscTOC for a track of no frames (or one whose buffer length overflows) and
    /// std::invalid_argument for a radius outside 0...maximumOffsetRadius.
    IncrementalChecksummer(int64_t trackFrameLength, int64_t offsetRadius, bool isFirstTrack, bool isLastTrack);

    /// A piece of the buffer: its `frameCount` frames from buffer frame `firstFrame` on, to be merged after the
    /// pieces before it. Throws as above, and ChecksumError.invalidAudioDiscTOC for a piece that is empty or does
    /// not lie inside the buffer.
    IncrementalChecksummer(int64_t trackFrameLength, int64_t offsetRadius, bool isFirstTrack, bool isLastTrack,
                           int64_t firstFrame, int64_t frameCount);

    /// The whole buffer at once: `left` and `right` hold the N + 2r samples of each channel.
    IncrementalChecksummer(std::span<const int32_t> left, std::span<const int32_t> right, int64_t trackFrameLength,
                           int64_t offsetRadius, bool isFirstTrack, bool isLastTrack);

    /// Feeds the next frames of the buffer, one sample per channel each. Throws ChecksumError.invalidAudioDiscTOC
    /// when the channels differ in length or pass the end of the buffer.
    void append(std::span<const int32_t> left, std::span<const int32_t> right);

    /// Frames of this piece (the whole buffer, or what was merged into it) still to come.
    int64_t remainingFrames() const { return pieceEnd_ - framesSeen_; }
    bool isComplete() const { return framesSeen_ == pieceEnd_; }
    /// Buffer frame of the first and just past the last frame this checksummer covers.
    int64_t firstFrame() const { return pieceStart_; }
    int64_t endFrame() const { return pieceEnd_; }

    /// Takes in the complete piece that follows this complete one on the same track (its first frame is this one's
    /// end frame). Throws std::logic_error for any other piece.
    void merge(const IncrementalChecksummer& next);

    /// The V1 checksum of the track read `offset` frames late; 0 when the skips leave no frame to sum.
    /// Throws std::out_of_range for an offset outside the radius and std::logic_error before the whole buffer is in.
    uint32_t v1Checksum(int64_t offset) const;
    /// The V2 checksum at offset 0; absent at any other offset. Throws std::logic_error before completion.
    std::optional<uint32_t> v2Checksum(int64_t offset) const;
    /// All 2r + 1 entries, from -r to +r; V2 only at offset 0.
    Checksum checksum(int64_t trackIndex) const;

    int64_t trackFrameLength() const { return trackFrameLength_; }
    int64_t offsetRadius() const { return offsetRadius_; }
    int64_t skipStart() const { return skipStart_; }
    int64_t skipEnd() const { return skipEnd_; }

private:
    struct Prefix {
        uint32_t v1 = 0;
        uint32_t sum = 0;
    };

    void record(int64_t prefixIndex);
    void requireComplete() const;
    /// Whether this piece's prefix indexes (firstFrame...endFrame) reach into a window starting at `windowBegin`.
    bool reachesWindow(int64_t windowBegin) const;

    int64_t trackFrameLength_;
    int64_t offsetRadius_;
    int64_t skipStart_;
    int64_t skipEnd_;
    int64_t bufferLength_;
    bool coversNothing_; // the skips leave no frame: every V1 and V2 is 0
    int64_t pieceStart_ = 0;
    int64_t pieceEnd_ = 0;

    int64_t framesSeen_ = 0;
    uint32_t runningV1_ = 0;
    uint32_t runningSum_ = 0;
    uint32_t v2AtOffsetZero_ = 0;
    // Prefix values at a = skipStart + i and b = N - skipEnd + i, i = 0...2r, as far as this piece reaches (the
    // sums of its own frames); empty when it reaches no index of a window.
    std::vector<Prefix> startWindow_;
    std::vector<Prefix> endWindow_;
};

} // namespace PlivonKit::AccurateRip
