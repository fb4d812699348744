/*
 * Makes a folder unwritable for as long as the object lives and undoes that in the destructor. A
 * user other than root loses the folder's write bits and the result is checked with access(). Root
 * gets a bind mount of the folder on itself, remounted read-only. mounted_ and oldPermissions_
 * tell the destructor which of the two to undo.
 */
#include "tests/support/ReadOnlyFolder.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace PlivonTest {

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder))
{
    if (::geteuid() != 0) {
        std::error_code error;
        // Kept so that the destructor can put the mode back exactly.
        oldPermissions_ = std::filesystem::status(folder_, error).permissions();
        const auto writes = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                            std::filesystem::perms::others_write;
        std::filesystem::permissions(folder_, writes, std::filesystem::perm_options::remove, error);
        if (error) {
            whyNot_ = "its permissions cannot be changed: " + error.message();
            return;
        }
        // The result rests on what access() answers, not on the mode bits, because a user whom
        // permissions do not stop still passes this check.
        readOnly_ = ::access(folder_.c_str(), W_OK) != 0;
        if (!readOnly_) {
            whyNot_ = "this user writes in folders without write permission";
        }
        return;
    }
    // Mounting the folder on itself gives it a mount of its own, whose flags can change without
    // touching the file system around it.
    if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        whyNot_ = std::string("the folder cannot be bind-mounted: ") + std::strerror(errno);
        return;
    }
    // Set before the remount, so that the destructor unmounts even when the remount fails.
    mounted_ = true;
    // A bind mount takes the read-only flag only when remounted.
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        whyNot_ = std::string("the folder cannot be remounted read-only: ") + std::strerror(errno);
        return;
    }
    readOnly_ = true;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (mounted_) {
        // Detached, so that a file the code under test still holds open cannot keep it.
        ::umount2(folder_.c_str(), MNT_DETACH);
    } else if (oldPermissions_ != std::filesystem::perms{}) {
        std::error_code ignored;
        std::filesystem::permissions(folder_, oldPermissions_, ignored);
    }
}

} // namespace PlivonTest
