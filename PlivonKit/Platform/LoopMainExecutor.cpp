/*
 * Runs posted work on the thread that calls run(). post() appends under the mutex and wakes the
 * loop; run() takes one item at a time and runs it with the lock released; quit() sets a flag that
 * the loop reads before taking more work.
 */
#include "PlivonKit/Platform/LoopMainExecutor.h"

namespace PlivonKit {

void LoopMainExecutor::post(Work work)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

bool LoopMainExecutor::isCurrent() const { return loopThread_.load() == std::this_thread::get_id(); }

void LoopMainExecutor::run()
{
    loopThread_.store(std::this_thread::get_id());
    std::unique_lock lock(mutex_);
    while (true) {
        // Quit is checked before the queue, so it ends the loop even while work waits. A quit made
        // before run() ends the next run at once, and the reset below lets a later run() start
        // again.
        wake_.wait(lock, [this] { return quitRequested_ || !queue_.empty(); });
        if (quitRequested_) {
            quitRequested_ = false;
            break;
        }
        Work work = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released so that running work can post to this queue without deadlocking.
        lock.unlock();
        try {
            if (work) {
                work();
            }
        } catch (...) {
            // Clears the loop thread so that isCurrent() turns false before the exception leaves
            // run().
            loopThread_.store(std::thread::id());
            throw;
        }
        work = nullptr; // captures die on the main thread, outside the lock
        lock.lock();
    }
    loopThread_.store(std::thread::id());
}

void LoopMainExecutor::quit()
{
    {
        std::lock_guard lock(mutex_);
        quitRequested_ = true;
    }
    wake_.notify_one();
}

} // namespace PlivonKit
