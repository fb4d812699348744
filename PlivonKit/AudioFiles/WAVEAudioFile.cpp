#include "PlivonKit/AudioFiles/WAVEAudioFile.h"

#include <array>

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
        fail(AudioFileError::Case::invalidWAVEFile);
    }
    return *value;
}

} // namespace

PCMLayout WAVEAudioFile::readHeader(const Url& url, const Logger& logger)
{
    auto handle = FileHandle::openForReading(url.path());
    const uint64_t fileSize = handle.size();

    std::array<uint8_t, 36> bytes{};
    if (handle.read(0, bytes) < bytes.size()) {
        fail(AudioFileError::Case::notPCM);
    }
    DataCursor cursor(bytes, Endian::little);
    if (cursor.readFixedString(4) != "RIFF" || !cursor.skip(4) || cursor.readFixedString(4) != "WAVE" ||
        cursor.readFixedString(4) != "fmt " || !cursor.skip(4)) {
        fail(AudioFileError::Case::invalidWAVEFile);
    }
    uint16_t audioFormat = require(cursor.readUInt16());
    if (audioFormat == 3) {
        fail(AudioFileError::Case::WAVE_IEEE754floatNotSupported);
    }
    // The extensible format (0xFFFE) is refused here too, whatever its subformat.
    if (audioFormat != 1) {
        fail(AudioFileError::Case::WAVE_UnknownAudioFormat);
    }
    uint16_t channelCount = require(cursor.readUInt16());
    uint32_t sampleRate = require(cursor.readUInt32());
    require(cursor.readUInt32()); // byte rate: derived, not trusted
    uint16_t blockAlign = require(cursor.readUInt16());
    uint16_t bitsPerSample = require(cursor.readUInt16());

    AudioFileDescription description{AudioFileType::wave, bitsPerSample, channelCount, static_cast<double>(sampleRate)};
    if (!PCMSampleReader::acceptsFormat(bitsPerSample, channelCount, description.sampleRate) ||
        blockAlign != uint32_t{bitsPerSample} / 8 * channelCount) {
        fail(AudioFileError::Case::invalidWAVEFile);
    }

    auto chunk = findChunk(handle, AudioFileType::wave);
    const uint64_t available = fileSize > chunk.dataOffset ? fileSize - chunk.dataOffset : 0;
    if (available < 1) {
        fail(AudioFileError::Case::invalidWAVEFile);
    }
    const uint64_t frameSize = uint64_t{bitsPerSample} / 8 * channelCount;
    const uint64_t declared = chunk.declaredSize.value_or(0);
    // 0 and 0xFFFFFFFF are what streaming writers leave when they cannot go back to fill in the size: the sample
    // data then runs to the end of the file. Otherwise the chunk's own size ends it, so that chunks after it (LIST,
    // id3) are never played.
    const bool sizeUnknown = declared == 0 || declared == 0xFFFFFFFF;
    int64_t frameLength = 0;
    if (sizeUnknown || declared <= available) {
        uint64_t dataSize = sizeUnknown ? available : declared;
        if (dataSize % frameSize != 0) {
            fail(AudioFileError::Case::invalidPCMFile);
        }
        frameLength = static_cast<int64_t>(dataSize / frameSize);
    } else {
        // A truncated file: read what is there, whole frames only.
        frameLength = static_cast<int64_t>(available / frameSize);
        logMissingFrames(logger, url, declared / frameSize, frameLength);
    }
    return {std::move(handle), description, frameLength, chunk.dataOffset};
}

WAVEAudioFile::WAVEAudioFile(const Url& url, bool logDescription)
    : PCMAudioFile("WAVEAudioFile", url, Endian::little, readHeader, logDescription)
{
}

} // namespace PlivonKit
