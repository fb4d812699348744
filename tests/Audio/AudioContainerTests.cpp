/*
 * Tests AudioRingBuffer and peakMagnitude. The ring tests cover capacity rounding, wrap-around
 * under partial writes and reads, discardUnread both at rest and while a consumer copies, and
 * hand-over between a producer and a consumer thread. The ring tests number their frames, so a
 * lost, repeated or stale frame shows up as a value out of sequence. The peakMagnitude cases cover
 * empty input, negative zero, NaN, values above 1, and a PcmBuffer read only up to its frame
 * length.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/AudioRingBuffer.h"
#include "PlivonKit/Audio/PeakMagnitude.h"

using namespace PlivonKit;

TEST(AudioRingBuffer, WrapsAroundWithPartialWritesAndReads)
{
    AudioRingBuffer ring(2, 6); // rounded up to 8 frames
    EXPECT_EQ(ring.frameCapacity(), 8u);
    std::vector<float> out(16);
    float next = 0;      // value of the next frame written (both channels: +v, -v)
    float expected = 0;  // value of the next frame read
    for (int round = 0; round < 20; ++round) {
        // Writes cycle from 1 to 5 frames and reads from 1 to 3, so writes outpace reads, the ring
        // fills and some writes are only partly taken, and both positions wrap at shifting points.
        size_t toWrite = 1 + round % 5;
        std::vector<float> in;
        for (size_t i = 0; i < toWrite; ++i, ++next) {
            in.push_back(next);
            in.push_back(-next);
        }
        size_t writable = ring.writableFrames();
        size_t written = ring.write(in.data(), toWrite);
        EXPECT_EQ(written, std::min(toWrite, writable));
        next -= static_cast<float>(toWrite - written); // what did not fit is written again next round
        size_t toRead = 1 + round % 3;
        size_t readable = ring.readableFrames();
        size_t read = ring.read(out.data(), toRead);
        // A read takes the smaller of what was asked and what is readable, never waiting for more.
        ASSERT_EQ(read, std::min(toRead, readable));
        for (size_t i = 0; i < read; ++i, ++expected) {
            ASSERT_EQ(out[2 * i], expected);
            ASSERT_EQ(out[2 * i + 1], -expected);
        }
    }
    // With no discards, every frame of capacity is either writable or readable.
    EXPECT_EQ(ring.writableFrames() + ring.readableFrames(), ring.frameCapacity());
}

TEST(AudioRingBuffer, DiscardSkipsWhatTheConsumerHasNotRead)
{
    AudioRingBuffer ring(1, 8);
    std::vector<float> in{1, 2, 3, 4, 5};
    std::vector<float> out(8);
    ring.write(in.data(), 5);
    // After 2 of the 5 frames are read, the discard drops the 3 frames left unread.
    ASSERT_EQ(ring.read(out.data(), 2), 2u);
    ring.discardUnread();
    EXPECT_EQ(ring.readableFrames(), 0u);
    // Only the value 5 is written, so the single frame read back proves nothing discarded remains.
    ring.write(in.data() + 4, 1);
    ASSERT_EQ(ring.read(out.data(), 8), 1u);
    EXPECT_EQ(out[0], 5);
    // Once everything is read, the whole capacity is writable again.
    EXPECT_EQ(ring.writableFrames(), 8u);
}

TEST(AudioRingBuffer, ADiscardFreesItsRoomAtOnceWhileTheConsumerIsBetweenReads)
{
    // After a seek the producer refills the whole ring before the next device read; were the discarded frames still
    // counted, it could render only what the last read freed, and a larger next read would run out mid-audio.
    AudioRingBuffer ring(1, 8);
    std::vector<float> old{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> fresh{11, 12, 13, 14, 15, 16, 17, 18};
    std::vector<float> out(8);
    ring.write(old.data(), 8);
    ASSERT_EQ(ring.read(out.data(), 2), 2u);
    ring.discardUnread();
    // All 8 frames are free at once, although the consumer read only 2 before the discard.
    EXPECT_EQ(ring.writableFrames(), 8u);
    ASSERT_EQ(ring.write(fresh.data(), 8), 8u);
    ASSERT_EQ(ring.read(out.data(), 8), 8u);
    EXPECT_EQ(out, fresh);
}

TEST(AudioRingBuffer, DiscardsDuringReadsNeverHandOutOlderOrTornFrames)
{
    // The producer numbers its frames and discards now and then, also while the consumer copies; the consumer must
    // never get a frame older than one it already had (which a slot written again under its copy would give).
    AudioRingBuffer ring(2, 64);
    constexpr uint32_t total = 300000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<float> chunk(2 * 23);
        uint32_t sent = 0;
        uint32_t round = 0;
        while (sent < total) {
            // sent advances only by what write accepted, so numbering resumes at the first frame
            // not taken.
            uint32_t count = std::min<uint32_t>(23, total - sent);
            for (uint32_t i = 0; i < count; ++i) {
                chunk[2 * i] = static_cast<float>(sent + i);
                chunk[2 * i + 1] = static_cast<float>(sent + i);
            }
            sent += static_cast<uint32_t>(ring.write(chunk.data(), count));
            // Every seventh round discards unread frames, so the consumer sees gaps in the numbers
            // but never a smaller one.
            if (++round % 7 == 0) {
                ring.discardUnread();
            }
            if (ring.writableFrames() == 0) {
                std::this_thread::yield();
            }
        }
        done.store(true);
    });
    std::vector<float> chunk(2 * 31);
    float last = -1;
    bool ordered = true;
    uint64_t received = 0;
    // The consumer keeps reading until the producer is done and the ring is empty.
    while (!done.load() || ring.readableFrames() > 0) {
        size_t count = ring.read(chunk.data(), 31);
        for (size_t i = 0; i < count; ++i) {
            // Numbers must rise strictly (gaps from discards are allowed), and both channels of a
            // frame must be equal, since a torn frame would differ.
            ordered = ordered && chunk[2 * i] > last && chunk[2 * i + 1] == chunk[2 * i];
            last = chunk[2 * i];
        }
        received += count;
        if (count == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_GT(received, 0u);
}

// There are no discards here, so every frame must arrive: each value equals its running index, and
// chunk sizes of 37 and 29 keep the write and read boundaries out of step.
TEST(AudioRingBuffer, HandsEveryFrameOverBetweenTwoThreadsInOrder)
{
    AudioRingBuffer ring(2, 64);
    constexpr uint32_t total = 200000;
    std::thread producer([&] {
        std::vector<float> chunk(2 * 37);
        uint32_t sent = 0;
        while (sent < total) {
            uint32_t count = std::min<uint32_t>(37, total - sent);
            for (uint32_t i = 0; i < count; ++i) {
                chunk[2 * i] = static_cast<float>(sent + i);
                chunk[2 * i + 1] = -static_cast<float>(sent + i);
            }
            sent += static_cast<uint32_t>(ring.write(chunk.data(), count));
            if (ring.writableFrames() == 0) {
                std::this_thread::yield();
            }
        }
    });
    std::vector<float> chunk(2 * 29);
    uint32_t received = 0;
    bool inOrder = true;
    while (received < total) {
        size_t count = ring.read(chunk.data(), 29);
        for (size_t i = 0; i < count; ++i) {
            inOrder = inOrder && chunk[2 * i] == static_cast<float>(received + i) &&
                      chunk[2 * i + 1] == -static_cast<float>(received + i);
        }
        received += static_cast<uint32_t>(count);
        if (count == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

TEST(PeakMagnitude, LargestMagnitudeOverTheFrameLength)
{
    struct Case {
        std::vector<float> samples;
        float peak;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{{}, 0.0f},
                                          {{0.25f, -0.8f, 0.5f}, 0.8f},
                                          {{-0.0f}, 0.0f},
                                          {{nan, 0.3f, -0.1f}, 0.3f},
                                          {{1.5f, -2.0f}, 2.0f}}) {
        // NaN is skipped rather than returned, -0 gives 0, and magnitudes above 1 are not clamped.
        EXPECT_EQ(peakMagnitude(c.samples), c.peak);
    }

    PcmBuffer buffer(AudioFormat{44100, 2}, 8);
    buffer.channel(0)[1] = -0.8f;
    buffer.channel(1)[2] = 0.33f;
    buffer.channel(1)[5] = 0.9f; // beyond the frame length
    // A frame length of 4 limits the scan to frames 0 through 3, so the 0.9 at frame 5 is ignored.
    buffer.setFrameLength(4);
    EXPECT_EQ(peakMagnitude(buffer, 0), 0.8f);
    EXPECT_EQ(peakMagnitude(buffer, 1), 0.33f);
    // Channel index 2 is past the buffer's two channels, and the expected peak is 0.
    EXPECT_EQ(peakMagnitude(buffer, 2), 0.0f);
}
