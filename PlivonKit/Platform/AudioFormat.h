#pragma once
// The processing format of audio in the core: deinterleaved 32-bit float at a sample rate and channel count.

#include <cstdint>
#include <functional>

namespace PlivonKit {

struct AudioFormat {
    /// The most channels the audio graph can play (the rate converter's limit).
    static constexpr uint32_t maximumChannelCount = 128;

    double sampleRate = 44100;
    uint32_t channelCount = 2;

    /// A sample rate that is finite, at least 1 Hz and at most 2^31, and at least one channel.
    bool isSound() const;

    bool operator==(const AudioFormat&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioFormat> {
    size_t operator()(const PlivonKit::AudioFormat& format) const noexcept
    {
        return std::hash<double>()(format.sampleRate) * 31 + format.channelCount;
    }
};
