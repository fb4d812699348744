#include "PlivonKit/AudioFiles/AIFFAudioFile.h"

#include <array>
#include <cmath>

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/AudioFileLog.h"
#include "PlivonKit/AudioFiles/DataCursor.h"
#include "PlivonKit/AudioFiles/SampleDataChunk.h"

namespace PlivonKit {

namespace {

[[noreturn]] void fail(AudioFileError::Case errorCase)
{
    throw AudioFileError(errorCase);
}

[[noreturn]] void fail(AudioFileError::Case errorCase, std::string reason)
{
    throw AudioFileError(errorCase, std::move(reason));
}

template <typename T>
T require(std::optional<T> value)
{
    if (!value) {
        fail(AudioFileError::Case::invalidAIFFFile);
    }
    return *value;
}

/// The 80-bit extended sample rate; the sign bit is ignored. Absent for a zero exponent or mantissa and for a
/// rate that overflows or underflows.
std::optional<double> extendedSampleRate(uint16_t exponentWord, uint64_t mantissa)
{
    int exponent = exponentWord & 0x7FFF;
    if (exponent == 0 || mantissa == 0) {
        return std::nullopt;
    }
    // Bias 16383, plus 63 for the binary point after the mantissa's top bit.
    double rate = std::ldexp(static_cast<double>(mantissa), exponent - 16446);
    if (!std::isfinite(rate) || rate <= 0) {
        return std::nullopt;
    }
    return rate;
}

} // namespace

PCMLayout AIFFAudioFile::readHeader(const Url& url, const Logger& logger)
{
    auto handle = FileHandle::openForReading(url.path());

    std::array<uint8_t, 38> bytes{};
    if (handle.read(0, bytes) != bytes.size()) {
        fail(AudioFileError::Case::invalidAIFFFile);
    }
    DataCursor cursor(bytes, Endian::big);
    if (cursor.readFixedString(4) != "FORM" || !cursor.skip(4)) {
        fail(AudioFileError::Case::invalidAIFFFile);
    }
    auto formType = cursor.readFixedString(4);
    if (formType == "AIFC") {
        fail(AudioFileError::Case::AIFCNotSupported, "It is an AIFF-C file; only plain AIFF files can be played.");
    }
    if (formType != "AIFF") {
        fail(AudioFileError::Case::invalidAIFFFile);
    }

    // Chunks may come in any order: writers put comments, markers and annotations before the common chunk, and
    // the sound data may even precede it.
    std::optional<ChunkHeader> common;
    std::optional<ChunkHeader> sound;
    uint64_t position = 12;
    for (int count = 0; count < maximumChunkCount && !(common && sound); ++count) {
        auto chunk = readChunkHeader(handle, position, Endian::big);
        if (!chunk) {
            break;
        }
        if (chunk->identifier == "COMM" && !common) {
            common = chunk;
        } else if (chunk->identifier == "SSND" && !sound) {
            sound = chunk;
        }
        position = chunk->nextPosition();
    }
    if (!common) {
        fail(AudioFileError::Case::invalidAIFFFile, "It has no common chunk (COMM) stating its format.");
    }
    // A first common chunk is read as its 18 bytes whatever its size says, as it always was.
    const bool commonFirst = common->position == 12;
    std::array<uint8_t, 18> body{};
    if ((!commonFirst && common->size < body.size()) || handle.read(common->bodyOffset(), body) < body.size()) {
        fail(AudioFileError::Case::invalidAIFFFile, "Its common chunk (COMM) is too short.");
    }
    DataCursor fields(body, Endian::big);
    uint16_t channelCount = require(fields.readUInt16());
    uint32_t statedFrames = require(fields.readUInt32());
    auto sampleSize = static_cast<int16_t>(require(fields.readUInt16()));
    uint16_t exponentWord = require(fields.readUInt16());
    uint64_t mantissa = require(fields.readUInt64());
    auto sampleRate = extendedSampleRate(exponentWord, mantissa);
    if (!sampleRate) {
        fail(AudioFileError::Case::invalidAIFFFile, "Its sample rate is not a positive number.");
    }

    AudioFileDescription description{AudioFileType::aiff, sampleSize, channelCount, *sampleRate};
    if (auto refusal = PCMSampleReader::refusalReason(sampleSize, channelCount, *sampleRate)) {
        fail(AudioFileError::Case::invalidAIFFFile, *refusal);
    }

    // After a first common chunk of 18 bytes the search goes on from byte 38, as it always did; the walk above
    // finds the sound data anywhere else.
    SampleDataChunk chunk;
    if (sound && !(commonFirst && common->size <= body.size())) {
        chunk = sampleDataOf(handle, AudioFileType::aiff, *sound);
    } else if (commonFirst) {
        chunk = findChunk(handle, AudioFileType::aiff);
    } else {
        fail(AudioFileError::Case::incorrect);
    }
    const uint64_t fileSize = handle.size();
    uint64_t available = fileSize > chunk.dataOffset ? fileSize - chunk.dataOffset : 0;
    if (chunk.declaredSize && *chunk.declaredSize < available) {
        available = *chunk.declaredSize; // chunks after the sound data are not frames
    }
    const uint64_t frameSize = uint64_t(sampleSize / 8) * channelCount;
    const uint64_t presentFrames = available / frameSize;
    int64_t frameLength = statedFrames;
    if (statedFrames > presentFrames) {
        frameLength = static_cast<int64_t>(presentFrames);
        logMissingFrames(logger, url, statedFrames, frameLength);
    }
    return {std::move(handle), description, frameLength, chunk.dataOffset};
}

AIFFAudioFile::AIFFAudioFile(const Url& url, bool logDescription)
    : PCMAudioFile("AIFFAudioFile", url, Endian::big, readHeader, logDescription)
{
}

} // namespace PlivonKit
