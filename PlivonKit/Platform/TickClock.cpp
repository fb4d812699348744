/*
 * Supplies the real steady clock behind TickClock as one shared, immutable instance.
 */
#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

namespace {

class SteadyTickClock final : public TickClock {
public:
    TimePoint now() const noexcept override { return std::chrono::steady_clock::now(); }
};

} // namespace

std::shared_ptr<const TickClock> TickClock::steady()
{
    // Built once on first call, and the language makes that initialisation thread-safe.
    static const std::shared_ptr<const TickClock> clock = std::make_shared<SteadyTickClock>();
    return clock;
}

} // namespace PlivonKit
