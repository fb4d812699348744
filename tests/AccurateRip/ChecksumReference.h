#pragma once
// Straightforward AccurateRip sums for tests: one pass per offset, no prefix sums, frames outside the samples silent.

#include <cstdint>
#include <random>
#include <vector>

namespace PlivonTest {

inline uint32_t referenceWord(const std::vector<int32_t>& left, const std::vector<int32_t>& right, int64_t frame)
{
    if (frame < 0 || frame >= int64_t(left.size())) {
        return 0;
    }
    return uint32_t(uint16_t(left[size_t(frame)])) | (uint32_t(right[size_t(frame)]) << 16);
}

/// The V1 sum of the track of `length` frames starting at `start`, read `offset` frames late.
inline uint32_t referenceV1(const std::vector<int32_t>& left, const std::vector<int32_t>& right, int64_t start,
                            int64_t length, int64_t offset, int64_t skipStart, int64_t skipEnd)
{
    uint32_t sum = 0;
    for (int64_t j = skipStart; j < length - skipEnd; ++j) {
        sum += uint32_t(j + 1) * referenceWord(left, right, start + offset + j);
    }
    return sum;
}

inline uint32_t referenceV2(const std::vector<int32_t>& left, const std::vector<int32_t>& right, int64_t start,
                            int64_t length, int64_t skipStart, int64_t skipEnd)
{
    uint32_t sum = 0;
    for (int64_t j = skipStart; j < length - skipEnd; ++j) {
        const uint64_t product = uint64_t(j + 1) * referenceWord(left, right, start + j);
        sum += uint32_t(product) + uint32_t(product >> 32);
    }
    return sum;
}

/// Uniform 16-bit noise, reproducible from the seed.
inline std::vector<int32_t> noise(size_t frames, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> sample(-32768, 32767);
    std::vector<int32_t> result(frames);
    for (auto& value : result) {
        value = sample(generator);
    }
    return result;
}

} // namespace PlivonTest
