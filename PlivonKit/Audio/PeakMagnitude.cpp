/*
 * Finds the largest absolute sample value, passing over NaN because any comparison with it is
 * false; the buffer form reads only one channel's valid frames.
 */
#include "PlivonKit/Audio/PeakMagnitude.h"

#include <cmath>

namespace PlivonKit {

float peakMagnitude(std::span<const float> samples)
{
    float peak = 0.0f;
    for (float sample : samples) {
        float magnitude = std::fabs(sample);
        if (magnitude > peak) { // false for NaN
            peak = magnitude;
        }
    }
    return peak;
}

float peakMagnitude(const PcmBuffer& buffer, uint32_t channel)
{
    // A channel the buffer lacks reads as silence, 0.
    if (channel >= buffer.channelCount()) {
        return 0.0f;
    }
    return peakMagnitude(buffer.channel(channel).first(buffer.frameLength()));
}

} // namespace PlivonKit
