#include "PlivonKit/Audio/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace PlivonKit {

namespace {

int setRoundRobin(pthread_t thread, int priority) noexcept
{
    sched_param parameters{};
    parameters.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
    return pthread_setschedparam(thread, SCHED_RR, &parameters);
}

} // namespace

std::optional<std::string> requestRealtimePriority(std::thread& thread, int priority)
{
    if (!thread.joinable()) {
        return std::string("no thread");
    }
    if (int error = setRoundRobin(thread.native_handle(), priority); error != 0) {
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

std::optional<std::string> requestRealtimePriorityForThisThread(int priority) noexcept
{
    if (int error = setRoundRobin(pthread_self(), priority); error != 0) {
        try {
            return std::string(std::strerror(error));
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace PlivonKit
