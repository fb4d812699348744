#include "PlivonKit/Platform/OpenFileBudget.h"

#include <sys/resource.h>

#include <algorithm>

namespace PlivonKit {

namespace {

std::atomic<int64_t> lent{0};

/// Counts one more share unless that would pass the capacity.
bool lendOne()
{
    const int64_t limit = OpenFileBudget::capacity();
    int64_t current = lent.load(std::memory_order_relaxed);
    do {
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
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

int64_t OpenFileBudget::capacity()
{
    const auto limit = openFileLimit();
    return limit ? static_cast<int64_t>(std::min<uint64_t>(maximumCapacity, *limit / 2)) : maximumCapacity;
}

int64_t OpenFileBudget::inUse()
{
    return lent.load(std::memory_order_relaxed);
}

OpenFileBudget::Lease::Lease(std::stop_token revoke)
{
    if (revoke.stop_possible()) {
        // Runs here at once when the token is stopped already.
        onRevoke_.emplace(std::move(revoke), std::function<void()>([this] { end(); }));
    }
}

OpenFileBudget::Lease::~Lease()
{
    // Unregistered first: a revocation running on another thread is waited for, and none can start after.
    onRevoke_.reset();
    end();
}

bool OpenFileBudget::Lease::take()
{
    std::lock_guard lock(mutex_);
    if (ended_ || !lendOne()) {
        return false;
    }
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
    lent.fetch_sub(count_, std::memory_order_relaxed);
    count_ = 0;
}

} // namespace PlivonKit
