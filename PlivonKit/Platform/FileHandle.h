#pragma once
// A file open for reading, owned: move-only, closed when it goes away. Opens regular files only, so that a
// folder, a pipe or a device named like an audio file can neither block the caller nor be read as audio.
// Reads are positioned (pread): the handle keeps no file position of its own. Failures throw FileError.
//
// Every read goes to the system through one call, pread by default; a test or a benchmark may put its own in place
// (`setSystemReads`) to count the reads, hold them or slow them down, as a slow or stalled disk would.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PlivonKit/Platform/FileError.h"

namespace PlivonKit {

class FileHandle {
public:
    /// The system read of every handle of the process.
    class SystemReads {
    public:
        virtual ~SystemReads() = default;
        /// As pread(2), errno included; called on whichever thread reads.
        virtual ssize_t pread(int fd, void* buffer, size_t count, off_t offset) = 0;
    };
    /// Puts `reads` in place of pread for every handle (null: pread again) and answers the one it replaces. For
    /// tests and benchmarks: the caller keeps `reads` alive until it is replaced and no read through it is running.
    static SystemReads* setSystemReads(SystemReads* reads);

    /// Opens `path` for reading. Throws FileError (notRegularFile for anything but a regular file).
    static FileHandle openForReading(const std::string& path);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    const std::string& path() const { return path_; }
    int fileDescriptor() const { return fd_; }

    /// The file's current size in bytes. Throws FileError (statFailed).
    uint64_t size() const;

    /// Reads up to `destination.size()` bytes at `offset`, fewer only at the end of the file; answers the count.
    /// Throws FileError (seekFailed for an offset the file cannot address, readFailed).
    size_t read(uint64_t offset, std::span<uint8_t> destination) const;
    /// As read, except that a failure after the first bytes ends the read there: answers the bytes read before it
    /// (the next read from there meets the failure). A failure before any byte throws.
    size_t readUntilFailure(uint64_t offset, std::span<uint8_t> destination) const;
    /// Reads up to `count` bytes at `offset` into a new vector as long as what was read.
    std::vector<uint8_t> read(uint64_t offset, size_t count) const;

    /// Closes now; later reads fail. Errors of close are ignored: nothing was written.
    void close() noexcept;

private:
    FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    size_t read(uint64_t offset, std::span<uint8_t> destination, bool keepWhatCame) const;

    int fd_ = -1;
    std::string path_;
};

} // namespace PlivonKit
