/*
 * Gives a test a small tmpfs mounted at a folder. fill() packs the folder with a filler file until
 * writes fail for lack of space, optionally leaving some bytes free, and free() gives the space
 * back by removing that file. Without root, or when mounting fails, the constructor records why in
 * whyNot_ and mounts nothing, and the destructor unmounts only what was mounted.
 */
#include "tests/support/FullFilesystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace PlivonTest {

FullFilesystem::FullFilesystem(std::filesystem::path folder, std::size_t bytes)
    : folder_(std::move(folder)), filler_(folder_ / ".filler")
{
    if (::geteuid() != 0) {
        whyNot_ = "mounting a full file system needs root";
        return;
    }
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("plivon-full", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        whyNot_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

FullFilesystem::~FullFilesystem()
{
    if (mounted_) {
        // Detached, so that a file the code under test still holds open cannot keep it.
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

void FullFilesystem::fill(std::size_t room)
{
    const int descriptor = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw std::runtime_error("cannot make " + filler_.string() + ": " + std::strerror(errno));
    }
    // Smaller and smaller blocks down to one byte: whatever room is left, it is taken.
    const std::vector<char> block(64 * 1024, 'f');
    // Sizes go 65536, 32768 and so on down to 1, each written until a write fails, so even the
    // last few bytes are taken.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(descriptor, block.data(), size) > 0) {
        }
    }
    const int error = errno;
    // Only ENOSPC shows that the space ran out; any other failure throws.
    if (error != ENOSPC) {
        ::close(descriptor);
        throw std::runtime_error("filling " + folder_.string() + " stopped early: " + std::strerror(error));
    }
    const off_t size = ::lseek(descriptor, 0, SEEK_END);
    // Shortening the filler by room bytes hands that space back, while room 0 leaves the file
    // system full.
    const bool freed = room == 0 || (size >= static_cast<off_t>(room) && ::ftruncate(descriptor, size - room) == 0);
    ::close(descriptor);
    if (!freed) {
        throw std::runtime_error("cannot give back room on " + folder_.string());
    }
}

void FullFilesystem::free()
{
    std::filesystem::remove(filler_);
}

} // namespace PlivonTest
