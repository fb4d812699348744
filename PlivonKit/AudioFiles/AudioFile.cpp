#include "PlivonKit/AudioFiles/AudioFile.h"

#include <limits>

namespace PlivonKit {

AudioFormat AudioFile::processingFormat() const
{
    const auto& description = fileDescription();
    // Every reader refuses channel counts outside 1...UInt32 at construction; the clamp keeps the type honest.
    int64_t channels = description.channelCount;
    if (channels < 0) {
        channels = 0;
    } else if (channels > std::numeric_limits<uint32_t>::max()) {
        channels = std::numeric_limits<uint32_t>::max();
    }
    return AudioFormat{description.sampleRate, static_cast<uint32_t>(channels)};
}

} // namespace PlivonKit
