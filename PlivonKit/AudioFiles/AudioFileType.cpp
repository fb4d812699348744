/*
 * Gives each audio container the long display name that the file-description log prints under
 * "File Type".
 */
#include "PlivonKit/AudioFiles/AudioFileType.h"

namespace PlivonKit {

std::string_view longName(AudioFileType type)
{
    switch (type) {
    case AudioFileType::wave: return "WAVE (Waveform Audio File Format)";
    case AudioFileType::aiff: return "AIFF (Audio Interchange File Format)";
    case AudioFileType::raw: return "Raw File (Unformatted Raw PCM data)";
    case AudioFileType::flac: return "FLAC (Free Lossless Audio Codec)";
    }
    // Empty text for a value outside the four enumerators, so the log line still prints.
    return "";
}

} // namespace PlivonKit
