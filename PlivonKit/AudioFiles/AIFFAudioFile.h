#pragma once
// The reader of integer PCM in an AIFF file: a "FORM" of type "AIFF" (not AIFF-C) with a "COMM" chunk stating 16,
// 24 or 32 bits per sample and an "SSND" chunk of big-endian samples, in any order among its other chunks.

#include <functional>

#include "PlivonKit/AudioFiles/PCMAudioFile.h"

namespace PlivonKit {

class AIFFAudioFile final : public PCMAudioFile {
public:
    /// Opens and checks the file; logs its description when `logDescription` is true.
    AIFFAudioFile(const Url& url, bool logDescription);

    /// The header parser: opens the file and finds its samples, or throws.
    static PCMLayout readHeader(const Url& url, const Logger& logger);
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AIFFAudioFile> {
    size_t operator()(const PlivonKit::AIFFAudioFile& file) const noexcept { return file.hashValue(); }
};
