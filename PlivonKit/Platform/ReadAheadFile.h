#pragma once
// A file read front to back in large pieces. Readers that take a few kilobytes at a time (a buffer of 40 ms of CD
// audio, a FLAC decoder's 8 KiB) would make a system read for each, and on a path where each read waits (a network
// share, a disk that seeks) the wait, not the bytes, would bound how fast audio comes in. Here a read that the
// window of the last piece does not hold reads `chunkSize` bytes at once from where it begins, and the reads that
// follow it are served from memory.
//
// What a read answers is what FileHandle::read answers for the same bytes: the bytes read ahead belong to no caller
// until asked for. Bytes that cannot be read (a bad sector a little further on) end a piece and fail no read before
// them; a read that reaches them asks for its bytes alone, so that the error, if any, is theirs. Reads of a chunk or
// more, and reads without read-ahead, go straight to the file and leave the window as it is.
//
// Lifecycle: made over an open handle, which it owns; the window's memory is taken at the first read that needs it
// and kept, so that reading on allocates nothing, until releaseWindow() or the object goes. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "PlivonKit/Platform/FileHandle.h"

namespace PlivonKit {

class ReadAheadFile {
public:
    /// How much one system read asks for when the window must be filled again.
    static constexpr size_t chunkSize = 256 * 1024;

    /// Reads `handle` ahead no further than byte `end` (the end of what the caller will ask for, such as the end
    /// of a file's sample data); reads beyond it go to the file as they are.
    explicit ReadAheadFile(FileHandle handle, uint64_t end = UINT64_MAX);

    const FileHandle& handle() const { return handle_; }

    /// As FileHandle::read: up to `destination.size()` bytes at `offset`, fewer only at the end of the file.
    /// Without `readAhead` (a search that jumps about the file), bytes the window lacks are read alone. Throws
    /// FileError as FileHandle::read does for the bytes asked for.
    size_t read(uint64_t offset, std::span<uint8_t> destination, bool readAhead = true);

    /// Gives the window's memory back (while the file is not being read on); the next read that needs it takes it
    /// again.
    void releaseWindow() noexcept;
    /// Closes the file and drops the window; later reads fail.
    void close() noexcept;

private:
    /// Copies what the window holds of [offset, offset + destination.size()) from its start; answers the count.
    size_t takeFromWindow(uint64_t offset, std::span<uint8_t> destination) const;
    /// Fills the window from `offset`; answers whether the read succeeded (false leaves it empty).
    bool fill(uint64_t offset);

    FileHandle handle_;
    uint64_t end_;
    std::unique_ptr<uint8_t[]> window_;
    uint64_t windowStart_ = 0;
    size_t windowLength_ = 0;
};

} // namespace PlivonKit
