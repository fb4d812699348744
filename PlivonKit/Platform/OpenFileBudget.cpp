/*
 * Counts the process's long-held files in one atomic shared by every Share and Lease. A Share
 * counts one file from before it opens; a Lease takes shares or adopts fitting ones and subtracts
 * its whole count when it ends. capacity() re-reads the soft limit on each call.
 */
#include "PlivonKit/Platform/OpenFileBudget.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace PlivonKit {

namespace {

// Total counted now, shares and leases together; it can exceed capacity() through forOpening().
std::atomic<int64_t> lent{0};

/// Counts one more share unless that would pass the capacity.
bool lendOne()
{
    const int64_t limit = OpenFileBudget::capacity();
    int64_t current = lent.load(std::memory_order_relaxed);
    do {
        // The limit is read once per call, and the compare-exchange retries with the value another
        // thread left, so concurrent lenders never push the total past it.
        if (current >= limit) {
            return false;
        }
    } while (!lent.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return true;
}

} // namespace

std::optional<uint64_t> OpenFileBudget::openFileLimit()
{
    rlimit limit{};
    // Both a failing getrlimit and an unlimited soft limit give no value; capacity() then uses the
    // maximum.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

int64_t OpenFileBudget::capacity()
{
    const auto limit = openFileLimit();
    // A soft limit of 256 gives 128, a limit of 10240 gives min(2048, 5120) = 2048, and no limit
    // gives 2048.
    return limit ? static_cast<int64_t>(std::min<uint64_t>(maximumCapacity, *limit / 2)) : maximumCapacity;
}

int64_t OpenFileBudget::inUse()
{
    return lent.load(std::memory_order_relaxed);
}

OpenFileBudget::Share OpenFileBudget::Share::forOpening()
{
    Share share;
    share.held_ = true;
    share.fits_ = lendOne();
    if (!share.fits_) {
        // Counted even without room, because the file opens anyway; fits_ stays false so it cannot
        // be kept.
        lent.fetch_add(1, std::memory_order_relaxed);
    }
    return share;
}

OpenFileBudget::Share::Share(Share&& other) noexcept
    : held_(std::exchange(other.held_, false)), fits_(std::exchange(other.fits_, false))
{
}

OpenFileBudget::Share& OpenFileBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        // Any share this object already holds is returned before it takes the other's.
        giveBack();
        held_ = std::exchange(other.held_, false);
        fits_ = std::exchange(other.fits_, false);
    }
    return *this;
}

OpenFileBudget::Share::~Share()
{
    giveBack();
}

void OpenFileBudget::Share::giveBack() noexcept
{
    // The exchange returns the count only once, so destroying a moved-from or already returned
    // share subtracts nothing.
    if (std::exchange(held_, false)) {
        lent.fetch_sub(1, std::memory_order_relaxed);
    }
    fits_ = false;
}

OpenFileBudget::Lease::~Lease()
{
    end();
}

bool OpenFileBudget::Lease::take()
{
    std::lock_guard lock(mutex_);
    // After end() a lease draws nothing; otherwise its count would outlive the subtraction made in
    // end().
    if (ended_ || !lendOne()) {
        return false;
    }
    ++count_;
    return true;
}

bool OpenFileBudget::Lease::keep(Share& share)
{
    std::lock_guard lock(mutex_);
    if (ended_ || !share.held_ || !share.fits_) {
        return false;
    }
    // The count moves from the share to the lease; the process's total is unchanged.
    share.held_ = false;
    // With held_ cleared, the share's destructor gives nothing back; the lease's end() does it
    // instead.
    share.fits_ = false;
    ++count_;
    return true;
}

int64_t OpenFileBudget::Lease::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

void OpenFileBudget::Lease::end()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    // The whole count is returned in one step, and count_ drops to 0, so a second end() returns
    // nothing more.
    lent.fetch_sub(count_, std::memory_order_relaxed);
    count_ = 0;
}

} // namespace PlivonKit
