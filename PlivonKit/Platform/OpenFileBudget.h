#pragma once
// The files the process keeps open for long: the readers a disc keeps so that it plays on when its folder is moved
// (those of every disc being built and of the disc that plays). They share one budget, half of the soft open-file
// limit (at most `maximumCapacity`), so that however many discs are built at once the process never runs out of
// descriptors: a file that finds the budget spent is closed after it is measured and opened again by path when it
// is read. Files a disc's build opens for a moment (a cue sheet, a file it measures) count too while they are open,
// whether or not the budget has room, so that one whose read hangs on a share (which nothing can interrupt) stays
// counted until the read returns and the budget lends only what is really free. Other files open for a moment (a
// folder listing, a font, a stream's reader opened for a read) are not counted; the other half is theirs.
//
// Lifecycle: a Share counts one file from before it is opened until the file is closed; a file kept for long hands
// its share to a Lease, the shares of one holder (a disc's stream), which gives them all back when it is destroyed
// or ended. Whoever closes a file gives its share back after closing it, never before.
//
// Threads: any. The count is one atomic; each lease has its own lock.

#include <cstdint>
#include <mutex>
#include <optional>

namespace PlivonKit {

class OpenFileBudget {
public:
    /// The most files the budget lends, whatever the limit.
    static constexpr int64_t maximumCapacity = 2048;

    /// The soft limit on open files now; absent when there is none (or it cannot be read).
    static std::optional<uint64_t> openFileLimit();
    /// Half of the soft open-file limit now, at most maximumCapacity.
    static int64_t capacity();
    /// Shares counted right now, of every share and lease of the process; more than the capacity while files open
    /// anyway (see Share) are counted beyond it.
    static int64_t inUse();

    class Lease;

    /// One open file's place in the budget, given back when the share goes. Move-only.
    class Share {
    public:
        /// Holds nothing.
        Share() = default;
        /// Counts a file about to be opened, whether or not the budget has room for it: it is open either way.
        static Share forOpening();
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share();

        /// Whether the budget had room for the file when it was counted: only such a file may be kept open.
        bool fits() const { return fits_; }

    private:
        friend class OpenFileBudget::Lease;
        void giveBack() noexcept;
        bool held_ = false;
        bool fits_ = false;
    };

    /// The shares one holder (a disc's stream) keeps for its files.
    class Lease {
    public:
        Lease() = default;
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        /// Draws one share; false when the budget is spent or the lease has ended.
        bool take();
        /// Keeps `share` (its file kept open) while the lease lives, when it fits the budget and the lease has not
        /// ended; answers whether it did. A share not kept stays with the caller.
        bool keep(Share& share);
        /// The shares held now.
        int64_t count() const;
        /// Gives every share back and ends the lease: it keeps no more. Call once their files are closed.
        void end();

    private:
        mutable std::mutex mutex_; // protects count_ and ended_
        int64_t count_ = 0;
        bool ended_ = false;
    };
};

} // namespace PlivonKit
