#include "PlivonKit/AudioFiles/WAVEAudioFile.h"

#include <array>
#include <cstdio>
#include <span>
#include <string>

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
        fail(AudioFileError::Case::invalidWAVEFile);
    }
    return *value;
}

constexpr uint16_t pcmFormat = 1;
constexpr uint16_t floatFormat = 3;
constexpr uint16_t extensibleFormat = 0xFFFE;

/// The bytes that follow the format code in the subformat GUID of WAVE_FORMAT_EXTENSIBLE (KSDATAFORMAT_SUBTYPE_*).
constexpr std::array<uint8_t, 14> subformatGUIDTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::string codecName(uint16_t formatCode)
{
    switch (formatCode) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "\u00B5-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0050: return "MPEG audio";
    case 0x0055: return "MP3";
    case 0x2000: return "AC-3";
    case 0xF1AC: return "FLAC";
    }
    char code[8];
    std::snprintf(code, sizeof(code), "0x%04X", formatCode);
    return std::string("the codec ") + code;
}

[[noreturn]] void refuseFormat(uint16_t formatCode)
{
    if (formatCode == floatFormat) {
        fail(AudioFileError::Case::WAVE_IEEE754floatNotSupported,
             "Its samples are floating-point numbers; only integer PCM samples can be played.");
    }
    fail(AudioFileError::Case::WAVE_UnknownAudioFormat,
         "Its audio is encoded with " + codecName(formatCode) + "; only uncompressed integer PCM can be played.");
}

/// The format the "fmt " chunk states, with the extensible format resolved to its subformat.
struct WaveFormat {
    uint16_t channelCount;
    uint32_t sampleRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

/// `body`: the chunk's first bytes (up to 40); `size`: the size its header states.
WaveFormat readFormat(std::span<const uint8_t> body, uint32_t size)
{
    DataCursor cursor(body, Endian::little);
    uint16_t formatCode = require(cursor.readUInt16());
    if (formatCode != pcmFormat && formatCode != extensibleFormat) {
        refuseFormat(formatCode);
    }
    WaveFormat format{};
    format.channelCount = require(cursor.readUInt16());
    format.sampleRate = require(cursor.readUInt32());
    require(cursor.readUInt32()); // byte rate: derived, not trusted
    format.blockAlign = require(cursor.readUInt16());
    format.bitsPerSample = require(cursor.readUInt16());
    if (formatCode == extensibleFormat) {
        // cbSize, valid bits, channel mask, then the subformat GUID whose first two bytes are the real format
        // code. Valid bits below the container size are left-justified in it, so the container size is the depth
        // the samples are read at; the channel mask only names the speakers.
        if (size < 40 || !cursor.skip(8)) {
            fail(AudioFileError::Case::WAVE_UnknownAudioFormat,
                 "Its extensible format chunk is too short to name a codec.");
        }
        uint16_t subformat = require(cursor.readUInt16());
        std::array<uint8_t, 14> tail{};
        for (uint8_t& byte : tail) {
            byte = require(cursor.readUInt8());
        }
        if (tail != subformatGUIDTail) {
            fail(AudioFileError::Case::WAVE_UnknownAudioFormat,
                 "Its extensible format names a codec that is not PCM; only uncompressed integer PCM can be played.");
        }
        if (subformat != pcmFormat) {
            refuseFormat(subformat);
        }
    }
    return format;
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
    if (cursor.readFixedString(4) != "RIFF" || !cursor.skip(4) || cursor.readFixedString(4) != "WAVE") {
        fail(AudioFileError::Case::invalidWAVEFile);
    }

    // The format chunk is usually the first; writers may put others (JUNK, bext) before it, but never the data.
    std::optional<ChunkHeader> formatChunk;
    uint64_t position = 12;
    for (int count = 0; !formatChunk; ++count) {
        auto chunk = count < maximumChunkCount ? readChunkHeader(handle, position, Endian::little) : std::nullopt;
        if (!chunk || chunk->identifier == "data") {
            fail(AudioFileError::Case::invalidWAVEFile, "It has no format chunk before its sample data.");
        }
        if (chunk->identifier == "fmt ") {
            formatChunk = chunk;
        }
        position = chunk->nextPosition();
    }
    const auto body = handle.read(formatChunk->bodyOffset(), 40);
    if (formatChunk->position != 12 && (formatChunk->size < 16 || body.size() < 16)) {
        fail(AudioFileError::Case::invalidWAVEFile, "Its format chunk is too short.");
    }
    const WaveFormat format = readFormat(body, formatChunk->size);

    AudioFileDescription description{AudioFileType::wave, format.bitsPerSample, format.channelCount,
                                     static_cast<double>(format.sampleRate)};
    if (auto refusal = PCMSampleReader::refusalReason(format.bitsPerSample, format.channelCount,
                                                      description.sampleRate)) {
        fail(AudioFileError::Case::invalidWAVEFile, *refusal);
    }
    if (format.blockAlign != uint32_t{format.bitsPerSample} / 8 * format.channelCount) {
        fail(AudioFileError::Case::invalidWAVEFile, "Its block alignment of " + std::to_string(format.blockAlign) +
                                                        " bytes does not match its channels and bit depth.");
    }

    // A first format chunk of up to 16 bytes is taken to be 16 bytes long, whatever its size says, as it always
    // was; a longer one (18 bytes, extensible) is stepped over by its size, and should that find no data, the
    // search runs once more from where a 16-byte one would end.
    SampleDataChunk chunk;
    if (formatChunk->position == 12 && formatChunk->size <= 16) {
        chunk = findChunk(handle, AudioFileType::wave);
    } else {
        try {
            chunk = findChunk(handle, AudioFileType::wave, formatChunk->nextPosition());
        } catch (const AudioFileError&) {
            if (formatChunk->position != 12) {
                throw;
            }
            chunk = findChunk(handle, AudioFileType::wave);
        }
    }
    const uint64_t available = fileSize > chunk.dataOffset ? fileSize - chunk.dataOffset : 0;
    if (available < 1) {
        fail(AudioFileError::Case::invalidWAVEFile);
    }
    const uint64_t frameSize = uint64_t{format.bitsPerSample} / 8 * format.channelCount;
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
