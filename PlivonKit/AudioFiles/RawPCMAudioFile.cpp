#include "PlivonKit/AudioFiles/RawPCMAudioFile.h"

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/AudioFileLog.h"
#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit {

namespace {

AudioFileDescription rawDescription(AudioFileDescription format)
{
    format.fileType = AudioFileType::raw;
    return format;
}

FileHandle openRaw(const Url& url, const AudioFileDescription& format)
{
    logOpeningAudioFile(Logger::kit("RawPCMAudioFile"), url);
    if (!PCMSampleReader::acceptsFormat(format.bitDepth, format.channelCount, format.sampleRate)) {
        throw AudioFileError(AudioFileError::Case::invalidFile);
    }
    return FileHandle::openForReading(url.path());
}

int64_t wholeFrames(const FileHandle& handle, const AudioFileDescription& format)
{
    return static_cast<int64_t>(handle.size() / (static_cast<uint64_t>(format.bitDepth / 8 * format.channelCount)));
}

} // namespace

RawPCMAudioFile::RawPCMAudioFile(const Url& url, const AudioFileDescription& format, Endian endian)
    : RawPCMAudioFile(url, rawDescription(format), endian, openRaw(url, format))
{
}

RawPCMAudioFile::RawPCMAudioFile(const Url& url, AudioFileDescription description, Endian endian, FileHandle&& handle)
    : logger_(Logger::kit("RawPCMAudioFile")), url_(url), fileDescription_(description),
      frameLength_(wholeFrames(handle, description)), endian_(endian),
      samples_(std::move(handle), 0, static_cast<uint32_t>(description.channelCount),
               static_cast<uint32_t>(description.bitDepth), endian, frameLength_)
{
}

RawPCMAudioFile::~RawPCMAudioFile()
{
    logReleasingAudioFile(logger_, url_);
    samples_.close();
}

uint32_t RawPCMAudioFile::readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer)
{
    return samples_.readPCMIntoBuffer(position, frameCount, buffer);
}

std::optional<std::vector<std::vector<int32_t>>> RawPCMAudioFile::readFrames(int64_t position, int64_t count)
{
    return samples_.readFrames(position, count);
}

bool RawPCMAudioFile::readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels)
{
    return samples_.readFramesInto(position, count, channels);
}

std::optional<std::vector<int32_t>> RawPCMAudioFile::readFrame(int64_t position)
{
    return samples_.readFrame(position);
}

bool RawPCMAudioFile::operator==(const RawPCMAudioFile& other) const
{
    return url_ == other.url_ && fileDescription_ == other.fileDescription_ && frameLength_ == other.frameLength_ &&
           endian_ == other.endian_;
}

bool RawPCMAudioFile::isEqual(const AudioFile& other) const
{
    auto* raw = dynamic_cast<const RawPCMAudioFile*>(&other);
    return raw != nullptr && *this == *raw;
}

size_t RawPCMAudioFile::hashValue() const
{
    size_t seed = 0;
    hashCombine(seed, url_);
    hashCombine(seed, fileDescription_);
    hashCombine(seed, frameLength_);
    hashCombine(seed, static_cast<uint8_t>(endian_));
    return seed;
}

} // namespace PlivonKit
