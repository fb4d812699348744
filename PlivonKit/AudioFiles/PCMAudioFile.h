#pragma once
// The one reader of uncompressed integer PCM, whatever holds it: a WAVE or AIFF file, or bare samples. The file
// formats differ only in where their samples lie and in byte order, so a reader is this class with a header parser
// (which opens the file and finds the samples) and a byte order; `WAVEAudioFile`, `AIFFAudioFile` and
// `RawPCMAudioFile` are its named forms.
//
// Lifecycle: the constructor writes the opening line, has the parser open and describe the file, or throws
// (AudioFileError for what the parser refuses, FileError for the file itself). The file stays open until the reader
// is destroyed, which writes the releasing line.

#include <cstdint>
#include <functional>

#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/AudioFiles/Endian.h"
#include "PlivonKit/AudioFiles/PCMSampleReader.h"
#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

/// What a header parser finds: the open file, its format and where its frames lie.
struct PCMLayout {
    FileHandle handle;
    AudioFileDescription description;
    int64_t frameLength = 0;
    /// Byte offset in the file of the first frame.
    uint64_t dataOffset = 0;
};

class PCMAudioFile : public AudioFile {
public:
    /// Opens `url` and answers its layout; throws. The logger is the reader's own, for warnings about the file.
    using HeaderParser = std::function<PCMLayout(const Url& url, const Logger& logger)>;

    ~PCMAudioFile() override;

    const Url& url() const override { return url_; }
    const AudioFileDescription& fileDescription() const override { return fileDescription_; }
    int64_t frameLength() const override { return frameLength_; }
    const FileHandle* openFile() const override { return &samples_.handle(); }
    /// Byte offset in the file of the first frame (0 for bare samples).
    uint64_t dataOffset() const { return dataOffset_; }
    Endian endian() const { return endian_; }

    uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer) override;
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) override;
    bool readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels) override;
    std::optional<std::vector<int32_t>> readFrame(int64_t position) override;
    void releaseReadAhead() noexcept override { samples_.releaseReadAhead(); }

    /// Equal when both are readers of the same form with equal url, description, frame length, data offset and
    /// byte order.
    bool operator==(const PCMAudioFile& other) const;
    bool isEqual(const AudioFile& other) const override;
    size_t hashValue() const override;

protected:
    /// `category` names the reader in the log; `logDescription` adds the description lines once it is open.
    PCMAudioFile(const char* category, const Url& url, Endian endian, const HeaderParser& parse, bool logDescription);

private:
    PCMAudioFile(Logger logger, const Url& url, Endian endian, PCMLayout&& layout, bool logDescription);
    static PCMLayout open(const Logger& logger, const Url& url, const HeaderParser& parse);

    Logger logger_;
    Url url_;
    AudioFileDescription fileDescription_;
    int64_t frameLength_;
    uint64_t dataOffset_;
    Endian endian_;
    PCMSampleReader samples_;
};

} // namespace PlivonKit
