#pragma once
// The notifier thread ("audioNotifier"): does the audio graph's work that must not happen on the render thread or
// the device's thread - running the completions of buffers that have been heard, releasing played buffers, and
// writing the output's log lines. It sleeps until it is rung and then calls its service function, which does
// whatever is due.
//
// Ringing is real-time safe (an atomic increment and a futex wake), so the render thread can ring without
// allocating, locking or logging. A ring that comes while the service runs makes it run again; none is lost.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace PlivonKit {

class CompletionNotifier {
public:
    using Service = std::function<void()>;

    /// Starts the thread, which calls `service` once and then after every ring. What `service` throws is logged.
    explicit CompletionNotifier(Service service);
    /// Ends the thread (see shutDown).
    ~CompletionNotifier();
    CompletionNotifier(const CompletionNotifier&) = delete;
    CompletionNotifier& operator=(const CompletionNotifier&) = delete;

    /// Wakes the thread. Real-time safe; harmless after shutDown().
    void ring() noexcept;
    /// Ends the thread after the service call now running, if any; from the thread itself (a completion that
    /// releases the last owner), the thread ends once that call returns.
    void shutDown();
    bool isCurrent() const;

private:
    // Shared with the thread, so that a notifier released by its own service can let the thread end.
    struct State {
        std::atomic<uint32_t> doorbell{0};
        std::atomic<bool> stopping{false};
        Service service;
    };

    static void loop(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id threadId_;
};

} // namespace PlivonKit
