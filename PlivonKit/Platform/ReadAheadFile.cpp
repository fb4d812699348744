#include "PlivonKit/Platform/ReadAheadFile.h"

#include <algorithm>
#include <cstring>

namespace PlivonKit {

ReadAheadFile::ReadAheadFile(FileHandle handle, uint64_t end) : handle_(std::move(handle)), end_(end) {}

size_t ReadAheadFile::read(uint64_t offset, std::span<uint8_t> destination, bool readAhead)
{
    size_t done = takeFromWindow(offset, destination);
    if (done == destination.size()) {
        return done;
    }
    const uint64_t at = offset + done;
    const std::span<uint8_t> rest = destination.subspan(done);
    // A large read gains nothing from the window, and one past `end` would read ahead what no one asks for.
    if (!readAhead || rest.size() >= chunkSize || at >= end_ || rest.size() > end_ - at) {
        return done + handle_.read(at, rest);
    }
    if (!fill(at)) {
        // The piece could not be read; the bytes asked for, read alone, may well be.
        return done + handle_.read(at, rest);
    }
    return done + takeFromWindow(at, rest);
}

size_t ReadAheadFile::takeFromWindow(uint64_t offset, std::span<uint8_t> destination) const
{
    if (windowLength_ == 0 || offset < windowStart_ || offset - windowStart_ >= windowLength_) {
        return 0;
    }
    const size_t from = static_cast<size_t>(offset - windowStart_);
    const size_t count = std::min(destination.size(), windowLength_ - from);
    std::memcpy(destination.data(), window_.get() + from, count);
    return count;
}

bool ReadAheadFile::fill(uint64_t offset)
{
    windowLength_ = 0;
    if (!window_) {
        window_ = std::make_unique_for_overwrite<uint8_t[]>(chunkSize);
    }
    const auto want = static_cast<size_t>(std::min<uint64_t>(chunkSize, end_ - offset));
    try {
        // Bytes that cannot be read end the piece: those before them serve the reads that ask for them.
        windowLength_ = handle_.readUntilFailure(offset, std::span<uint8_t>(window_.get(), want));
        windowStart_ = offset;
        return true;
    } catch (const FileError&) {
        return false;
    }
}

void ReadAheadFile::releaseWindow() noexcept
{
    window_.reset();
    windowLength_ = 0;
}

void ReadAheadFile::close() noexcept
{
    handle_.close();
    releaseWindow();
}

} // namespace PlivonKit
