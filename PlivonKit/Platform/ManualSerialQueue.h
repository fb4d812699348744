#pragma once
// A serial queue for tests: async work waits until the test runs it, on the test's thread. The test is the clock:
// work queued with a delay waits apart until the test lets the delays pass, and then joins the queue.
// `sync` first runs the work submitted before it, then its own, on the calling thread, which keeps the ordering
// of a real queue without a thread.

#include <cstddef>
#include <deque>
#include <mutex>

#include "PlivonKit/Platform/SerialQueue.h"

namespace PlivonKit {

class ManualSerialQueue final : public SerialQueue {
public:
    explicit ManualSerialQueue(std::string label);

    void async(Work work) override;
    void asyncAfter(std::chrono::steady_clock::duration delay, Work work) override;
    void sync(const Work& work) override;
    /// True while this queue's work runs.
    bool isCurrent() const override;

    /// Queues the work waiting for a delay, as if every delay had passed, in the order it came; answers how many.
    size_t letDelaysPass();
    /// Runs the work queued when the call began, oldest first; answers how many ran.
    size_t runPending();
    /// Runs work until none is left, including work queued meanwhile; answers how many ran.
    size_t runUntilIdle();
    /// Runs the oldest item, if any; answers whether one ran.
    bool runOne();
    size_t pendingCount() const;

private:

    mutable std::mutex mutex_; // protects queue_ and delayed_
    std::deque<Work> queue_;
    std::deque<Work> delayed_;
};

} // namespace PlivonKit
