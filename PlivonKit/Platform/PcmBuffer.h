#pragma once
// A buffer of deinterleaved float32 audio: a fixed frame capacity per channel and a settable frame length.
// Owned by whoever makes it; shared between threads as std::shared_ptr, never written by two at once.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "PlivonKit/Platform/AudioFormat.h"

namespace PlivonKit {

class PcmBuffer {
public:
    /// A buffer of `frameCapacity` frames per channel, all zero, with frame length 0.
    PcmBuffer(AudioFormat format, uint32_t frameCapacity);
    static std::shared_ptr<PcmBuffer> make(AudioFormat format, uint32_t frameCapacity)
    {
        return std::make_shared<PcmBuffer>(format, frameCapacity);
    }

    const AudioFormat& format() const { return format_; }
    uint32_t frameCapacity() const { return frameCapacity_; }
    uint32_t frameLength() const { return frameLength_; }
    /// Clamped to the capacity.
    void setFrameLength(uint32_t frames) { frameLength_ = frames < frameCapacity_ ? frames : frameCapacity_; }
    uint32_t channelCount() const { return format_.channelCount; }

    /// The samples of one channel (the whole capacity).
    float* channelData(uint32_t channel) { return samples_.data() + static_cast<size_t>(channel) * frameCapacity_; }
    const float* channelData(uint32_t channel) const
    {
        return samples_.data() + static_cast<size_t>(channel) * frameCapacity_;
    }
    std::span<float> channel(uint32_t channel) { return {channelData(channel), frameCapacity_}; }
    std::span<const float> channel(uint32_t channel) const { return {channelData(channel), frameCapacity_}; }

    /// Zeroes the samples from `fromFrame` to the capacity in every channel.
    void zeroFrom(uint32_t fromFrame);

private:
    AudioFormat format_;
    uint32_t frameCapacity_;
    uint32_t frameLength_ = 0;
    std::vector<float> samples_;
};

} // namespace PlivonKit
