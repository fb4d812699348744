#pragma once
// The search for the sample data of a WAVE ("data") or AIFF ("SSND") file, shared by both readers.

#include <cstdint>
#include <optional>
#include <string>

#include "PlivonKit/AudioFiles/AudioFileType.h"
#include "PlivonKit/AudioFiles/Endian.h"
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

/// The header of one chunk of a RIFF (WAVE) or IFF (AIFF) file.
struct ChunkHeader {
    /// The four identifier bytes as text; absent when they are not ASCII.
    std::optional<std::string> identifier;
    /// Byte offset in the file of the chunk header.
    uint64_t position = 0;
    /// The body size the header states.
    uint32_t size = 0;

    uint64_t bodyOffset() const { return position + 8; }
    /// Where the next chunk header stands: after the body and its pad byte when the body is odd.
    uint64_t nextPosition() const { return position + 8 + uint64_t{size} + (size % 2); }
};

/// Real files carry a handful of chunks; a walk gives up after this many rather than read millions of empty ones.
inline constexpr int maximumChunkCount = 4096;

/// The chunk header at `position`, in `endian`; absent when the file ends first. Throws FileError.
std::optional<ChunkHeader> readChunkHeader(const FileHandle& handle, uint64_t position, Endian endian);

/// The sample data of the chunk `chunk` ("data" of a WAVE file, "SSND" of an AIFF file). Throws AudioFileError
/// (invalidAIFFFile: the file ends inside the "SSND" offset and block-size fields) or FileError.
SampleDataChunk sampleDataOf(const FileHandle& handle, AudioFileType fileType, const ChunkHeader& chunk);

/// Finds the sample-data chunk. The search starts where the second chunk begins after a first chunk of the fixed
/// size the readers accept ("fmt " of 16 bytes: byte 36; "COMM" of 18 bytes: byte 38) and walks the chunk headers,
/// each followed by its body and a pad byte when the body is odd. Raw and FLAC files answer offset 0 at once.
/// Throws AudioFileError (incorrect: the file ends first; invalidAIFFFile: it ends inside the "SSND" offset and
/// block-size fields) or FileError.
SampleDataChunk findChunk(const FileHandle& handle, AudioFileType fileType);
/// The same search from the chunk header at `start`.
SampleDataChunk findChunk(const FileHandle& handle, AudioFileType fileType, uint64_t start);

} // namespace PlivonKit
