#pragma once
// The time that rules about time read ("a run of changes closer than 150 ms", "a log line at most once a second"),
// passed in to whoever keeps such a rule, so that a test moves it by hand instead of sleeping. Monotonic: never the
// wall clock, which jumps.

#include <atomic>
#include <chrono>
#include <memory>

namespace PlivonKit {

class TickClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~TickClock() = default;
    /// Now. Thread-safe and real-time safe (no lock, no allocation).
    virtual TimePoint now() const noexcept = 0;

    /// The system's steady clock; one shared instance.
    static std::shared_ptr<const TickClock> steady();
};

/// A clock for tests: it stands still until advance() moves it. Starts at an arbitrary point of its own.
class ManualTickClock final : public TickClock {
public:
    TimePoint now() const noexcept override { return TimePoint(Duration(ticks_.load(std::memory_order_acquire))); }
    void advance(Duration by) { ticks_.fetch_add(by.count(), std::memory_order_acq_rel); }

private:
    // Far from zero, so that "never" (a default time point) lies long before any reading of it.
    std::atomic<Duration::rep> ticks_{std::chrono::duration_cast<Duration>(std::chrono::hours(24)).count()};
};

} // namespace PlivonKit
