#pragma once
// The notifier thread ("audioNotifier"): runs the completions of consumed buffers, one at a time, in the order the
// render side handed them over. It exists so that completions never run on the real-time thread, the render thread
// or the main thread. It runs nothing but completions and never waits on the render side.
//
// Each completion is tagged with its node and the node's stop generation; a stop discards the node's older ones.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace PlivonKit {

class CompletionNotifier {
public:
    using Work = std::function<void()>;

    CompletionNotifier();
    /// Ends the thread; completions still queued are dropped.
    ~CompletionNotifier();
    CompletionNotifier(const CompletionNotifier&) = delete;
    CompletionNotifier& operator=(const CompletionNotifier&) = delete;

    /// Queues a completion of `owner` made in stop generation `generation`. Dropped once shut down.
    void post(const void* owner, uint64_t generation, Work work);
    /// Drops the queued completions of `owner` from generations before `generation`.
    void discard(const void* owner, uint64_t generation);
    /// Waits until the completion now running, if any, has returned; at once when called from a completion.
    void waitWhileRunning();
    /// Waits until everything posted before the call has run or been dropped. Not from the notifier thread.
    void waitUntilIdle();
    /// Drops what is queued and ends the thread.
    void shutDown();
    bool isCurrent() const;

private:
    struct Item {
        const void* owner;
        uint64_t generation;
        Work work;
    };
    // Shared with the thread, so that a notifier released by one of its own completions can let the thread end.
    struct State {
        std::mutex mutex; // protects everything below
        std::condition_variable changed;
        std::deque<Item> queue;
        bool running = false; // a completion runs now
        bool stopping = false;
        uint64_t posted = 0;   // items accepted so far
        uint64_t finished = 0; // items run or dropped so far
    };

    static void loop(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id threadId_;
};

} // namespace PlivonKit
