#pragma once
// The container of an audio file.

#include <cstdint>
#include <string_view>

namespace PlivonKit {

enum class AudioFileType : uint8_t {
    wave, ///< "WAVE (Waveform Audio File Format)"
    aiff, ///< "AIFF (Audio Interchange File Format)"
    raw,  ///< "Raw File (Unformatted Raw PCM data)"
    flac, ///< "FLAC (Free Lossless Audio Codec)"
};

/// The name shown in the file-description log and the inspector.
std::string_view longName(AudioFileType type);

} // namespace PlivonKit
