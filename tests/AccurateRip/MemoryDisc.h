#pragma once
// A disc's stream held in memory for the checksum tests: noise samples, padded reads, and counts of the readers
// open at once and of the largest read.

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "tests/AccurateRip/ChecksumReference.h"

namespace PlivonTest {

struct MemoryDisc {
    std::vector<int32_t> left;
    std::vector<int32_t> right;
    std::atomic<int> openReaders = 0;
    std::atomic<int> mostOpenReaders = 0;
    std::atomic<int64_t> largestRead = 0;

    MemoryDisc(size_t frames, uint32_t seed) : left(noise(frames, seed)), right(noise(frames, seed + 1)) {}

    void read(int64_t from, int64_t to, PlivonKit::AccurateRip::SampleChannels& channels)
    {
        int64_t largest = largestRead;
        while (to - from + 1 > largest && !largestRead.compare_exchange_weak(largest, to - from + 1)) {
        }
        channels.assign(2, {});
        for (int64_t frame = from; frame <= to; ++frame) {
            const bool inside = frame >= 0 && frame < int64_t(left.size());
            channels[0].push_back(inside ? left[size_t(frame)] : 0);
            channels[1].push_back(inside ? right[size_t(frame)] : 0);
        }
    }

    PlivonKit::AccurateRip::FrameReaderFactory factory()
    {
        return [this]() -> PlivonKit::AccurateRip::FrameReader {
            const int open = ++openReaders;
            int most = mostOpenReaders;
            while (open > most && !mostOpenReaders.compare_exchange_weak(most, open)) {
            }
            // The reader's copies share this token; the last one gone closes the reader.
            auto token = std::shared_ptr<void>(nullptr, [this](void*) { --openReaders; });
            return [this, token](int64_t from, int64_t to, PlivonKit::AccurateRip::SampleChannels& channels) {
                read(from, to, channels);
            };
        };
    }
};

} // namespace PlivonTest
