/*
 * Opens files for reading and reads them through one process-wide system call. Opening rejects
 * anything but a regular file and maps the errno of a failed open to a FileError kind. Every read
 * goes through systemRead, which uses the installed SystemReads hook when one is set and pread
 * otherwise. Reads pass explicit offsets and loop over partial results until the span is full, the
 * file ends or a failure occurs.
 */
#include "PlivonKit/Platform/FileHandle.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace PlivonKit {

namespace {

// Null means pread. The acquire load pairs with the exchange in setSystemReads, so a reading
// thread sees a fully set-up hook.
std::atomic<FileHandle::SystemReads*> systemReads{nullptr};

ssize_t systemRead(int fd, void* buffer, size_t count, off_t offset)
{
    FileHandle::SystemReads* reads = systemReads.load(std::memory_order_acquire);
    return reads != nullptr ? reads->pread(fd, buffer, count, offset) : ::pread(fd, buffer, count, offset);
}

} // namespace

FileHandle::SystemReads* FileHandle::setSystemReads(SystemReads* reads)
{
    return systemReads.exchange(reads, std::memory_order_acq_rel);
}

FileHandle FileHandle::openForReading(const std::string& path)
{
    // O_NONBLOCK keeps open() from waiting on a FIFO; it has no effect on the regular files we keep.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int error = errno;
        // ENOTDIR, where a path component is not a folder, also counts as no such file.
        auto kind = error == ENOENT || error == ENOTDIR ? FileError::Kind::noSuchFile
                    : error == EACCES || error == EPERM ? FileError::Kind::noPermission
                                                        : FileError::Kind::openFailed;
        throw FileError(kind, path, error);
    }
    // Wrapping the descriptor before the checks lets the destructor close it when fstat or the
    // regular-file check throws.
    FileHandle handle(fd, path);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw FileError(FileError::Kind::openFailed, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileError(FileError::Kind::notRegularFile, path);
    }
    // Clears O_NONBLOCK again so later reads behave normally; a failing fcntl leaves the flag set
    // and is not reported.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return handle;
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    // -1 marks the moved-from handle closed, so its destructor closes nothing.
    other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // A self-move must not close the descriptor it would then keep.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

FileHandle::~FileHandle()
{
    close();
}

void FileHandle::close() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

uint64_t FileHandle::size() const
{
    struct stat status {};
    // A negative st_size also counts as a failure; a closed handle reports EBADF.
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || status.st_size < 0) {
        throw FileError(FileError::Kind::statFailed, path_, fd_ < 0 ? EBADF : errno);
    }
    return static_cast<uint64_t>(status.st_size);
}

size_t FileHandle::read(uint64_t offset, std::span<uint8_t> destination) const
{
    return read(offset, destination, false);
}

size_t FileHandle::readUntilFailure(uint64_t offset, std::span<uint8_t> destination) const
{
    return read(offset, destination, true);
}

size_t FileHandle::read(uint64_t offset, std::span<uint8_t> destination, bool keepWhatCame) const
{
    // A starting offset beyond off_t's range cannot be passed to pread at all.
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        throw FileError(FileError::Kind::seekFailed, path_, EINVAL);
    }
    if (fd_ < 0) {
        throw FileError(FileError::Kind::readFailed, path_, EBADF);
    }
    size_t done = 0;
    while (done < destination.size()) {
        uint64_t position = offset + done;
        // The offset plus the bytes done can pass off_t's maximum mid-read; the bytes read so far
        // are returned.
        if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
            break; // nothing can lie beyond the largest offset
        }
        ssize_t count = systemRead(fd_, destination.data() + done, destination.size() - done,
                                   static_cast<off_t>(position));
        if (count < 0) {
            // A signal interrupted the call; it is retried at the same position.
            if (errno == EINTR) {
                continue;
            }
            // In readUntilFailure mode the bytes already read are returned, and the next read from
            // there meets the error.
            if (keepWhatCame && done > 0) {
                break;
            }
            throw FileError(errno == EINVAL ? FileError::Kind::seekFailed : FileError::Kind::readFailed, path_, errno);
        }
        // Zero bytes means end of file, so the count returned is below destination.size().
        if (count == 0) {
            break;
        }
        done += static_cast<size_t>(count);
    }
    return done;
}

std::vector<uint8_t> FileHandle::read(uint64_t offset, size_t count) const
{
    std::vector<uint8_t> bytes(count);
    // Shrinks the vector to the bytes actually read: asking for 100 bytes at 50 bytes before the
    // end gives 50.
    bytes.resize(read(offset, std::span<uint8_t>(bytes)));
    return bytes;
}

} // namespace PlivonKit
