/*
 * Locates the sample data of a WAVE or AIFF file by walking its chunk headers: findChunk reads
 * each 8-byte header with readChunkHeader, steps to the next until the identifier matches, then
 * sampleDataOf turns that chunk into a start offset and stated size, reading AIFF's extra offset
 * field.
 */
#include "PlivonKit/AudioFiles/SampleDataChunk.h"

#include <array>

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/DataCursor.h"

namespace PlivonKit {

std::optional<ChunkHeader> readChunkHeader(const FileHandle& handle, uint64_t position, Endian endian)
{
    std::array<uint8_t, 8> header{};
    // A short read means the file ends inside the header; the caller then reports the file as
    // incorrect.
    if (handle.read(position, header) < header.size()) {
        return std::nullopt;
    }
    DataCursor cursor(header, endian);
    ChunkHeader chunk;
    chunk.identifier = cursor.readFixedString(4);
    chunk.position = position;
    chunk.size = *cursor.readUInt32();
    return chunk;
}

SampleDataChunk sampleDataOf(const FileHandle& handle, AudioFileType fileType, const ChunkHeader& chunk)
{
    if (fileType != AudioFileType::aiff) {
        return {chunk.bodyOffset(), chunk.size};
    }
    std::array<uint8_t, 8> fields{};
    if (handle.read(chunk.bodyOffset(), fields) < fields.size()) {
        throw AudioFileError(AudioFileError::Case::invalidAIFFFile);
    }
    DataCursor cursor(fields, Endian::big);
    uint32_t offset = *cursor.readUInt32();
    // The block size that follows is not used.
    std::optional<uint64_t> declaredSize;
    // For example, an "SSND" size of 1000 with offset 0 gives 992; an offset past the size leaves
    // the size absent rather than wrapping.
    if (uint64_t fieldsSize = uint64_t{8} + offset; chunk.size >= fieldsSize) {
        declaredSize = chunk.size - fieldsSize;
    }
    // Frames begin after the offset and block-size fields and the stated offset.
    return {chunk.bodyOffset() + 8 + offset, declaredSize};
}

SampleDataChunk findChunk(const FileHandle& handle, AudioFileType fileType)
{
    return findChunk(handle, fileType, fileType == AudioFileType::aiff ? 38 : 36);
}

SampleDataChunk findChunk(const FileHandle& handle, AudioFileType fileType, uint64_t start)
{
    if (fileType == AudioFileType::raw || fileType == AudioFileType::flac) {
        return {};
    }
    const bool isWave = fileType == AudioFileType::wave;
    const Endian endian = isWave ? Endian::little : Endian::big;
    const char* wanted = isWave ? "data" : "SSND";

    uint64_t position = start;
    for (int chunks = 0;; ++chunks) {
        // After maximumChunkCount headers the walk stops as if the file had ended.
        auto chunk = chunks < maximumChunkCount ? readChunkHeader(handle, position, endian) : std::nullopt;
        if (!chunk) {
            throw AudioFileError(AudioFileError::Case::incorrect);
        }
        if (chunk->identifier == wanted) {
            return sampleDataOf(handle, fileType, *chunk);
        }
        position = chunk->nextPosition();
    }
}

} // namespace PlivonKit
