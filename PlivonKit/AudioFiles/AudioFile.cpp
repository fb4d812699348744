/*
 * Derives the processing format from the file's description and gives a default readFramesInto
 * that copies the lists readFrames allocates.
 */
#include "PlivonKit/AudioFiles/AudioFile.h"

#include <algorithm>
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

bool AudioFile::readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels)
{
    auto lists = readFrames(position, count);
    // Fewer arrays than channel lists fails; any extra arrays are left untouched.
    if (!lists || lists->size() > channels.size()) {
        return false;
    }
    for (size_t c = 0; c < lists->size(); ++c) {
        // A list of any length other than `count` fails, even though the earlier channels have
        // already been copied.
        if (static_cast<int64_t>((*lists)[c].size()) != count) {
            return false;
        }
        std::copy((*lists)[c].begin(), (*lists)[c].end(), channels[c]);
    }
    return true;
}

} // namespace PlivonKit
