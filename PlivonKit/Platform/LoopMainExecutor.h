#pragma once
// A main executor for headless runs: the thread that calls run() becomes the main thread and carries out posted work
// until quit().

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "PlivonKit/Platform/MainExecutor.h"

namespace PlivonKit {

class LoopMainExecutor final : public MainExecutor {
public:
    void post(Work work) override;
    /// True on the thread inside run().
    bool isCurrent() const override;

    /// Runs posted work in order until quit() is called; then answers, leaving later work queued for the next run.
    /// Work that throws ends run() with its exception.
    void run();
    /// Ends run() after the work item now running, if any. Callable from any thread, also before run().
    void quit();

private:
    std::atomic<std::thread::id> loopThread_{};
    std::mutex mutex_; // protects queue_ and quitRequested_
    std::condition_variable wake_;
    std::deque<Work> queue_;
    bool quitRequested_ = false;
};

} // namespace PlivonKit
