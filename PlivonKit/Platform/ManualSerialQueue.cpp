/*
 * Holds async work in one deque and delayed work in another until the test moves or runs it. A
 * thread-local pointer records which queue's work is running on the thread, so isCurrent() and
 * nested sync calls see the right queue. Each item is taken out under the mutex but run with the
 * lock released, so work may queue more work.
 */
#include "PlivonKit/Platform/ManualSerialQueue.h"

namespace PlivonKit {

namespace {

// Null when no queue's work runs on this thread; RunningScope sets it and restores it.
thread_local const ManualSerialQueue* currentQueue = nullptr;

// Marks the queue as the running one for the scope, restoring the outer one after (queues may nest through sync).
class RunningScope {
public:
    explicit RunningScope(const ManualSerialQueue* queue) : previous_(currentQueue) { currentQueue = queue; }
    ~RunningScope() { currentQueue = previous_; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    const ManualSerialQueue* previous_;
};

} // namespace

ManualSerialQueue::ManualSerialQueue(std::string label) : SerialQueue(std::move(label)) {}

void ManualSerialQueue::async(Work work)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

// The delay is ignored: the work waits in delayed_ until letDelaysPass().
void ManualSerialQueue::asyncAfter(std::chrono::steady_clock::duration, Work work)
{
    std::lock_guard lock(mutex_);
    delayed_.push_back(std::move(work));
}

size_t ManualSerialQueue::letDelaysPass()
{
    std::lock_guard lock(mutex_);
    const size_t count = delayed_.size();
    for (Work& work : delayed_) {
        queue_.push_back(std::move(work));
    }
    delayed_.clear();
    return count;
}

void ManualSerialQueue::sync(const Work& work)
{
    // Work already on this queue runs inline; waiting for earlier items from inside one would
    // break their order.
    if (isCurrent()) {
        work();
        return;
    }
    // Runs at most the items queued when sync began. Items they queue meanwhile stay queued behind
    // the sync work.
    for (size_t earlier = pendingCount(); earlier > 0 && runOne(); --earlier) {
    }
    RunningScope scope(this);
    work();
}

bool ManualSerialQueue::isCurrent() const { return currentQueue == this; }

bool ManualSerialQueue::runOne()
{
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            return false;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
    }
    // Marks the queue current for the item, so its own sync calls run inline.
    RunningScope scope(this);
    runLoggingErrors(label(), work);
    return true;
}

size_t ManualSerialQueue::runPending()
{
    size_t ran = 0;
    // The count is read once at the start. With 3 items queued, where the first queues a fourth,
    // only 3 run.
    for (size_t count = pendingCount(); ran < count && runOne(); ++ran) {
    }
    return ran;
}

size_t ManualSerialQueue::runUntilIdle()
{
    size_t ran = 0;
    while (runOne()) {
        ++ran;
    }
    return ran;
}

size_t ManualSerialQueue::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace PlivonKit
