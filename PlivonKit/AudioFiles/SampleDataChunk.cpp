#include "PlivonKit/AudioFiles/SampleDataChunk.h"

#include <array>

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/DataCursor.h"

namespace PlivonKit {

namespace {

constexpr int maximumChunkCount = 4096;

} // namespace

SampleDataChunk findChunk(const FileHandle& handle, AudioFileType fileType)
{
    if (fileType == AudioFileType::raw || fileType == AudioFileType::flac) {
        return {};
    }
    const bool isWave = fileType == AudioFileType::wave;
    const Endian endian = isWave ? Endian::little : Endian::big;
    const char* wanted = isWave ? "data" : "SSND";

    uint64_t position = isWave ? 36 : 38;
    uint32_t chunkSize = 0;
    for (int chunks = 0;; ++chunks) {
        std::array<uint8_t, 8> header{};
        // Real files carry a handful of chunks; a file of millions of empty ones is not worth walking.
        if (chunks == maximumChunkCount || handle.read(position, header) < header.size()) {
            throw AudioFileError(AudioFileError::Case::incorrect);
        }
        DataCursor cursor(header, endian);
        auto identifier = cursor.readFixedString(4);
        chunkSize = *cursor.readUInt32();
        if (identifier == wanted) {
            break;
        }
        position += 8 + uint64_t{chunkSize} + (chunkSize % 2);
    }

    if (isWave) {
        return {position + 8, chunkSize};
    }

    std::array<uint8_t, 16> chunk{};
    if (handle.read(position, chunk) < chunk.size()) {
        throw AudioFileError(AudioFileError::Case::invalidAIFFFile);
    }
    DataCursor cursor(chunk, endian);
    cursor.skip(8);
    uint32_t offset = *cursor.readUInt32();
    // The block size that follows is not used.
    std::optional<uint64_t> declaredSize;
    if (uint64_t fields = uint64_t{8} + offset; chunkSize >= fields) {
        declaredSize = chunkSize - fields;
    }
    return {position + 16 + offset, declaredSize};
}

} // namespace PlivonKit
