#pragma once
// The reader of integer PCM in a WAVE file: a "RIFF"/"WAVE" form with a "fmt " chunk of audio format 1 (or the
// extensible format with the PCM subformat) and 16, 24 or 32 bits per sample, followed by a "data" chunk of
// little-endian samples.

#include <functional>

#include "PlivonKit/AudioFiles/PCMAudioFile.h"

namespace PlivonKit {

class WAVEAudioFile final : public PCMAudioFile {
public:
    /// Opens and checks the file; logs its description when `logDescription` is true.
    WAVEAudioFile(const Url& url, bool logDescription);

    /// The header parser: opens the file and finds its samples, or throws.
    static PCMLayout readHeader(const Url& url, const Logger& logger);
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::WAVEAudioFile> {
    size_t operator()(const PlivonKit::WAVEAudioFile& file) const noexcept { return file.hashValue(); }
};
