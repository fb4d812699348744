/*
 * Stands in for FileHandle's system reads while the object lives. Each pread is logged by file
 * name and size, and a pread can be held until release() or failed past an offset. Every read then
 * goes on to the hook that was there before, or to ::pread. mutex_ guards all shared state, and
 * changed_ wakes both the reads that are held and the test threads that wait on them.
 */
#include "tests/support/SystemReadProbe.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <filesystem>

namespace PlivonTest {

namespace {

// Resolves the descriptor through /proc/self/fd; holds and failures match only this last path
// component, and the name is empty when the link cannot be read.
std::string nameOf(int fd)
{
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? std::string() : target.filename().string();
}

} // namespace

SystemReadProbe::SystemReadProbe() : previous_(PlivonKit::FileHandle::setSystemReads(this)) {}

SystemReadProbe::~SystemReadProbe()
{
    // Unhooks first so that no new read comes in, then wakes the held reads, then waits for reads
    // in flight, so that none touches a destroyed probe.
    PlivonKit::FileHandle::setSystemReads(previous_);
    release();
    waitUntilNoReadInProgress();
}

void SystemReadProbe::waitUntilNoReadInProgress()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inProgress_ == 0; });
}

std::vector<size_t> SystemReadProbe::readsOf(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<size_t> sizes;
    for (const auto& [file, size] : reads_) {
        if (file == name) {
            sizes.push_back(size);
        }
    }
    return sizes;
}

void SystemReadProbe::clear()
{
    std::lock_guard lock(mutex_);
    reads_.clear();
}

void SystemReadProbe::holdNextRead(const std::string& name, off_t from)
{
    std::lock_guard lock(mutex_);
    holds_.emplace_back(name, from);
}

void SystemReadProbe::waitUntilHeld(size_t count)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ >= count; });
}

bool SystemReadProbe::isHolding() const
{
    std::lock_guard lock(mutex_);
    return held_ > 0;
}

void SystemReadProbe::release()
{
    std::lock_guard lock(mutex_);
    holds_.clear();
    ++releases_;
    changed_.notify_all();
}

void SystemReadProbe::failFrom(const std::string& name, off_t offset)
{
    std::lock_guard lock(mutex_);
    badSector_.emplace(name, offset);
}

ssize_t SystemReadProbe::pread(int fd, void* buffer, size_t count, off_t offset)
{
    const std::string name = nameOf(fd);
    {
        std::lock_guard lock(mutex_);
        ++inProgress_;
    }
    // Lowers inProgress_ on every way out, the EIO return included, so that
    // waitUntilNoReadInProgress wakes.
    struct Leaving {
        SystemReadProbe& probe;
        ~Leaving()
        {
            std::lock_guard lock(probe.mutex_);
            --probe.inProgress_;
            probe.changed_.notify_all();
        }
    } leaving{*this};
    {
        std::unique_lock lock(mutex_);
        reads_.emplace_back(name, count);
        const auto hold = std::find_if(holds_.begin(), holds_.end(), [&](const auto& wanted) {
            // A read is held when it reaches the offset; from 6000, a read at 4096 of 4096 bytes
            // ends at 8192 and is held. The entry is erased, so it holds one read.
            return wanted.first == name && offset + static_cast<off_t>(count) > wanted.second;
        });
        if (hold != holds_.end()) {
            holds_.erase(hold);
            ++held_;
            changed_.notify_all();
            // The count of releases works as a generation: only a release() after this point lets
            // the read go, and spurious wakeups go back to waiting.
            const uint64_t before = releases_;
            changed_.wait(lock, [&] { return releases_ != before; });
            --held_;
        }
        if (badSector_ && badSector_->first == name && offset + static_cast<off_t>(count) > badSector_->second) {
            // With the failure at 10000, a read at 10000 or beyond fails with EIO, while one at
            // 8192 of 4096 bytes is cut to 1808, so the caller sees a short read first.
            if (offset >= badSector_->second) {
                errno = EIO;
                return -1;
            }
            count = static_cast<size_t>(badSector_->second - offset);
        }
    }
    return previous_ != nullptr ? previous_->pread(fd, buffer, count, offset) : ::pread(fd, buffer, count, offset);
}

} // namespace PlivonTest
