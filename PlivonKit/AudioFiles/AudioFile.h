#pragma once
// The interface of every audio file reader (WAVE, AIFF, FLAC, raw PCM). A reader is complete when its constructor
// returns: url, description and frame length never change afterwards, and the file stays open until the reader is
// destroyed. Readers are shared as std::shared_ptr<AudioFile> and released with the last holder.
//
// Positions are sample frames from the file's first frame. Every read positions the reader's one open file anew,
// so calls on one reader must never overlap; use one reader per thread or queue.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PlivonKit/AudioFiles/AudioFileDescription.h"
#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {

class FileHandle;

class AudioFile {
public:
    virtual ~AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    /// The file (a reference into the reader).
    virtual const Url& url() const = 0;
    /// The format as the header states it (a reference into the reader).
    virtual const AudioFileDescription& fileDescription() const = 0;
    /// Frames of sample data; never negative.
    virtual int64_t frameLength() const = 0;
    /// Where the sample data was found to end before frameLength() (a file cut short whose header states more than
    /// it holds), once a read has reached that end; absent until then, and for readers that measure their data
    /// when they open.
    virtual std::optional<int64_t> earlyEnd() const { return std::nullopt; }

    /// Deinterleaved float32 at the file's sample rate and channel count, in which readIntoBuffer delivers.
    AudioFormat processingFormat() const;

    /// The file the reader has open (a reference into the reader), for reading what else it holds, such as its
    /// tags, without opening it again. Only positioned reads are made on it, so whoever reads it by its file
    /// position moves nothing of the reader's. Null for a reader without one (test doubles).
    virtual const FileHandle* openFile() const { return nullptr; }

    /// The integer samples of one frame, one per channel: stored values sign-extended to 32 bits, never rescaled.
    /// Absent when the frame cannot be read; the error is dropped.
    virtual std::optional<std::vector<int32_t>> readFrame(int64_t position) = 0;

    /// One list per channel of `count` integer samples of consecutive frames from `position`. Absent when the
    /// reader cannot deliver the whole run; the error is dropped. Allocates the lists: hot paths use readFramesInto.
    virtual std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) = 0;

    /// The samples readFrames would answer, written into arrays the caller owns and reuses: `channels` holds one
    /// array per channel of the file (more are left alone), each with room for `count` samples. False, with the
    /// arrays' contents unspecified, wherever readFrames would answer absent (also for too few arrays). The readers
    /// of this library allocate nothing here once they have read a run of this length; the default, for readers
    /// that only implement readFrames, copies its lists.
    virtual bool readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels);

    /// Reads up to `frameCount` frames from `position` into `buffer` as floats in -1...1 (the integer value divided
    /// by 2^(bit depth - 1)), sets the buffer's frame length to the count read and answers it. Fewer frames only
    /// at the end of the file; 0, with the buffer untouched, at or past the end or when the buffer has fewer
    /// channels than the file. Failures of the file are thrown.
    virtual uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer) = 0;

    /// Gives back the memory the reader keeps for reading the file ahead, for a while it will not be read on; the
    /// next read takes it again. Readers that keep none do nothing.
    virtual void releaseReadAhead() noexcept {}

    /// Value equality: readers of the same type with equal identifying fields (never the open file).
    virtual bool isEqual(const AudioFile& other) const = 0;
    virtual size_t hashValue() const = 0;

protected:
    AudioFile() = default;
};

} // namespace PlivonKit
