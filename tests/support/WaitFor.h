#pragma once
// Waiting, in a test, for what another thread does: a condition looked at every few milliseconds, with a deadline
// that only keeps a broken test from hanging.

#include <chrono>
#include <thread>

namespace PlivonTest {

/// Waits up to `seconds` for `condition`, looking every 5 ms; answers whether it held.
template <typename Condition>
bool waitFor(Condition condition, double seconds = 30)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace PlivonTest
