#pragma once
// One libFLAC stream decoder over one file, handing out frames from a remembered position so that consecutive
// reads continue without seeking and each block is decoded once.
//
// Lifecycle: the constructor opens the file and reads its metadata up to the audio, or throws FLACError; the
// destructor finishes and deletes the libFLAC instance. Position state is (samplePosition, the frames of the
// current block not yet handed out). Any failure drops the pending frames and marks the position unknown, so the
// next read seeks again and no frame is ever handed out under the wrong position. Not copyable or movable: the
// libFLAC callbacks hold its address. One thread at a time.
//
// Decoding reads the file in read-ahead chunks (ReadAheadFile), a system read per chunk rather than per 8 KiB that
// libFLAC asks for; the metadata and a seek's search about the file read only what libFLAC asks for.

#include <FLAC/stream_decoder.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PlivonKit/AudioFiles/FLACError.h"
#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Platform/PcmBuffer.h"

namespace PlivonKit {

/// What the stream's STREAMINFO block declares.
struct FLACStreamInfo {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint64_t totalSamples = 0; ///< frames in the stream; 0 when the stream does not state it

    bool operator==(const FLACStreamInfo&) const = default;
};

class FLACDecoder {
public:
    /// Work done so far, for tests and benchmarks.
    struct Statistics {
        uint64_t seeks = 0;         ///< calls of the libFLAC seek
        uint64_t blocksDecoded = 0; ///< audio blocks delivered by libFLAC
        uint64_t bytesRead = 0;     ///< bytes libFLAC read from the file, metadata included

        bool operator==(const Statistics&) const = default;
    };

    /// Opens `path` (a local file-system path) once, as a regular file, and reads the metadata from that open file.
    /// Throws FLACError naming the file (initFailed when the file cannot be opened), or FileError notRegularFile.
    explicit FLACDecoder(const std::string& path);
    ~FLACDecoder() = default;
    FLACDecoder(const FLACDecoder&) = delete;
    FLACDecoder& operator=(const FLACDecoder&) = delete;

    const FLACStreamInfo& streamInfo() const { return streamInfo_; }
    /// The one open file libFLAC reads, by positioned reads only.
    const FileHandle& file() const { return file_->handle(); }
    /// The frame number of the next frame handed out; meaningful only while isPositioned().
    uint64_t samplePosition() const { return samplePosition_; }
    /// False after a failed seek or read: the next read must seek first.
    bool isPositioned() const { return positioned_; }
    /// The frames a stream really holds when it ends before the length its STREAMINFO states, once decoding has
    /// reached that end; absent until then, and for a stream that holds what it states.
    std::optional<uint64_t> earlyEnd() const { return earlyEnd_; }
    const Statistics& statistics() const { return statistics_; }
    /// Gives back the read-ahead window's memory until the next decoding step that needs it.
    void releaseReadAhead() noexcept { file_->releaseWindow(); }

    /// Moves to frame `frame` (below the stated length). Throws FLACError (seekFailed). A target inside damaged data
    /// (megabytes of noise or zeros where frames should be) fails after a bounded amount of reading: libFLAC looks
    /// for the target by moving about the file and reading the next frame from each place, and in such data each
    /// of those reads runs to the damage's end. A seek gives up once `longSeekReadsAllowed` of them have been long
    /// (`longRead`) and a further one is too; a seek over one stretch of damage to a target past it needs one.
    void seek(uint64_t frame);
    static constexpr int longSeekReadsAllowed = 2;
    /// Bytes that one read from one place (a decoding step, or a try of a seek) may take before it counts as long:
    /// 1 MiB, or sixteen of the stream's largest frames when that is more, so that no read of sound data ever does.
    /// A decoding step that reads that much fails as if libFLAC had lost its place.
    uint64_t longRead() const;

    /// Decodes up to `frameCount` frames as floats (the integer divided by 2^(bits - 1)) into the buffer, which
    /// must have the stream's channels and room for them; sets its frame length and answers it. Fewer frames only
    /// at the end of the stream: its stated length, or where it ends before that (then earlyEnd() tells). A buffer
    /// with fewer channels than the stream is left alone and answers 0. Throws FLACError.
    uint32_t decodeIntoBuffer(uint32_t frameCount, PcmBuffer& buffer);

    /// `channels` lists of `frameCount` integer samples; past the end of the stream the lists are zero-filled, and
    /// `decoded`, when given, tells how many were decoded.
    /// Throws FLACError.
    std::vector<std::vector<int32_t>> decodeSamples(int64_t frameCount, uint64_t* decoded = nullptr);
    /// The same into the caller's arrays: `channels` holds at least the stream's channels, each with room for
    /// `frameCount` samples. Answers how many frames were decoded (the rest is zero-filled). Allocates nothing.
    /// Throws FLACError.
    uint64_t decodeSamplesInto(uint64_t frameCount, std::span<int32_t* const> channels);

private:
    struct DecoderDeleter {
        void operator()(FLAC__StreamDecoder* decoder) const noexcept;
    };

    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* clientData) noexcept;
    static void metadataCallback(const FLAC__StreamDecoder* decoder, const FLAC__StreamMetadata* metadata,
                                 void* clientData) noexcept;
    static void errorCallback(const FLAC__StreamDecoder* decoder, FLAC__StreamDecoderErrorStatus status,
                              void* clientData) noexcept;
    // libFLAC reads the file it was given as a stream through these, from the one open file.
    static FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder* decoder, FLAC__byte buffer[],
                                                      size_t* bytes, void* clientData) noexcept;
    static FLAC__StreamDecoderSeekStatus seekCallback(const FLAC__StreamDecoder* decoder, FLAC__uint64 offset,
                                                      void* clientData) noexcept;
    static FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder* decoder, FLAC__uint64* offset,
                                                      void* clientData) noexcept;
    static FLAC__StreamDecoderLengthStatus lengthCallback(const FLAC__StreamDecoder* decoder, FLAC__uint64* length,
                                                          void* clientData) noexcept;
    static FLAC__bool eofCallback(const FLAC__StreamDecoder* decoder, void* clientData) noexcept;

    FLAC__StreamDecoderWriteStatus write(const FLAC__Frame& frame, const FLAC__int32* const buffer[]);
    /// Whether libFLAC may read more: not after an error or a long read in a decoding step, nor in a seek past its
    /// long tries' bound.
    bool shouldReadOn();

    /// Frames left before the end of the stream: its stated length, or its early end once found (all of them when
    /// the stream states no length).
    uint64_t framesLeft() const;
    /// Hands out `wanted` frames through `take(sourceOffset, destinationOffset, count)`, decoding blocks as
    /// needed; answers the frames handed out. With `direct` arrays (integer runs), newly decoded frames are written
    /// there, at the destination offset, without passing through take. Throws FLACError, leaving the decoder
    /// unpositioned.
    template <typename Take>
    uint64_t decodeLoop(uint64_t wanted, Take&& take, std::span<int32_t* const> direct = {});
    /// Drops pending frames and forgets the position.
    void invalidate();
    /// Reports `error` after putting an aborted decoder back into a state from which it can seek.
    [[noreturn]] void failStep(FLACError error);

    // Declared before the decoder, so that the decoder (which may still read while it finishes) goes first.
    std::optional<ReadAheadFile> file_;
    uint64_t fileOffset_ = 0; // where libFLAC reads next
    uint64_t fileSize_ = 0;   // as opened
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder_;
    FLACStreamInfo streamInfo_;
    bool streamInfoReceived_ = false;
    uint32_t fixedBlockSize_ = 0; // STREAMINFO's block size when minimum and maximum agree
    uint64_t largestFrameBytes_ = 0; // STREAMINFO's largest frame, or the most a block of its size can take
    bool decodingStep_ = false; // inside the libFLAC call of one decoding step
    bool seeking_ = false;      // inside the libFLAC seek
    uint64_t readStart_ = 0;    // where the current decoding step, or the current try of a seek, began reading
    bool longReadCounted_ = false; // the current try of a seek has been counted as long
    int longSeekReads_ = 0;     // tries of the current seek that were long
    uint64_t samplePosition_ = 0;
    bool positioned_ = true;
    std::optional<uint64_t> earlyEnd_;
    std::vector<std::vector<int32_t>> decodedRawSamples_; // the last block, one list per channel
    uint32_t decodedFrameCount_ = 0;                       // its frames not yet handed out: the last ones of each list
    uint64_t decodedFrameOrigin_ = 0;                      // frame number of the block's first frame
    std::optional<FLAC__StreamDecoderErrorStatus> lastError_; // reported during the current step
    // Set around one decoding step of an integer run (never during seeks): where its first frames go.
    std::span<int32_t* const> directTarget_;
    uint64_t directOffset_ = 0;      // frames of the run already in the arrays
    uint64_t directRoom_ = 0;        // frames the run still takes
    uint32_t directDelivered_ = 0;   // frames of the step's block written there
    Statistics statistics_;
};

} // namespace PlivonKit
