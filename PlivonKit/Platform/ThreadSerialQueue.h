#pragma once
// A serial queue with one thread of its own.
// The thread runs submitted work in order and nothing else; it never runs work of another queue. It lives until the
// queue is destroyed, and work still queued then runs before the thread ends (work queued with a delay that is not
// yet due is dropped).

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "PlivonKit/Platform/SerialQueue.h"

namespace PlivonKit {

class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string label);
    /// Waits until the queued work has run (unless called on the queue itself, which cannot wait for itself).
    ~ThreadSerialQueue() override;

    void async(Work work) override;
    void asyncAfter(std::chrono::steady_clock::duration delay, Work work) override;
    void sync(const Work& work) override;
    bool isCurrent() const override;

private:
    // Shared with the thread, so that a queue released by its own work can let the thread finish on its own.
    struct State {
        std::mutex mutex; // protects queue, delayed and stopping
        std::condition_variable wake;
        std::deque<Work> queue;
        std::multimap<std::chrono::steady_clock::time_point, Work> delayed; // by when each is due
        bool stopping = false;
    };

    static void loop(const ThreadSerialQueue* owner, std::shared_ptr<State> state, std::string label);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace PlivonKit
