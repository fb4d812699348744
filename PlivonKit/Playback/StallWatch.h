#pragma once
// Whether the listener waits for a read (a stall), as a plain value with the time passed in by the caller (the
// engine's TickClock). It is told the facts as they come: which read of a file reading goes on with (its own, or a
// held read of the same stream it waits behind), which reads returned, that the node ran dry (everything read has
// been heard and nothing is on its way) or has audio again, that the node waits for its first buffers to start
// playing and that it started. It answers what to tell: a stall to report (the file awaited and since when), a
// reported stall that ended (its read answered, after how long; or a reset no longer waits for it), and when to look
// again while the node waits to start.
//
// The rules. A node that ran dry waits for the read in progress at once. A node that waits to start waits as a matter
// of course (the reads of Play or of a seek): only a wait that has lasted startStallGrace is told, once for each wait,
// and when no read is in progress then, it is looked at again after another while. One stall is reported at a time;
// it ends when its read returns or at a reset, never because reading went elsewhere meanwhile.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

/// A read that has not returned while the listener waits for it.
struct ReadStall {
    std::string fileName;                         ///< the last path component of the file being read
    std::chrono::system_clock::time_point since; ///< when the read began
    bool operator==(const ReadStall&) const = default;
};

class StallWatch {
public:
    using TimePoint = TickClock::TimePoint;

    /// How long a read that keeps the node from starting may last before it is told as a stall: reads of a disk
    /// that is awake take far less, a disk that spins up or a share that does not answer far more.
    static constexpr std::chrono::milliseconds startStallGrace{500};

    /// A read of a file in progress.
    struct Read {
        uint64_t number = 0;
        ReadStall stall;   ///< its file, and when it began by the wall clock (what the listener is told)
        TimePoint began{}; ///< when it began
    };

    /// What to tell now. Nothing: every field absent.
    struct Answer {
        std::optional<ReadStall> report; ///< a stall began: this read is waited for
        std::optional<ReadStall> ended;  ///< the reported stall ended
        /// ended: its read answered, this long after it began (absent: a reset no longer waits for it)
        std::optional<TickClock::Duration> answeredAfter;
        /// Look again after this long (timerFired with `wait`).
        std::optional<TickClock::Duration> lookAgainIn;
        uint64_t wait = 0;
    };

    // The facts. Those that answer a bool answer whether a look is due now.
    /// Reading goes on with `read`: its own, just begun, or one of its stream that it waits behind.
    bool awaits(const Read& read);
    /// Read `number` returned.
    bool returned(uint64_t number);
    /// Reading starts afresh (new jumps): no read is waited for until the next one is told.
    void forgetAwaited() { awaited_.reset(); }
    /// Everything read has been heard and nothing is on its way.
    bool ranDry();
    /// Audio is on its way again.
    void refilled() { dry_ = false; }
    /// The node waits for its first buffers from `now` on; answers when to look.
    Answer waitsToStart(TimePoint now);
    /// The node plays.
    void started() { waitingToStart_ = false; }
    /// A reset or a tear-down: nothing is waited for; a reported stall ends.
    Answer reset();
    /// A new disc: everything forgotten, nothing told.
    void forget();

    /// What to tell now.
    Answer look(TimePoint now);
    /// The look asked for by an answer's lookAgainIn.
    Answer timerFired(uint64_t wait, TimePoint now);

    bool dry() const { return dry_; }
    bool stalled() const { return reported_.has_value(); }

private:
    std::optional<Read> awaited_;  // the read reading goes on with
    std::optional<Read> reported_; // the stall told
    bool reportedReturned_ = false;
    bool dry_ = false;
    bool waitingToStart_ = false;
    TimePoint waitingSince_{};
    uint64_t wait_ = 0; // counts the waits to start, so that a timer of an earlier wait does nothing
};

} // namespace PlivonKit
