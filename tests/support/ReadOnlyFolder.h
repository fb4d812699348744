#pragma once
// A folder this process cannot write in while the object lives, for tests of what a write does there: its mode
// bits lose every write permission, or, for root (whom mode bits do not stop; CI runs as root), the folder is
// bind-mounted on itself read-only, so that the kernel answers "Read-only file system". Mounting needs a kernel
// that lets this process mount; without it the object says why, and the test skips.
//
// Lifecycle: put in the folder what the test needs, construct, check readOnly(), try the write under test. The
// destructor makes the folder writable again.

#include <filesystem>
#include <string>

namespace PlivonTest {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool readOnly() const { return readOnly_; }
    /// Why it could not be made read-only; empty when it is.
    const std::string& whyNot() const { return whyNot_; }

private:
    std::filesystem::path folder_;
    std::filesystem::perms oldPermissions_{};
    bool mounted_ = false;
    bool readOnly_ = false;
    std::string whyNot_;
};

} // namespace PlivonTest
