#pragma once
// The reader of integer PCM in an AIFF file: a "FORM" of type "AIFF" (not AIFF-C) whose first chunk is an 18-byte
// "COMM" chunk with 16, 24 or 32 bits per sample, and an "SSND" chunk of big-endian samples.
//
// Lifecycle: the constructor opens the file, checks the header, finds the sample data and measures it, or throws
// (AudioFileError for header faults, FileError for the file itself). The file stays open until the reader is
// destroyed, which writes the releasing line.

#include <cstdint>
#include <functional>

#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/AudioFiles/Endian.h"
#include "PlivonKit/AudioFiles/PCMSampleReader.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

class AIFFAudioFile final : public AudioFile {
public:
    /// Opens and checks the file; logs its description when `logDescription` is true.
    AIFFAudioFile(const Url& url, bool logDescription);
    ~AIFFAudioFile() override;

    const Url& url() const override { return url_; }
    const AudioFileDescription& fileDescription() const override { return fileDescription_; }
    int64_t frameLength() const override { return frameLength_; }
    /// Byte offset in the file of the first frame.
    uint64_t dataOffset() const { return dataOffset_; }
    Endian endian() const { return Endian::big; }

    uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer) override;
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) override;
    bool readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels) override;
    std::optional<std::vector<int32_t>> readFrame(int64_t position) override;

    /// Equal when url, description, frame length and data offset are.
    bool operator==(const AIFFAudioFile& other) const;
    bool isEqual(const AudioFile& other) const override;
    size_t hashValue() const override;

private:
    struct Header;
    AIFFAudioFile(const Url& url, Header&& header, bool logDescription);
    static Header readHeader(const Url& url, const Logger& logger);

    Logger logger_;
    Url url_;
    AudioFileDescription fileDescription_;
    int64_t frameLength_;
    uint64_t dataOffset_;
    PCMSampleReader samples_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AIFFAudioFile> {
    size_t operator()(const PlivonKit::AIFFAudioFile& file) const noexcept { return file.hashValue(); }
};
