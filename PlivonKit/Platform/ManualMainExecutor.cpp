/*
 * Keeps posted work in a locked deque until the test drains it with runPending() or runUntilIdle()
 * on the thread that built the executor.
 */
#include "PlivonKit/Platform/ManualMainExecutor.h"

namespace PlivonKit {

ManualMainExecutor::ManualMainExecutor() : mainThread_(std::this_thread::get_id()) {}

void ManualMainExecutor::post(Work work)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

bool ManualMainExecutor::isCurrent() const { return std::this_thread::get_id() == mainThread_; }

size_t ManualMainExecutor::runPending()
{
    std::deque<Work> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping leaves an empty queue, so work posted by this batch waits for the next call.
        batch.swap(queue_);
    }
    for (auto& work : batch) {
        if (work) {
            work();
        }
    }
    return batch.size();
}

size_t ManualMainExecutor::runUntilIdle()
{
    size_t total = 0;
    // The loop stops after a pass that ran nothing. For example, A posts B: pass one runs A, pass
    // two runs B, pass three runs 0, and the total is 2.
    while (size_t ran = runPending()) {
        total += ran;
    }
    return total;
}

size_t ManualMainExecutor::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace PlivonKit
