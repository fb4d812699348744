/*
 * Makes thread-backed queues and runs async work so that its exceptions end in the log instead of
 * the queue's thread.
 */
#include "PlivonKit/Platform/SerialQueue.h"

#include <exception>

#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ThreadSerialQueue.h"

namespace PlivonKit {

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label)
{
    return std::make_shared<ThreadSerialQueue>(std::move(label));
}

void SerialQueue::runLoggingErrors(const std::string& label, const Work& work) noexcept
{
    try {
        if (work) {
            work();
        }
    } catch (...) {
        // Nothing waits for async work, so its failure can only be reported.
        std::string reason = "unknown exception";
        try {
            // Rethrowing inside the handler lets the nested catches pick the most specific
            // description.
            throw;
        } catch (const LocalizedError& error) {
            reason = error.localizedDescription();
        } catch (const std::exception& error) {
            reason = error.what();
        } catch (...) {
        }
        // Logging may itself throw; swallowing that keeps the noexcept promise, which would
        // otherwise end in std::terminate.
        try {
            Logger::kit("SerialQueue").fault("Uncaught error in work on " + label + ": " + reason);
        } catch (...) {
        }
    }
}

} // namespace PlivonKit
