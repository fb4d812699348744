/*
 * Validates raw buffers-per-second values, names them and derives whole frames per buffer.
 */
#include "PlivonKit/Playback/AudioBlock.h"

namespace PlivonKit {

std::optional<AudioBlock> AudioBlock::fromRawValue(int rawValue)
{
    for (auto value : allCases) {
        if (value == rawValue) {
            return AudioBlock(value);
        }
    }
    return std::nullopt;
}

std::string AudioBlock::description() const
{
    return std::to_string(rawValue()) + "\u207B\u00B9 s";
}

std::optional<int> AudioBlock::exactFramesPerBuffer(int sampleRate) const
{
    // 44100 / 75 gives 588; 32000 with 75 leaves a remainder, so nothing.
    if (sampleRate % rawValue() != 0) {
        return std::nullopt;
    }
    return sampleRate / rawValue();
}

} // namespace PlivonKit
