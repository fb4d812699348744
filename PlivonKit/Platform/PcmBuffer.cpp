/*
 * Stores every channel in one vector, channel after channel, so channel c starts at c times the
 * capacity. With 2 channels and capacity 4, there are 8 floats and channel 1 starts at index 4.
 */
#include "PlivonKit/Platform/PcmBuffer.h"

#include <algorithm>

namespace PlivonKit {

PcmBuffer::PcmBuffer(AudioFormat format, uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity),
      samples_(static_cast<size_t>(format.channelCount) * frameCapacity, 0.0f)
{
}

void PcmBuffer::zeroFrom(uint32_t fromFrame)
{
    // Also guards the pointer arithmetic below; frame length is left unchanged.
    if (fromFrame >= frameCapacity_) {
        return;
    }
    for (uint32_t c = 0; c < format_.channelCount; ++c) {
        std::fill(channelData(c) + fromFrame, channelData(c) + frameCapacity_, 0.0f);
    }
}

} // namespace PlivonKit
