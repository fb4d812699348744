#pragma once
// The threads that read the disc's frame streams, and nothing else: StreamReader never touches the buffering engine.
// Work posted to it runs on its lane (an input queue: "AudioBufferEngine.ioQueue"), and every read of a stream goes
// through read(), which keeps at most one read of a stream in progress (a stream is read by one thread at a time): a
// read that finds its stream busy waits for the read in progress, until that one returns or the caller is abandoned.
//
// A read that does not return (a share that lost its server). abandon() wakes every caller that waits, for a stream
// or before a retry, so that an abandoned one ends at once; and when the lane's thread is inside a read, later work
// goes to a fresh lane (a new queue from the maker), while the old queue is let go: its thread ends by itself once
// its read returns. The caller holds the stream it reads (a shared pointer) until then, so nothing the held read
// touches goes away under it. Without a maker (tests' manual queues), work after an abandoned read queues behind it.
//
// The caller is told, under the reader's lock so that the two never cross, which read it goes on with (its own, once
// begun, or the held one of its stream it waits behind) and when its own returns; what it does with that must not
// call back into the reader.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

class StreamReader {
public:
    using QueueMaker = std::function<std::shared_ptr<SerialQueue>()>;

    /// A read in progress.
    struct Reading {
        uint64_t number = 0;
        const AudioDiscData* stream = nullptr;
        std::optional<size_t> fileIndex; ///< absent: the pregap's silence, which reads no file
        std::chrono::system_clock::time_point since;
        TickClock::TimePoint began{};
        uint64_t lane = 0;
    };
    /// What one read came to: its frames or its error, and where a file cut short ends.
    struct Outcome {
        std::shared_ptr<PcmBuffer> buffer;
        std::exception_ptr error;
        std::optional<AudioDiscData::EarlyFileEnd> fileEnd;
    };
    /// What a caller is told while it reads, and asked.
    struct Watch {
        std::function<bool()> abandoned;             ///< whether its work is no longer wanted
        std::function<void(const Reading&)> awaits;  ///< it goes on with this read of a file
        std::function<void(const Reading&)> returned; ///< its read returned
    };

    /// Reads on `queue`; makes a fresh queue with `makeQueue` when the lane's thread is held inside a read.
    StreamReader(std::shared_ptr<SerialQueue> queue, QueueMaker makeQueue, std::shared_ptr<const TickClock> clock);
    /// Lets the lane go (see end()).
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    /// Runs `work` on the current lane, with the lane's number (for read()).
    void post(std::function<void(uint64_t lane)> work);
    /// Reads `length` frames at `position` of `stream` on lane `lane`; absent when the caller was abandoned before
    /// its read began.
    std::optional<Outcome> read(AudioDiscData& stream, int64_t position, uint32_t length, uint64_t lane,
                                const Watch& watch);
    /// Waits `delay` unless abandoned first; answers whether it was not.
    bool pause(std::chrono::milliseconds delay, const std::function<bool()>& abandoned);
    /// What was posted is no longer wanted: callers that wait are woken, and when the lane's thread is inside a
    /// read, later work goes to a fresh lane.
    void abandon();
    /// No more work: the lane is let go, at once or, held inside a read, once that returns. Never waits for a read.
    void end();

private:
    /// Under mutex_: whether the current lane's thread is inside a read, on a queue of our making.
    bool laneIsReading() const;
    static void letGo(std::shared_ptr<SerialQueue> queue, bool held);

    // Set at construction: any thread.
    const QueueMaker makeQueue_;
    const std::shared_ptr<const TickClock> clock_;
    mutable std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::shared_ptr<SerialQueue> queue_;
    uint64_t lane_ = 1;
    std::vector<Reading> reads_; // at most one per stream
    uint64_t readsBegun_ = 0;
};

} // namespace PlivonKit
