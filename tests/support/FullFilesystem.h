#pragma once
// A small file system of its own, mounted on a folder and filled to the last byte, for tests of what a write does on
// a full disk: the real kernel's "No space left on device", not a simulation. Mounting needs root (CI runs as root)
// and a kernel that lets this process mount; without them the object says why, and the test skips.
//
// Lifecycle: construct with the folder (made when missing; what it held is hidden while the file system is
// mounted), check mounted(), write what the test needs, fill(), try the write under test, free() to make room again.
// The destructor unmounts.

#include <cstddef>
#include <filesystem>
#include <string>

namespace PlivonTest {

class FullFilesystem {
public:
    explicit FullFilesystem(std::filesystem::path folder, std::size_t bytes = 256 * 1024);
    ~FullFilesystem();
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    bool mounted() const { return mounted_; }
    /// Why it could not be mounted; empty when it is.
    const std::string& whyNot() const { return whyNot_; }

    /// Fills the file system with one file until the kernel refuses another byte, then gives back `room` bytes
    /// (a whole block frees a block: room for a small file, as a lock file, and no more).
    void fill(std::size_t room = 0);
    /// Removes what fill() wrote.
    void free();

private:
    std::filesystem::path folder_;
    std::filesystem::path filler_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace PlivonTest
