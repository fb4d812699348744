#pragma once
// A main executor for tests: posted work waits until the test runs it. The main thread is the thread that made it.

#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "PlivonKit/Platform/MainExecutor.h"

namespace PlivonKit {

class ManualMainExecutor final : public MainExecutor {
public:
    ManualMainExecutor();

    void post(Work work) override;
    bool isCurrent() const override;

    /// Runs the work that was queued when the call began, oldest first, and answers how many ran.
    /// Work posted meanwhile waits for the next call. Call on the main thread.
    size_t runPending();
    /// Runs work until the queue is empty, including work posted by the work itself; answers how many ran.
    size_t runUntilIdle();
    size_t pendingCount() const;

private:
    std::thread::id mainThread_;
    mutable std::mutex mutex_; // protects queue_
    std::deque<Work> queue_;
};

} // namespace PlivonKit
