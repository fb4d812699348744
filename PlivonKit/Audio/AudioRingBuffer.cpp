/*
 * Implements the lock-free ring declared in the header. Capacity is a power of two, so a 64-bit
 * frame index finds its slot with `& mask_`, and each copy is split into at most two runs at the
 * wrap. The producer's room is bounded by freeFrom, which counts a discard only once it has been
 * reclaimed. The consumer's start is given by consumerStart, which jumps ahead to the latest
 * discard.
 */
#include "PlivonKit/Audio/AudioRingBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace PlivonKit {

// The channel count is raised to at least 1 and the frame count to at least 2, then rounded up:
// 1000 frames become 1024, mask_ 1023, and all 1024 × channels samples start at zero.
AudioRingBuffer::AudioRingBuffer(uint32_t channelCount, size_t minimumFrames)
    : channelCount_(std::max<uint32_t>(channelCount, 1)),
      mask_(std::bit_ceil(std::max<size_t>(minimumFrames, 2)) - 1),
      samples_((mask_ + 1) * channelCount_, 0.0f)
{
}

uint64_t AudioRingBuffer::freeFrom() const noexcept
{
    // readIndex_ is where the consumer got to, and reclaimed_ is a discard made while it was idle;
    // taking the larger lets the producer refill discarded slots before any read reaches them.
    return std::max(readIndex_.load(std::memory_order_acquire), reclaimed_);
}

size_t AudioRingBuffer::writableFrames() const noexcept
{
    uint64_t written = writeIndex_.load(std::memory_order_relaxed); // our own index
    // writeIndex_ never runs more than a capacity ahead of freeFrom. With capacity 1024, 1500
    // written and free from 1000, 524 frames are writable.
    return frameCapacity() - static_cast<size_t>(written - freeFrom());
}

size_t AudioRingBuffer::write(const float* interleaved, size_t frames) noexcept
{
    uint64_t written = writeIndex_.load(std::memory_order_relaxed);
    uint64_t read = freeFrom();
    // Example: capacity 8, written 14, free from 10 gives room for 4. They start at slot 6; the
    // first run takes 2 frames and the second puts 2 more at slot 0.
    size_t count = std::min(frames, frameCapacity() - static_cast<size_t>(written - read));
    size_t start = static_cast<size_t>(written) & mask_;
    size_t first = std::min(count, frameCapacity() - start);
    std::memcpy(samples_.data() + start * channelCount_, interleaved, first * channelCount_ * sizeof(float));
    std::memcpy(samples_.data(), interleaved + first * channelCount_, (count - first) * channelCount_ * sizeof(float));
    // The release store publishes the copied samples before the consumer can see the new index.
    writeIndex_.store(written + count, std::memory_order_release);
    return count;
}

size_t AudioRingBuffer::writeSilence(size_t frames) noexcept
{
    uint64_t written = writeIndex_.load(std::memory_order_relaxed);
    uint64_t read = freeFrom();
    size_t count = std::min(frames, frameCapacity() - static_cast<size_t>(written - read));
    size_t start = static_cast<size_t>(written) & mask_;
    size_t first = std::min(count, frameCapacity() - start);
    std::fill_n(samples_.data() + start * channelCount_, first * channelCount_, 0.0f);
    std::fill_n(samples_.data(), (count - first) * channelCount_, 0.0f);
    writeIndex_.store(written + count, std::memory_order_release);
    return count;
}

void AudioRingBuffer::discardUnread() noexcept
{
    uint64_t written = writeIndex_.load(std::memory_order_relaxed);
    // This seq_cst store and the load of reading_ below pair with the consumer's store of reading_
    // and its load of discardIndex_, so at least one side sees the other.
    discardIndex_.store(written, std::memory_order_seq_cst);
    // Seen idle, the consumer has finished with every slot (its last read published that) and starts its next read
    // at this discard or later.
    if (!reading_.load(std::memory_order_seq_cst)) {
        // While a read is under way reclaimed_ stays put, so the discarded room comes back only as
        // readIndex_ moves past it.
        reclaimed_ = written;
    }
}

uint64_t AudioRingBuffer::consumerStart() const noexcept
{
    uint64_t read = readIndex_.load(std::memory_order_relaxed); // our own index
    uint64_t discard = discardIndex_.load(std::memory_order_seq_cst);
    return std::max(read, discard);
}

size_t AudioRingBuffer::readableFrames() const noexcept
{
    uint64_t start = consumerStart();
    return static_cast<size_t>(writeIndex_.load(std::memory_order_acquire) - start);
}

size_t AudioRingBuffer::read(float* interleaved, size_t frames, uint64_t* firstFrame) noexcept
{
    // The mark is set before the start is read, so a discard either is seen by this read, or finds
    // reading_ true and is not reclaimed under it.
    reading_.store(true, std::memory_order_seq_cst);
    uint64_t start = consumerStart();
    if (firstFrame != nullptr) {
        *firstFrame = start;
    }
    uint64_t written = writeIndex_.load(std::memory_order_acquire);
    if (firstFrame != nullptr) {
        // A discard since the start was read: what follows it is new, and begins a read of its own, so that a read
        // that says where it starts never hands out frames from both sides of a discard.
        const uint64_t discard = discardIndex_.load(std::memory_order_seq_cst);
        // Example: the read starts at 100 with 180 written, and a discard at 150 lands meanwhile.
        // The read stops at 150, and the next read starts there. Without firstFrame the cap is
        // skipped.
        if (discard > start) {
            written = std::min(written, discard);
        }
    }
    size_t count = std::min(frames, static_cast<size_t>(written - start));
    size_t offset = static_cast<size_t>(start) & mask_;
    size_t first = std::min(count, frameCapacity() - offset);
    std::memcpy(interleaved, samples_.data() + offset * channelCount_, first * channelCount_ * sizeof(float));
    std::memcpy(interleaved + first * channelCount_, samples_.data(), (count - first) * channelCount_ * sizeof(float));
    // When the start was a discard, readIndex_ leaps over the skipped frames, which consumedFrames
    // then counts.
    readIndex_.store(start + count, std::memory_order_release);
    reading_.store(false, std::memory_order_release);
    return count;
}

void AudioRingBuffer::reset() noexcept
{
    writeIndex_.store(0, std::memory_order_relaxed);
    discardIndex_.store(0, std::memory_order_relaxed);
    readIndex_.store(0, std::memory_order_relaxed);
    // reclaimed_ is cleared too; left high, it would put freeFrom past writeIndex_ and make the
    // unsigned room wrap around.
    reclaimed_ = 0;
}

} // namespace PlivonKit
