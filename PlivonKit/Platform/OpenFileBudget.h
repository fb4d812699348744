#pragma once
// The files the process keeps open for long: the readers a disc keeps so that it plays on when its folder is moved
// (those of every disc being built and of the disc that plays). They share one budget, half of the soft open-file
// limit (at most `maximumCapacity`), so that however many discs are built at once the process never runs out of
// descriptors: a file that finds the budget spent is closed after it is measured and opened again by path when it
// is read. Files open for a moment (a header read, a folder listing) are not counted; the other half is theirs.
//
// Lifecycle: whoever keeps files takes a Lease and draws one share per kept file from it; the lease gives every
// share back when it is destroyed, or at once when the stop token it was made with is stopped (a build nobody waits
// for any more), even while its files are still being closed on the thread that opened them.
//
// Threads: any. The count is one atomic; each lease has its own lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace PlivonKit {

class OpenFileBudget {
public:
    /// The most files the budget lends, whatever the limit.
    static constexpr int64_t maximumCapacity = 2048;

    /// The soft limit on open files now; absent when there is none (or it cannot be read).
    static std::optional<uint64_t> openFileLimit();
    /// Half of the soft open-file limit now, at most maximumCapacity.
    static int64_t capacity();
    /// Shares lent right now, to every lease of the process.
    static int64_t inUse();

    /// The shares one holder (a disc's stream, a build) has drawn.
    class Lease {
    public:
        /// A lease without shares; stopping `revoke` gives them all back and ends the lease.
        explicit Lease(std::stop_token revoke = {});
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        /// Draws one share; false when the budget is spent or the lease has ended.
        bool take();
        /// The shares held now.
        int64_t count() const;
        /// Gives every share back and ends the lease: it draws no more.
        void end();

    private:
        mutable std::mutex mutex_; // protects count_ and ended_
        int64_t count_ = 0;
        bool ended_ = false;
        // Last, so that it is unregistered before anything it touches goes away.
        std::optional<std::stop_callback<std::function<void()>>> onRevoke_;
    };
};

} // namespace PlivonKit
