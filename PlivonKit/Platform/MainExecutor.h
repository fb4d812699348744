#pragma once
// The main thread as a place to send work: the UI thread in the app, a loop in headless runs, a hand-driven queue in
// tests. Work posted from any thread runs on the main thread in the order it was posted.

#include <functional>

namespace PlivonKit {

class MainExecutor {
public:
    using Work = std::function<void()>;

    virtual ~MainExecutor() = default;

    /// Queues `work` to run on the main thread after everything posted before it. Callable from any thread;
    /// never runs `work` inline and never waits, also when called on the main thread.
    virtual void post(Work work) = 0;

    /// Whether the calling thread is the main thread.
    virtual bool isCurrent() const = 0;
};

} // namespace PlivonKit
