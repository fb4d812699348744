#pragma once
// A file's audio format as its header states it. All files of one disc share one description.

#include <cstdint>
#include <functional>

#include "PlivonKit/AudioFiles/AudioFileType.h"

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
        size_t hash = std::hash<uint8_t>()(static_cast<uint8_t>(description.fileType));
        hash = hash * 31 + std::hash<int64_t>()(description.bitDepth);
        hash = hash * 31 + std::hash<int64_t>()(description.channelCount);
        // -0.0 equals 0.0, so both must hash alike.
        double rate = description.sampleRate == 0 ? 0.0 : description.sampleRate;
        return hash * 31 + std::hash<double>()(rate);
    }
};
