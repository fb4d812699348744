#pragma once
// The hand-over between the audio graph and the device: a single-producer, single-consumer ring of interleaved
// float frames. The graph's render thread is the only producer, the device the only consumer (one read at a time,
// from whichever thread the device reads on: its callback, or a command it serialises with it). Neither side
// locks, allocates or waits; all storage is made by the constructor.
//
// Memory orders: the producer copies samples in, then publishes writeIndex_ with release; the consumer reads
// writeIndex_ with acquire before copying out, then publishes readIndex_ with release, which the producer reads
// with acquire before reusing those slots. discardIndex_ lets the producer drop what it wrote but the consumer has
// not read yet (after a node stop): the consumer skips ahead to it. Indices count frames since the last reset and
// never wrap in practice (64 bits).
//
// The room of a discard. A consumer between reads starts its next read at the discard or later, so the producer
// may refill the whole ring at once, and the next read finds a full ring of new audio rather than the few frames
// the last read made room for. A consumer inside a read may still be copying what was discarded: those slots stay
// untouched until it has moved on. The consumer marks its reads (`reading_`); the producer's store of the discard
// and its look at the mark, and the consumer's store of the mark and its look at the discard, are sequentially
// consistent, so at least one side sees the other.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PlivonKit {

class AudioRingBuffer {
public:
    /// Room for at least `minimumFrames` frames (rounded up to a power of two) of `channelCount` channels.
    AudioRingBuffer(uint32_t channelCount, size_t minimumFrames);

    uint32_t channelCount() const { return channelCount_; }
    size_t frameCapacity() const { return mask_ + 1; }

    // Producer side.
    /// Frames that can be written now.
    size_t writableFrames() const noexcept;
    /// Copies up to `frames` frames in; answers how many fitted.
    size_t write(const float* interleaved, size_t frames) noexcept;
    /// Writes up to `frames` frames of silence; answers how many fitted.
    size_t writeSilence(size_t frames) noexcept;
    /// Drops every frame written so far that the consumer has not read. Their room is writable at once unless the
    /// consumer is reading right now; then it comes free with the consumer's next read.
    void discardUnread() noexcept;
    /// Frames written since the last reset: the output frame number of the next frame written.
    uint64_t writtenFrames() const noexcept { return writeIndex_.load(std::memory_order_relaxed); }
    /// Frames the consumer has read (or skipped as discarded) since the last reset.
    uint64_t consumedFrames() const noexcept { return readIndex_.load(std::memory_order_acquire); }

    // Consumer side.
    /// Frames that can be read now.
    size_t readableFrames() const noexcept;
    /// Copies up to `frames` frames out; answers how many there were, and sets `firstFrame` (when given) to the number
    /// of the first of them (the count of frames written before it). With `firstFrame`, a read stops at a discard the
    /// producer made while it ran: the frames written after it come with the next read, which starts there.
    size_t read(float* interleaved, size_t frames, uint64_t* firstFrame = nullptr) noexcept;

    /// Empties the ring. Only while neither side runs.
    void reset() noexcept;

private:
    uint64_t consumerStart() const noexcept;
    /// Producer side: the frame before which every slot may be written again.
    uint64_t freeFrom() const noexcept;

    uint32_t channelCount_;
    size_t mask_;
    std::vector<float> samples_;
    // Each index on its own cache line, so the two sides do not contend for one line.
    alignas(64) std::atomic<uint64_t> writeIndex_{0};
    alignas(64) std::atomic<uint64_t> discardIndex_{0};
    alignas(64) std::atomic<uint64_t> readIndex_{0};
    alignas(64) std::atomic<bool> reading_{false}; // the consumer is inside read()
    uint64_t reclaimed_ = 0; // producer only: a discard no read can still be copying from
};

} // namespace PlivonKit
