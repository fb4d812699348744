#pragma once
// The system reads of every FileHandle of the process, seen by a test: each read's file and size recorded; the
// next read of a chosen file held inside the call, as a sleeping disk or a network share that stopped answering
// would hold it, until the test lets it go (several such reads may be held at once, on their threads); and a bad
// sector, from which on a file's bytes cannot be read. Installed for the life of the object
// (FileHandle::setSystemReads).
//
// Files are told by the last component of their path (read through /proc/self/fd). Reads may come from any thread;
// the probe outlives every read that came through it (its destructor lets a held read go and waits until it has
// left), so a reader abandoned inside a held read may come back after the test is done with it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Platform/FileHandle.h"

namespace PlivonTest {

class SystemReadProbe final : public PlivonKit::FileHandle::SystemReads {
public:
    SystemReadProbe();
    ~SystemReadProbe() override;
    SystemReadProbe(const SystemReadProbe&) = delete;
    SystemReadProbe& operator=(const SystemReadProbe&) = delete;

    /// The sizes asked of the reads of the file named `name` so far, in order.
    std::vector<size_t> readsOf(const std::string& name) const;
    /// Forgets the reads so far.
    void clear();

    /// The next read of the file named `name` that reaches byte `from` or beyond waits inside the call until
    /// release(). Each call holds one more read, beside those held already.
    void holdNextRead(const std::string& name, off_t from = 0);
    /// Waits until `count` reads are held.
    void waitUntilHeld(size_t count = 1);
    bool isHolding() const;
    /// Lets every held read go on and forgets the holds not met yet.
    void release();
    /// Waits until no read is inside the probe (a released one has returned to its caller).
    void waitUntilNoReadInProgress();

    /// The bytes of the file named `name` from `offset` on fail as a bad sector does: a read that begins before
    /// it ends there, one that begins in it fails with EIO.
    void failFrom(const std::string& name, off_t offset);

    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override;

private:
    PlivonKit::FileHandle::SystemReads* previous_ = nullptr;
    mutable std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::vector<std::pair<std::string, size_t>> reads_;
    std::vector<std::pair<std::string, off_t>> holds_; // reads to hold, not met yet
    size_t held_ = 0;
    int inProgress_ = 0; // reads inside pread()
    uint64_t releases_ = 0; // release() calls so far
    std::optional<std::pair<std::string, off_t>> badSector_;
};

} // namespace PlivonTest
