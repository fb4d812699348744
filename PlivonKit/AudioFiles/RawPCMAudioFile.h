#pragma once
// The reader of headerless integer PCM: the whole file is sample data in a format the caller states. Nothing in
// the player opens such files; the reader exists for tools and tests that hold bare PCM.
//
// Lifecycle: the constructor opens the file and measures it (whole frames only), or throws (AudioFileError
// invalidFile for a format the readers cannot deliver, FileError for the file). Destroying it writes the
// releasing line and closes the file.

#include <cstdint>
#include <functional>

#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/AudioFiles/Endian.h"
#include "PlivonKit/AudioFiles/PCMSampleReader.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

class RawPCMAudioFile final : public AudioFile {
public:
    /// `format`'s file type is taken as `raw` whatever it says.
    RawPCMAudioFile(const Url& url, const AudioFileDescription& format, Endian endian);
    ~RawPCMAudioFile() override;

    const Url& url() const override { return url_; }
    const AudioFileDescription& fileDescription() const override { return fileDescription_; }
    int64_t frameLength() const override { return frameLength_; }
    Endian endian() const { return endian_; }

    uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer) override;
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) override;
    bool readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels) override;
    std::optional<std::vector<int32_t>> readFrame(int64_t position) override;

    /// Equal when url, description, frame length and byte order are.
    bool operator==(const RawPCMAudioFile& other) const;
    bool isEqual(const AudioFile& other) const override;
    size_t hashValue() const override;

private:
    RawPCMAudioFile(const Url& url, AudioFileDescription description, Endian endian, FileHandle&& handle);

    Logger logger_;
    Url url_;
    AudioFileDescription fileDescription_;
    int64_t frameLength_;
    Endian endian_;
    PCMSampleReader samples_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::RawPCMAudioFile> {
    size_t operator()(const PlivonKit::RawPCMAudioFile& file) const noexcept { return file.hashValue(); }
};
