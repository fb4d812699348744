#include "PlivonKit/Audio/SinkBlockEstimate.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace PlivonKit {

void SinkBlockEstimate::restart()
{
    count_ = 0;
    skippedFirst_ = false;
    origin_.reset();
}

void SinkBlockEstimate::note(int64_t read, TickClock::TimePoint at)
{
    // A stream that starts playing is mixed in at once: its read index leaps by what the sink holds. A reply that
    // came just before the leap would count it as a block, so a run is learnt from its second reply on.
    if (!skippedFirst_) {
        skippedFirst_ = true;
        return;
    }
    if (!origin_) {
        origin_ = at;
    }
    const double seconds = std::chrono::duration<double>(at - *origin_).count();
    leads_[count_ % window] = static_cast<double>(read) - seconds * rate_;
    ++count_;
    if (count_ >= static_cast<size_t>(repliesToLearn)) {
        learnt_ = static_cast<int64_t>(std::ceil(spread(std::min(count_, window))));
    }
}

double SinkBlockEstimate::spread(size_t count) const
{
    if (count < 2) {
        return 0;
    }
    const auto [low, high] = std::minmax_element(leads_.begin(), leads_.begin() + static_cast<ptrdiff_t>(count));
    // The leads of a sink that takes blocks fall anywhere within a block: n of them span less than a fraction x of it
    // with the chance n x^(n-1) - (n-1) x^n. The block is taken as the spread over the x for which that chance is
    // one in a hundred, so that it is seldom short (the new audio of a rewrite would land where the sink read) and
    // never far beyond (a new rate heard later than it need be).
    const double n = static_cast<double>(count);
    double shortBy = 0;
    double longBy = 1;
    for (int step = 0; step < 40; ++step) {
        const double x = (shortBy + longBy) / 2;
        const double chance = n * std::pow(x, n - 1) - (n - 1) * std::pow(x, n);
        (chance < 0.01 ? shortBy : longBy) = x;
    }
    return (*high - *low) / longBy;
}

int64_t SinkBlockEstimate::bound() const
{
    const size_t count = std::min(count_, window);
    if (count_ >= static_cast<size_t>(repliesToLearn) && learnt_) {
        return *learnt_;
    }
    // What this run has shown so far, as it is: so few replies may show far less than a block, never more.
    double seen = 0;
    if (count >= 2) {
        const auto [low, high] = std::minmax_element(leads_.begin(), leads_.begin() + static_cast<ptrdiff_t>(count));
        seen = *high - *low;
    }
    const double before = learnt_ ? static_cast<double>(*learnt_) : 2 * commonBlockSeconds * rate_;
    return static_cast<int64_t>(std::ceil(std::max(before, seen)));
}

} // namespace PlivonKit
