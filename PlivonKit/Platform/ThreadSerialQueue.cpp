#include "PlivonKit/Platform/ThreadSerialQueue.h"

#include <exception>

#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

namespace {
// The queue whose work the calling thread is running, if any.
thread_local const ThreadSerialQueue* currentQueue = nullptr;
} // namespace

ThreadSerialQueue::ThreadSerialQueue(std::string label)
    : SerialQueue(std::move(label)), state_(std::make_shared<State>())
{
    thread_ = std::thread(&ThreadSerialQueue::loop, this, state_, this->label());
}

ThreadSerialQueue::~ThreadSerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (isCurrent()) {
        currentQueue = nullptr; // this object is going away under the running work
        thread_.detach();
    } else {
        thread_.join();
    }
}

void ThreadSerialQueue::loop(const ThreadSerialQueue* owner, std::shared_ptr<State> state, std::string label)
{
    setCurrentThreadName(shortThreadName(label));
    currentQueue = owner;
    std::unique_lock lock(state->mutex);
    while (true) {
        // Delayed work whose time has come joins the queue, earliest first.
        const auto now = std::chrono::steady_clock::now();
        while (!state->delayed.empty() && state->delayed.begin()->first <= now) {
            state->queue.push_back(std::move(state->delayed.begin()->second));
            state->delayed.erase(state->delayed.begin());
        }
        if (state->queue.empty()) {
            if (state->stopping) {
                break; // everything queued has run
            }
            if (state->delayed.empty()) {
                state->wake.wait(lock);
            } else {
                state->wake.wait_until(lock, state->delayed.begin()->first);
            }
            continue;
        }
        Work work = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        // The owner may be destroyed by this very work; only the shared state and copies are touched after it.
        runLoggingErrors(label, work);
        work = nullptr; // captures are released on the queue, outside the lock
        lock.lock();
    }
}

void ThreadSerialQueue::async(Work work)
{
    // The work may release the last reference to this queue as soon as it runs, so the signal goes through a
    // reference of our own to the shared state. It is given after the lock is released: a thread woken under it
    // would only wake to wait for the lock, two context switches for every piece of work.
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->queue.push_back(std::move(work));
    }
    state->wake.notify_one();
}

void ThreadSerialQueue::asyncAfter(std::chrono::steady_clock::duration delay, Work work)
{
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->delayed.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
    }
    state->wake.notify_one();
}

void ThreadSerialQueue::sync(const Work& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex; // protects done and error
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr error;
    async([&] {
        std::exception_ptr caught;
        try {
            work();
        } catch (...) {
            caught = std::current_exception();
        }
        // Signalled under the lock: the waiting caller owns these locals and may return as soon as it sees done.
        std::lock_guard lock(doneMutex);
        error = caught;
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (error) {
        std::rethrow_exception(error);
    }
}

bool ThreadSerialQueue::isCurrent() const { return currentQueue == this; }

} // namespace PlivonKit
