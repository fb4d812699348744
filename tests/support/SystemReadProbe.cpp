#include "tests/support/SystemReadProbe.h"

#include <unistd.h>

#include <cerrno>

#include <filesystem>

namespace PlivonTest {

namespace {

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
    hold_.emplace(name, from);
    released_ = false;
}

void SystemReadProbe::waitUntilHeld()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
}

bool SystemReadProbe::isHolding() const
{
    std::lock_guard lock(mutex_);
    return holding_;
}

void SystemReadProbe::release()
{
    std::lock_guard lock(mutex_);
    hold_.reset();
    released_ = true;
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
        if (hold_ && hold_->first == name && offset + static_cast<off_t>(count) > hold_->second) {
            hold_.reset();
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            holding_ = false;
        }
        if (badSector_ && badSector_->first == name && offset + static_cast<off_t>(count) > badSector_->second) {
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
