#pragma once
// A file's audio format as its header states it. All files of one disc share one description.

#include <cstdint>
#include <functional>

#include "PlivonKit/AudioFiles/AudioFileType.h"
#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit {

struct AudioFileDescription {
    AudioFileType fileType = AudioFileType::wave;
    int64_t bitDepth = 0;     ///< bits per sample
    int64_t channelCount = 0; ///< channels per frame
    double sampleRate = 0;    ///< frames per second (Hz)

    bool operator==(const AudioFileDescription&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioFileDescription> {
    size_t operator()(const PlivonKit::AudioFileDescription& description) const noexcept
    {
        size_t seed = 0;
        PlivonKit::hashCombine(seed, static_cast<uint8_t>(description.fileType));
        PlivonKit::hashCombine(seed, description.bitDepth);
        PlivonKit::hashCombine(seed, description.channelCount);
        // -0.0 equals 0.0, so both must hash alike.
        PlivonKit::hashCombine(seed, description.sampleRate == 0 ? 0.0 : description.sampleRate);
        return seed;
    }
};
