#pragma once
// One run of the read-ahead: it asks the schedule what to read, reads it and tells the schedule what it read, until
// the schedule ends the run. A read that fails is tried again after each of the ticket's back-offs, what was read
// before it handed over meanwhile; frames that still do not read are narrowed down to the first one that fails, the
// next readable frame is looked for within skipSearchSeconds in at most skipSearchReads reads (each narrowed down to
// its first readable frame), and the schedule is told what was found. The run acts and the schedule decides: what to
// read, whether reading goes on and whether the run is still wanted (its ticket) are the schedule's to say.
//
// Threads. run() runs on a lane of the StreamReader and never touches the engine: it reaches the schedule only
// through Schedule (each event under the engine's lock; what it answers asked of the scheduling queue with no lock
// held) and the files only through the reader. Abandoned (its ticket no longer current), a run ends at its next event,
// and at once when it waits before a retry or for a held read of its stream, for the reader wakes it; a read of its
// own in progress it cannot cut short, and what that brings is dropped by the schedule.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Playback/ReadAheadSchedule.h"
#include "PlivonKit/Playback/StreamReader.h"

namespace PlivonKit {

class ReadAheadRun {
public:
    using Answers = ReadAheadSchedule::Answers;

    /// How far past an unreadable frame the run looks for one it can read, and in how many evenly spaced reads.
    static constexpr int64_t skipSearchSeconds = 1;
    static constexpr int64_t skipSearchReads = 8;

    /// The run's way to the schedule: the engine's, or a test's.
    struct Schedule {
        std::mutex& mutex; ///< the engine's one lock: it protects `schedule`
        ReadAheadSchedule& schedule;
        /// Asks the scheduling queue for what a reading event answered (Answers::takeOver, Answers::look); called on
        /// the run's thread, with no lock held.
        std::function<void(const Answers&)> ask;
    };

    /// What one run takes with it, given when the schedule asks for a run (Answers::startRun).
    struct Ticket {
        uint64_t ticket = 0; ///< the schedule's ticket then: the run counts while it is current
        /// Held until the run ends, also while a read of it is held: nothing the read touches goes away under it.
        std::shared_ptr<AudioDiscData> stream;
        std::vector<std::chrono::milliseconds> retryDelays; ///< the waits before each new try of a failed read
    };

    /// A run of `ticket` that reads on `lane` of `reader` (the lane its work was posted to).
    ReadAheadRun(Schedule schedule, StreamReader& reader, Ticket ticket, uint64_t lane);

    /// Reads until the schedule ends the run or the run is abandoned. The lane's thread.
    void run();

private:
    /// A read tried as often as the ticket says.
    struct Outcome {
        std::shared_ptr<PcmBuffer> buffer; ///< the frames, when read
        std::string error;                 ///< else the last error's description
        /// Else, when the read lay past the end of a file cut short: where that file ends.
        std::optional<AudioDiscData::EarlyFileEnd> fileEnd;
    };

    /// Hands a reading event to the schedule under the lock and asks the scheduling queue for what it answers.
    template <typename Event>
    auto tell(Event event);
    bool isAbandoned() const;

    /// One read through the reader; absent when the run was abandoned before it began.
    std::optional<StreamReader::Outcome> readStream(int64_t position, uint32_t length);
    /// Absent when the run was abandoned.
    std::optional<Outcome> readWithRetries(int64_t position, uint32_t length);
    /// Finds where the failed read's frames stop reading and where readable ones resume, and tells the schedule.
    /// Answers whether the run reads on.
    bool skipUnreadable(int64_t position, int64_t length, const Outcome& outcome);
    bool isReadable(int64_t position, int64_t length);
    int64_t firstUnreadableFrame(int64_t position, int64_t length);
    std::optional<int64_t> nextReadableFrame(int64_t position);

    // Set at construction; the run is one call of run() on one thread.
    Schedule schedule_;
    StreamReader& reader_;
    const Ticket ticket_;
    const uint64_t lane_;
};

} // namespace PlivonKit
