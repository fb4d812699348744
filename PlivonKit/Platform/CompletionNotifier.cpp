/*
 * Runs posted completions one at a time on a worker thread that shares a State with the notifier
 * through a shared_ptr. post appends tagged items and counts them in posted. The loop pops an
 * item, runs it with the mutex released, then counts it in finished. discard and shutDown also
 * count the items they drop in finished, so waitUntilIdle ends whether the items it waits for were
 * run or dropped.
 */
#include "PlivonKit/Platform/CompletionNotifier.h"

#include <exception>

#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

// state_ must be built before thread_ (declaration order), since the thread receives its own copy
// of the shared State.
CompletionNotifier::CompletionNotifier()
    : state_(std::make_shared<State>()), thread_(&CompletionNotifier::loop, state_), threadId_(thread_.get_id())
{
}

CompletionNotifier::~CompletionNotifier() { shutDown(); }

void CompletionNotifier::shutDown()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // Dropped items count as finished, so the target of a waiting waitUntilIdle is still
        // reached.
        state_->finished += state_->queue.size();
        state_->queue.clear();
        state_->changed.notify_all();
    }
    if (thread_.joinable()) {
        if (isCurrent()) {
            thread_.detach(); // shut down from a completion: the loop ends when it returns
        } else {
            thread_.join();
        }
    }
}

bool CompletionNotifier::isCurrent() const { return std::this_thread::get_id() == threadId_; }

void CompletionNotifier::post(const void* owner, uint64_t generation, Work work)
{
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) {
        return;
    }
    state_->queue.push_back(Item{owner, generation, std::move(work)});
    ++state_->posted;
    state_->changed.notify_all();
}

void CompletionNotifier::discard(const void* owner, uint64_t generation)
{
    std::lock_guard lock(state_->mutex);
    size_t before = state_->queue.size();
    std::erase_if(state_->queue,
                  [&](const Item& item) { return item.owner == owner && item.generation < generation; });
    if (before != state_->queue.size()) {
        state_->finished += before - state_->queue.size();
        state_->changed.notify_all();
    }
}

void CompletionNotifier::waitWhileRunning()
{
    if (isCurrent()) {
        return;
    }
    std::unique_lock lock(state_->mutex);
    // Returns at once when nothing is running; otherwise the loop wakes it after clearing running.
    state_->changed.wait(lock, [this] { return !state_->running; });
}

void CompletionNotifier::waitUntilIdle()
{
    if (isCurrent()) {
        return;
    }
    std::unique_lock lock(state_->mutex);
    // Only items posted before this call are awaited: with posted 10 and finished 7, it waits for
    // three more to run or be dropped.
    uint64_t target = state_->posted;
    state_->changed.wait(lock, [&] { return state_->finished >= target || state_->stopping; });
}

void CompletionNotifier::loop(std::shared_ptr<State> state)
{
    setCurrentThreadName("audioNotifier");
    std::unique_lock lock(state->mutex);
    while (true) {
        // Stopping is checked first, so nothing queued runs once shutDown has begun.
        state->changed.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
        if (state->stopping) {
            break;
        }
        Work work = std::move(state->queue.front().work);
        state->queue.pop_front();
        state->running = true;
        // The lock is released while the work runs, so post, discard and the waits stay usable,
        // and a completion may itself post or shut down.
        lock.unlock();
        try {
            if (work) {
                work();
            }
        } catch (const std::exception& error) {
            Logger::kit("AudioEngine").fault(std::string("A buffer completion threw: ") + error.what());
        } catch (...) {
            Logger::kit("AudioEngine").fault("A buffer completion threw.");
        }
        work = nullptr; // its captures are released before anyone hears that it finished
        lock.lock();
        // running is cleared and finished is counted in the same locked step, so both kinds of
        // waiter are woken by the one notify.
        state->running = false;
        ++state->finished;
        state->changed.notify_all();
    }
}

} // namespace PlivonKit
