#pragma once
// The search for the sample data of a WAVE ("data") or AIFF ("SSND") file, shared by both readers.

#include <cstdint>
#include <optional>

#include "PlivonKit/AudioFiles/AudioFileType.h"
#include "PlivonKit/Platform/FileHandle.h"

namespace PlivonKit {

/// Where a file's sample data starts, and how long its chunk says it is.
struct SampleDataChunk {
    /// Byte offset in the file of the first frame.
    uint64_t dataOffset = 0;
    /// The sample-data size the chunk header states (WAVE: the "data" chunk size; AIFF: the "SSND" chunk size less
    /// its offset and block-size fields and the stated offset). Absent for raw and FLAC files and for an AIFF chunk
    /// too small to hold its own fields. Callers decide whether to trust it.
    std::optional<uint64_t> declaredSize;

    bool operator==(const SampleDataChunk&) const = default;
};

/// Finds the sample-data chunk. The search starts where the second chunk begins after a first chunk of the fixed
/// size the readers accept ("fmt " of 16 bytes: byte 36; "COMM" of 18 bytes: byte 38) and walks the chunk headers,
/// each followed by its body and a pad byte when the body is odd. Raw and FLAC files answer offset 0 at once.
/// Throws AudioFileError (incorrect: the file ends first; invalidAIFFFile: it ends inside the "SSND" offset and
/// block-size fields) or FileError.
SampleDataChunk findChunk(const FileHandle& handle, AudioFileType fileType);

} // namespace PlivonKit
