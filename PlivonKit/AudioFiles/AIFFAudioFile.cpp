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
        fail(AudioFileError::Case::AIFCNotSupported);
    }
    // The common chunk must come first: its fixed 18-byte body is where the search for "SSND" begins.
    if (formType != "AIFF" || cursor.readFixedString(4) != "COMM" || !cursor.skip(4)) {
        fail(AudioFileError::Case::invalidAIFFFile);
    }
    uint16_t channelCount = require(cursor.readUInt16());
    uint32_t statedFrames = require(cursor.readUInt32());
    auto sampleSize = static_cast<int16_t>(require(cursor.readUInt16()));
    uint16_t exponentWord = require(cursor.readUInt16());
    uint64_t mantissa = require(cursor.readUInt64());
    auto sampleRate = extendedSampleRate(exponentWord, mantissa);
    if (!sampleRate) {
        fail(AudioFileError::Case::invalidAIFFFile);
    }

    AudioFileDescription description{AudioFileType::aiff, sampleSize, channelCount, *sampleRate};
    if (!PCMSampleReader::acceptsFormat(sampleSize, channelCount, *sampleRate)) {
        fail(AudioFileError::Case::invalidAIFFFile);
    }

    auto chunk = findChunk(handle, AudioFileType::aiff);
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
