#pragma once
// Reads the samples of uncompressed integer PCM (16, 24 or 32 bits, any byte order) from a file the reader owns:
// the shared body of the WAVE, AIFF and raw readers. Frames follow one another from `dataOffset` with no gaps;
// a frame holds one sample per channel. Reads never go beyond `frameLength` frames, so bytes after the sample data
// (other chunks) are never delivered as audio.
//
// Each read takes the whole run at once and decodes it in bulk: runs of a read-ahead chunk or more straight from the
// file, shorter ones (the player's buffers) through a window that one system read of a chunk fills, so that reading
// on through the file costs a system read per chunk rather than one per buffer (ReadAheadFile). The window reads
// no further than the last frame. Calls on one reader must not overlap (the window and the decode scratch buffer
// are shared).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PlivonKit/AudioFiles/Endian.h"
#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Platform/PcmBuffer.h"

namespace PlivonKit {

class PCMSampleReader {
public:
    /// Whether the readers can deliver this format: 16, 24 or 32 bits, at least one channel, and a sample rate a
    /// playback format can carry (finite, 1 Hz to 2^31 Hz). 8-bit data is refused rather than played as silence.
    static bool acceptsFormat(int64_t bitDepth, int64_t channelCount, double sampleRate);
    /// Why acceptsFormat refuses this format, as a sentence for the person who chose the file; absent when it
    /// accepts it.
    static std::optional<std::string> refusalReason(int64_t bitDepth, int64_t channelCount, double sampleRate);

    /// `bitDepth` and `channelCount` must pass acceptsFormat; `frameLength` frames must lie in the file.
    PCMSampleReader(FileHandle handle, uint64_t dataOffset, uint32_t channelCount, uint32_t bitDepth, Endian endian,
                    int64_t frameLength);

    uint32_t bytesPerFrame() const { return bytesPerSample_ * channelCount_; }
    const FileHandle& handle() const { return file_.handle(); }

    /// One integer per channel, or absent (position outside the frames, or the file fails).
    std::optional<std::vector<int32_t>> readFrame(int64_t position);
    /// `channelCount` lists of `count` integers, or absent when the run does not lie wholly inside the frames or
    /// the file fails; a count below 1 is absent too.
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count);
    /// The same run into the caller's arrays, one per channel with room for `count` samples (see
    /// AudioFile::readFramesInto); false where readFrames answers absent. Reads through the reader's scratch
    /// buffer, so nothing is allocated once a run this long has been read.
    bool readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels);
    /// Up to `frameCount` frames as floats into `buffer` (see AudioFile::readIntoBuffer). A short read inside the
    /// frames (the file shrank while open) throws FileError rather than answer fewer frames as if the file ended.
    uint32_t readPCMIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer);

    /// Gives back the read-ahead window's memory until the next read that needs it.
    void releaseReadAhead() noexcept { file_.releaseWindow(); }
    void close() noexcept { file_.close(); }

private:
    /// The bytes of frames [position, position + count), which must lie inside the frames; absent if the file
    /// gives fewer. Throws FileError.
    bool readBytes(int64_t position, int64_t count, std::vector<uint8_t>& bytes);

    ReadAheadFile file_;
    uint64_t dataOffset_;
    uint32_t channelCount_;
    uint32_t bitDepth_;
    uint32_t bytesPerSample_;
    Endian endian_;
    int64_t frameLength_;
    std::vector<uint8_t> scratch_; // raw bytes of the last run read, kept to spare an allocation per read
};

} // namespace PlivonKit
