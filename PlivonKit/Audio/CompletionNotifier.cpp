/*
 * Runs a service function on its own thread, again each time the doorbell counter changes, until
 * stopping is set. The state is held by a shared_ptr that both the object and the thread keep. The
 * thread can therefore finish safely even when the notifier is destroyed from inside its own
 * service.
 */
#include "PlivonKit/Audio/CompletionNotifier.h"

#include <exception>

#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

CompletionNotifier::CompletionNotifier(Service service) : state_(std::make_shared<State>())
{
    state_->service = std::move(service);
    // The loop gets its own copy of the shared_ptr, keeping the state alive for as long as it
    // runs.
    thread_ = std::thread(&CompletionNotifier::loop, state_);
    threadId_ = thread_.get_id();
}

CompletionNotifier::~CompletionNotifier() { shutDown(); }

void CompletionNotifier::ring() noexcept
{
    state_->doorbell.fetch_add(1, std::memory_order_release);
    state_->doorbell.notify_one();
}

void CompletionNotifier::shutDown()
{
    // stopping is set before the ring, so the woken loop sees it.
    state_->stopping.store(true, std::memory_order_release);
    ring();
    if (thread_.joinable()) {
        if (isCurrent()) {
            // A thread cannot join itself; detached, it stops at the stopping check once the
            // service returns.
            thread_.detach(); // from the service: the loop ends when it returns
        } else {
            thread_.join();
        }
    }
}

bool CompletionNotifier::isCurrent() const { return std::this_thread::get_id() == threadId_; }

void CompletionNotifier::loop(std::shared_ptr<State> state)
{
    setCurrentThreadName("audioNotifier");
    while (!state->stopping.load(std::memory_order_acquire)) {
        // The counter is read before the service runs. A ring during the call changes it, so the
        // wait below returns at once and the service runs again.
        uint32_t seen = state->doorbell.load(std::memory_order_acquire);
        try {
            state->service();
        } catch (const std::exception& error) {
            Logger::kit("AudioEngine").fault(std::string("The audio notifier failed: ") + error.what());
        } catch (...) {
            Logger::kit("AudioEngine").fault("The audio notifier failed.");
        }
        // Checked after each call, so shutDown during a service call does not wait for another
        // ring.
        if (state->stopping.load(std::memory_order_acquire)) {
            break;
        }
        state->doorbell.wait(seen, std::memory_order_acquire); // returns at once if rung since `seen`
    }
}

} // namespace PlivonKit
