#pragma once
// The reader of headerless integer PCM: the whole file is sample data in a format the caller states. Nothing in
// the player opens such files; the reader exists for tools and tests that hold bare PCM.
//
// The constructor refuses a format the readers cannot deliver (AudioFileError invalidFile) before it opens the
// file, and counts whole frames only.

#include <functional>

#include "PlivonKit/AudioFiles/PCMAudioFile.h"

namespace PlivonKit {

class RawPCMAudioFile final : public PCMAudioFile {
public:
    /// `format`'s file type is taken as `raw` whatever it says.
    RawPCMAudioFile(const Url& url, const AudioFileDescription& format, Endian endian);
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::RawPCMAudioFile> {
    size_t operator()(const PlivonKit::RawPCMAudioFile& file) const noexcept { return file.hashValue(); }
};
