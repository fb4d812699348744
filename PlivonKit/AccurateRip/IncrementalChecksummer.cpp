/*
 * Computes the windowed one-pass checksums. The constructors check the track and piece bounds and
 * size only the prefix windows that the piece reaches. append() streams frames through three
 * running sums and copies prefix values into those windows. merge() folds in the following piece
 * by adding this piece's totals to what that piece recorded. Every sum wraps modulo 2^32, so sums
 * taken apart add up exactly once pieces are merged in buffer order. The checksum accessors only
 * read the finished windows, and they refuse to run until one checksummer spans the whole buffer.
 */
#include "PlivonKit/AccurateRip/IncrementalChecksummer.h"

#include <array>
#include <stdexcept>

#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/Platform/CheckedMath.h"

namespace PlivonKit::AccurateRip {

namespace {

// The little-endian 16-bit stereo frame as one word; bits of the right sample above its lowest 16 fall off.
inline uint32_t sampleWord(int32_t left, int32_t right)
{
    // Example: left -1 and right 1 give 0xFFFF in the low half and 0x0001 in the high half, word
    // 0x0001FFFF; a right sample of -1 fills the high half with 0xFFFF.
    return uint32_t(uint16_t(left)) | (uint32_t(right) << 16);
}

} // namespace

// Delegates with first frame 0 and a negative frame count, which the full constructor reads as the
// whole buffer.
IncrementalChecksummer::IncrementalChecksummer(int64_t trackFrameLength, int64_t offsetRadius, bool isFirstTrack,
                                               bool isLastTrack)
    : IncrementalChecksummer(trackFrameLength, offsetRadius, isFirstTrack, isLastTrack, 0, -1)
{
}

IncrementalChecksummer::IncrementalChecksummer(int64_t trackFrameLength, int64_t offsetRadius, bool isFirstTrack,
                                               bool isLastTrack, int64_t firstFrame, int64_t frameCount)
    : trackFrameLength_(trackFrameLength),
      offsetRadius_(offsetRadius),
      skipStart_(isFirstTrack ? firstTrackSkippedFrames : 0),
      skipEnd_(isLastTrack ? lastTrackSkippedFrames : 0),
      bufferLength_(0),
      coversNothing_(false)
{
    // Checked first, so 2 * offsetRadius below cannot overflow.
    if (offsetRadius < 0 || offsetRadius > maximumOffsetRadius) {
        throw std::invalid_argument("offset radius out of range");
    }
    // An empty result (overflow) is rejected together with a track of no frames; otherwise 1000
    // frames at radius 5 give a buffer of 1010.
    auto bufferLength = checkedAdd(trackFrameLength, 2 * offsetRadius);
    if (trackFrameLength < 1 || !bufferLength) {
        throw ChecksumError::invalidAudioDiscTOC();
    }
    bufferLength_ = *bufferLength;
    if (frameCount < 0) { // the whole buffer
        frameCount = bufferLength_;
    }
    // Written as a subtraction so that a huge frameCount cannot overflow the sum; with a buffer of
    // 1010, first frame 1000 and count 10 pass, but count 11 fails.
    if (firstFrame < 0 || frameCount < 1 || firstFrame > bufferLength_ - frameCount) {
        throw ChecksumError::invalidAudioDiscTOC();
    }
    pieceStart_ = firstFrame;
    pieceEnd_ = firstFrame + frameCount;
    // framesSeen_ counts absolute buffer frames, so append() uses it directly as the base of the
    // next frame's multiplier.
    framesSeen_ = firstFrame;
    // A track no longer than its skips sums no frame at all.
    coversNothing_ = trackFrameLength_ - skipEnd_ <= skipStart_;
    // Example: a single-track disc of 5000 frames skips 2939 and 2940 frames, and 5000 - 2940 =
    // 2060 <= 2939, so no window is made and append() only counts frames.
    if (!coversNothing_) {
        const size_t window = size_t(2 * offsetRadius_ + 1);
        // A window is allocated only when this piece's prefix indexes overlap it; the other stays
        // empty, and record() and merge() test for that.
        if (reachesWindow(skipStart_)) {
            startWindow_.resize(window);
        }
        if (reachesWindow(trackFrameLength_ - skipEnd_)) {
            endWindow_.resize(window);
        }
        // The sums before the first frame; a later piece finds them recorded by the piece before it.
        if (pieceStart_ == 0) {
            // Prefix 0 lands in a window only when skipStart_ is 0; append() never records it,
            // since it records q + 1 for q >= 0.
            record(0);
        }
    }
}

bool IncrementalChecksummer::reachesWindow(int64_t windowBegin) const
{
    // Overlap of the window's prefix indexes windowBegin...windowBegin + 2r with the piece's
    // pieceStart_...pieceEnd_, both inclusive. Example: r 5, a window from 0 and a piece 100...200
    // give false.
    return pieceStart_ <= windowBegin + 2 * offsetRadius_ && pieceEnd_ >= windowBegin;
}

IncrementalChecksummer::IncrementalChecksummer(std::span<const int32_t> left, std::span<const int32_t> right,
                                               int64_t trackFrameLength, int64_t offsetRadius, bool isFirstTrack,
                                               bool isLastTrack)
    : IncrementalChecksummer(trackFrameLength, offsetRadius, isFirstTrack, isLastTrack)
{
    // Throws when fewer than N + 2r frames were given; append() already rejects more.
    append(left, right);
    if (!isComplete()) {
        throw ChecksumError::invalidAudioDiscTOC();
    }
}

// The running sums must already include every frame before prefixIndex. Index i of a window is the
// prefix windowBegin + i, and an index that falls outside both allocated windows is dropped.
void IncrementalChecksummer::record(int64_t prefixIndex)
{
    const int64_t windowLength = 2 * offsetRadius_ + 1;
    const int64_t inStart = prefixIndex - skipStart_;
    if (inStart >= 0 && inStart < windowLength && !startWindow_.empty()) {
        startWindow_[size_t(inStart)] = {runningV1_, runningSum_};
    }
    const int64_t inEnd = prefixIndex - (trackFrameLength_ - skipEnd_);
    if (inEnd >= 0 && inEnd < windowLength && !endWindow_.empty()) {
        endWindow_[size_t(inEnd)] = {runningV1_, runningSum_};
    }
}

void IncrementalChecksummer::append(std::span<const int32_t> left, std::span<const int32_t> right)
{
    // Checked before any sum changes, so a failed call leaves the state as it was.
    if (left.size() != right.size() || int64_t(left.size()) > remainingFrames()) {
        throw ChecksumError::invalidAudioDiscTOC();
    }
    const int64_t first = framesSeen_;
    const int64_t last = first + int64_t(left.size()); // exclusive
    // Only progress is kept: with no window, the sums are never read.
    if (coversNothing_) {
        framesSeen_ = last;
        return;
    }

    // Buffer frames q whose prefix index q + 1 falls in a window, and those that V2 covers, as [begin, end) ranges.
    const int64_t r = offsetRadius_;
    // Frame q adds to prefix q + 1, so a window starting at prefix a needs frames from a - 1. With
    // skipStart_ 0 that is -1, and prefix 0 comes from the constructor's record(0).
    const int64_t startWindowBegin = skipStart_ - 1;
    const int64_t endWindowBegin = trackFrameLength_ - skipEnd_ - 1;
    // The track's own frames at offset 0 after the skips.
    const int64_t v2Begin = r + skipStart_;
    const int64_t v2End = r + trackFrameLength_ - skipEnd_;
    const std::array<int64_t, 6> boundaries = {startWindowBegin, startWindowBegin + 2 * r + 1,
                                               endWindowBegin,   endWindowBegin + 2 * r + 1,
                                               v2Begin,          v2End};

    uint32_t v1 = runningV1_;
    uint32_t sum = runningSum_;
    uint32_t v2 = v2AtOffsetZero_;
    int64_t q = first;
    // Cuts [first, last) into runs at each boundary inside it, so a run lies wholly inside or
    // outside each range and takes one of three loops. Example: with r 2, N 10 and no skips, the
    // boundaries are -1, 4, 9, 14, 2 and 12. Frames 0...13 then run as [0,2) recording, [2,4)
    // recording with V2, [4,9) V2 only, [9,12) recording with V2, and [12,14) recording.
    while (q < last) {
        int64_t next = last;
        for (int64_t boundary : boundaries) {
            if (boundary > q && boundary < next) {
                next = boundary;
            }
        }
        const bool recording = (q >= boundaries[0] && q < boundaries[1]) || (q >= boundaries[2] && q < boundaries[3]);
        const bool summingV2 = q >= v2Begin && q < v2End;
        const int32_t* l = left.data() + (q - first);
        const int32_t* rr = right.data() + (q - first);
        const int64_t count = next - q;
        if (recording) {
            for (int64_t i = 0; i < count; ++i) {
                const uint32_t w = sampleWord(l[i], rr[i]);
                // The multiplier is the absolute buffer position, so pieces summed apart add up;
                // the products wrap modulo 2^32 like the sums.
                v1 += w * uint32_t(q + i + 1);
                sum += w;
                if (summingV2) {
                    // Multiplies the 1-based track frame number q - r + 1 by the word in 64 bits,
                    // then adds the low and high 32-bit halves of the product.
                    const uint64_t product = uint64_t(uint32_t(q + i - r + 1)) * w;
                    v2 += uint32_t(product) + uint32_t(product >> 32);
                }
                // The members must hold the sums through this frame before record() reads them.
                runningV1_ = v1;
                runningSum_ = sum;
                record(q + i + 1);
            }
        } else if (summingV2) {
            // The hot loop: every frame of the track away from the two windows.
            uint32_t multiplier = uint32_t(q + 1);
            uint32_t frameNumber = uint32_t(q - r + 1);
            for (int64_t i = 0; i < count; ++i, ++multiplier, ++frameNumber) {
                const uint32_t w = sampleWord(l[i], rr[i]);
                v1 += w * multiplier;
                sum += w;
                const uint64_t product = uint64_t(frameNumber) * w;
                v2 += uint32_t(product) + uint32_t(product >> 32);
            }
        } else {
            uint32_t multiplier = uint32_t(q + 1);
            for (int64_t i = 0; i < count; ++i, ++multiplier) {
                const uint32_t w = sampleWord(l[i], rr[i]);
                v1 += w * multiplier;
                sum += w;
            }
        }
        q = next;
    }
    // The locals are stored back once, after every run.
    runningV1_ = v1;
    runningSum_ = sum;
    v2AtOffsetZero_ = v2;
    framesSeen_ = last;
}

void IncrementalChecksummer::merge(const IncrementalChecksummer& next)
{
    // Both pieces must be finished and adjacent, and built for the same track, radius and skips;
    // the merged result can then take the piece after that.
    if (!isComplete() || !next.isComplete() || next.pieceStart_ != pieceEnd_ ||
        next.trackFrameLength_ != trackFrameLength_ || next.offsetRadius_ != offsetRadius_ ||
        next.skipStart_ != skipStart_ || next.skipEnd_ != skipEnd_) {
        throw std::logic_error("merging a piece that does not follow");
    }
    if (!coversNothing_) {
        // The window values the next piece recorded, at its prefix indexes past its first, count its frames only.
        auto take = [&](std::vector<Prefix>& window, const std::vector<Prefix>& recorded, int64_t windowBegin) {
            if (recorded.empty()) {
                return;
            }
            // A window that only the next piece reached is allocated here; entries that neither
            // piece reached stay zero.
            if (window.empty()) {
                window.resize(recorded.size());
            }
            for (size_t i = 0; i < recorded.size(); ++i) {
                const int64_t prefixIndex = windowBegin + int64_t(i);
                // The prefix at next.pieceStart_ is excluded, because this piece recorded it at
                // its own end. Example: this piece ends at 100 with running V1 X, so the next
                // piece's value Y at prefix 103 becomes X + Y.
                if (prefixIndex > next.pieceStart_ && prefixIndex <= next.pieceEnd_) {
                    window[i] = {runningV1_ + recorded[i].v1, runningSum_ + recorded[i].sum};
                }
            }
        };
        // Runs before the running sums grow below, so the added values are the totals of the
        // frames before next.
        take(startWindow_, next.startWindow_, skipStart_);
        take(endWindow_, next.endWindow_, trackFrameLength_ - skipEnd_);
    }
    runningV1_ += next.runningV1_;
    runningSum_ += next.runningSum_;
    v2AtOffsetZero_ += next.v2AtOffsetZero_;
    pieceEnd_ = next.pieceEnd_;
    framesSeen_ = next.framesSeen_;
}

void IncrementalChecksummer::requireComplete() const
{
    // The pieces must have been merged back into one that spans buffer frames 0 up to N + 2r.
    if (pieceStart_ != 0 || pieceEnd_ != bufferLength_ || !isComplete()) {
        throw std::logic_error("checksums asked for before the whole buffer was appended");
    }
}

uint32_t IncrementalChecksummer::v1Checksum(int64_t offset) const
{
    requireComplete();
    if (offset < -offsetRadius_ || offset > offsetRadius_) {
        throw std::out_of_range("offset outside the radius");
    }
    if (coversNothing_) {
        return 0;
    }
    // Window index o = r + offset picks a = skipStart + o and b = N - skipEnd + o. Example: r 5
    // and offset -5 give o 0, the windows' first entries; offset 5 gives o 10, their last.
    const size_t i = size_t(offsetRadius_ + offset);
    const uint32_t o = uint32_t(offsetRadius_ + offset);
    const Prefix& a = startWindow_[i];
    const Prefix& b = endWindow_[i];
    // (a.sum - b.sum) * o equals -(S(b) - S(a)) * o modulo 2^32. Taking o off each multiplier q +
    // 1 leaves the frame's 1-based position in the track read at that offset.
    return (b.v1 - a.v1) + (a.sum - b.sum) * o;
}

std::optional<uint32_t> IncrementalChecksummer::v2Checksum(int64_t offset) const
{
    requireComplete();
    // Tested before any radius check, so an offset beyond the radius gives nullopt rather than
    // out_of_range.
    if (offset != 0) {
        return std::nullopt;
    }
    return v2AtOffsetZero_;
}

Checksum IncrementalChecksummer::checksum(int64_t trackIndex) const
{
    requireComplete();
    Checksum result{trackIndex, {}};
    result.entries.reserve(size_t(2 * offsetRadius_ + 1));
    for (int64_t offset = -offsetRadius_; offset <= offsetRadius_; ++offset) {
        // Entries run from -r up to +r; V2 is left 0 away from offset 0.
        result.entries.push_back({offset, {v1Checksum(offset), offset == 0 ? v2AtOffsetZero_ : 0}});
    }
    return result;
}

} // namespace PlivonKit::AccurateRip
