#pragma once
// How much a sound server's sink takes of a stream at a time (its block), learnt from the server's timing replies.
//
// A sink that takes blocks moves its read index in steps, a block at a time, ahead of the sink's clock: against a
// steady clock the read index runs ahead by anything from nothing to a block. So the spread of "read index less the
// clock's frames" over a run of replies is the block, and a sink that reads with its clock (no blocks to speak of)
// shows none. Each reply is placed at the time the server gave it (not when it reached us), so a reply that came
// late or a tick that fired late changes nothing. A plain value with times passed in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

class SinkBlockEstimate {
public:
    /// Replies of one run it takes to learn the block; until then bound() allows for two common blocks.
    static constexpr int repliesToLearn = 16;
    /// A common sink's block: 1024 frames at 44.1 kHz (a sound card's period, PipeWire's default quantum).
    static constexpr double commonBlockSeconds = 1024.0 / 44100.0;

    explicit SinkBlockEstimate(double rate = 44100) : rate_(rate) {}

    /// The stream stopped or starts again (a cork, a flush, a run dry): the read index's place against the clock is
    /// new, and the next run is learnt afresh. What earlier runs taught is kept.
    void restart();
    /// A reply while the stream plays: the sink had taken `read` stream frames at `at`.
    void note(int64_t read, TickClock::TimePoint at);

    /// The sink's block in stream frames, once a run of replies has shown it (0: the sink reads with its clock);
    /// absent before.
    std::optional<int64_t> frames() const { return learnt_; }
    /// How far beyond the read index the sink may take frames before it says so: the block once learnt, else two
    /// common blocks, or what this run has shown when that is more.
    int64_t bound() const;

private:
    /// The spread seen in this run, from `count` leads, widened to what it falls short of a block by at most, but
    /// once in a hundred runs.
    double spread(size_t count) const;

    static constexpr size_t window = 64;
    double rate_;
    std::array<double, window> leads_{};  // this run's latest leads of the read index over the clock, in frames
    size_t count_ = 0;                    // replies noted in this run
    bool skippedFirst_ = false;           // this run's first reply is not used (see note())
    std::optional<TickClock::TimePoint> origin_;
    std::optional<int64_t> learnt_;
};

} // namespace PlivonKit
