#include "PlivonKit/AudioFiles/RawPCMAudioFile.h"

#include "PlivonKit/AudioFiles/AudioFileError.h"

namespace PlivonKit {

namespace {

/// Bare samples need no header: the format is the caller's, and the whole file is whole frames of it.
PCMAudioFile::HeaderParser rawLayout(AudioFileDescription format)
{
    format.fileType = AudioFileType::raw;
    return [format](const Url& url, const Logger&) {
        if (!PCMSampleReader::acceptsFormat(format.bitDepth, format.channelCount, format.sampleRate)) {
            throw AudioFileError(AudioFileError::Case::invalidFile);
        }
        auto handle = FileHandle::openForReading(url.path());
        const auto frameSize = static_cast<uint64_t>(format.bitDepth / 8 * format.channelCount);
        const auto frameLength = static_cast<int64_t>(handle.size() / frameSize);
        return PCMLayout{std::move(handle), format, frameLength, 0};
    };
}

} // namespace

RawPCMAudioFile::RawPCMAudioFile(const Url& url, const AudioFileDescription& format, Endian endian)
    : PCMAudioFile("RawPCMAudioFile", url, endian, rawLayout(format), false)
{
}

} // namespace PlivonKit
