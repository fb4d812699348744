#pragma once
// The reader of FLAC files, over libFLAC's stream decoder.
//
// Lifecycle: the constructor opens the file and reads its metadata, or throws (FLACError; FileError for a file
// that is not a regular file). The decoder remembers where the next frame comes from: a read at that position
// continues without seeking, any other read seeks first, and a read after a failure always seeks. Destroying the
// reader writes the releasing line, then finishes the decoder.

#include <cstdint>
#include <functional>
#include <memory>

#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/AudioFiles/FLACDecoder.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

class FLACAudioFile final : public AudioFile {
public:
    /// Opens the file; logs its description when `logDescription` is true.
    FLACAudioFile(const Url& url, bool logDescription);
    ~FLACAudioFile() override;

    const Url& url() const override { return url_; }
    /// File type flac, STREAMINFO's bits per sample, channels and sample rate.
    const AudioFileDescription& fileDescription() const override { return fileDescription_; }
    /// STREAMINFO's total samples; 0 when the stream does not state them.
    int64_t frameLength() const override { return frameLength_; }
    /// The decoder's: where the stream ended before its stated length, once a read has reached it.
    std::optional<int64_t> earlyEnd() const override;
    const FileHandle* openFile() const override { return &flacDecoder_->file(); }

    /// At or past the end: 0, buffer untouched. A stream that ends before its stated length (a file cut short) ends
    /// there: the read that reaches that end comes back short, and reads from there on answer 0, as at the stated
    /// end; the first such read logs how many frames the file holds. A read that must seek into the frames it lacks
    /// before its end was found throws FLACError.
    uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer) override;
    /// Lists of `count` samples, zero-filled past the stated length; absent at or past the end, for a count
    /// below 1, and on any failure: frames missing before the stated length (a stream that ends early) are never
    /// zero-filled.
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) override;
    /// readFrames into the caller's arrays (zero-filled past the stated length as well); allocates nothing.
    bool readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels) override;
    /// Exact integers at every bit depth; absent at or past the end and on any failure.
    std::optional<std::vector<int32_t>> readFrame(int64_t position) override;
    void releaseReadAhead() noexcept override { flacDecoder_->releaseReadAhead(); }

    /// Seeks and blocks decoded so far.
    const FLACDecoder::Statistics& decoderStatistics() const { return flacDecoder_->statistics(); }

    /// Equal when url, description and frame length are.
    bool operator==(const FLACAudioFile& other) const;
    bool isEqual(const AudioFile& other) const override;
    size_t hashValue() const override;

private:
    /// Seeks unless the decoder is already at `position`. Throws FLACError.
    void moveTo(int64_t position);
    /// At or past the stated length, or the early end once found.
    bool isPastEnd(int64_t position) const;
    /// Logs once that the stream ends before its stated length, once a read has found that end.
    void noteEarlyEnd();

    Logger logger_;
    Url url_;
    std::unique_ptr<FLACDecoder> flacDecoder_;
    AudioFileDescription fileDescription_;
    int64_t frameLength_;
    bool earlyEndLogged_ = false;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::FLACAudioFile> {
    size_t operator()(const PlivonKit::FLACAudioFile& file) const noexcept { return file.hashValue(); }
};
