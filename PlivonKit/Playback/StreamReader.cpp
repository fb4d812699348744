#include "PlivonKit/Playback/StreamReader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

StreamReader::StreamReader(std::shared_ptr<SerialQueue> queue, QueueMaker makeQueue,
                           std::shared_ptr<const TickClock> clock)
    : makeQueue_(std::move(makeQueue)), clock_(std::move(clock)), queue_(std::move(queue))
{
}

StreamReader::~StreamReader() { end(); }

void StreamReader::post(std::function<void(uint64_t lane)> work)
{
    std::shared_ptr<SerialQueue> queue;
    uint64_t lane = 0;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
        lane = lane_;
    }
    if (queue) {
        queue->async([work = std::move(work), lane] { work(lane); });
    }
}

bool StreamReader::laneIsReading() const
{
    return makeQueue_ && std::any_of(reads_.begin(), reads_.end(),
                                     [&](const Reading& reading) { return reading.lane == lane_; });
}

void StreamReader::letGo(std::shared_ptr<SerialQueue> queue, bool held)
{
    if (held && queue) {
        // A queue's thread that cannot be joined: the queue's last reference goes with a task behind the held work,
        // released on that thread, which then ends by itself.
        SerialQueue& target = *queue;
        target.async([queue = std::move(queue)] {});
    }
}

void StreamReader::abandon()
{
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        held = laneIsReading();
    }
    // Wakes a caller waiting before a retry, or for a read of its stream: abandoned, it ends at once.
    changed_.notify_all();
    if (!held) {
        return;
    }
    // The lane's thread is inside a system read, which may not return for as long as a share stays away: later work
    // goes to a queue of its own, and the old one ends by itself once its read returns.
    std::shared_ptr<SerialQueue> fresh = makeQueue_();
    std::shared_ptr<SerialQueue> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(queue_, std::move(fresh));
        ++lane_;
    }
    letGo(std::move(old), true);
    Logger::kit("AudioBufferEngine").log(LogLevel::debug, [] {
        return std::string("A read in progress was abandoned: reading goes on through a new input queue.");
    });
}

void StreamReader::end()
{
    std::shared_ptr<SerialQueue> queue;
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        queue = std::move(queue_);
        // Only a queue of our own making is left to end alone: a given one is its owner's to end.
        held = laneIsReading();
    }
    changed_.notify_all();
    letGo(std::move(queue), held);
}

bool StreamReader::pause(std::chrono::milliseconds delay, const std::function<bool()>& abandoned)
{
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, abandoned);
}

std::optional<StreamReader::Outcome> StreamReader::read(AudioDiscData& stream, int64_t position, uint32_t length,
                                                        uint64_t lane, const Watch& watch)
{
    const auto location = stream.locateFrame(position);
    auto ofThisStream = [&](const Reading& reading) { return reading.stream == &stream; };
    Reading mine;
    {
        std::unique_lock lock(mutex_);
        uint64_t told = 0;
        for (;;) {
            if (watch.abandoned()) {
                return std::nullopt;
            }
            auto inProgress = std::find_if(reads_.begin(), reads_.end(), ofThisStream);
            if (inProgress == reads_.end()) {
                break;
            }
            // A read of this stream that was abandoned has not returned. The stream is read by one thread at a time:
            // this one waits for that read, and so does the listener.
            if (inProgress->fileIndex && told != inProgress->number) {
                told = inProgress->number;
                watch.awaits(*inProgress);
            }
            changed_.wait(lock, [&] {
                return watch.abandoned() || std::none_of(reads_.begin(), reads_.end(), ofThisStream);
            });
        }
        mine = Reading{++readsBegun_,
                       &stream,
                       location ? std::optional<size_t>(static_cast<size_t>(location->fileIndex)) : std::nullopt,
                       std::chrono::system_clock::now(),
                       clock_->now(),
                       lane};
        reads_.push_back(mine);
        if (mine.fileIndex) {
            watch.awaits(mine);
        }
    }

    // The read itself, outside the lock: it may not return for as long as a share stays away.
    Outcome outcome;
    try {
        outcome.buffer = stream.readBuffer(position, length);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (!outcome.buffer || outcome.buffer->frameLength() == 0) {
        // Asked while the stream is still this caller's alone.
        outcome.fileEnd = stream.earlyFileEnd(position);
    }
    {
        std::lock_guard lock(mutex_);
        reads_.erase(std::find_if(reads_.begin(), reads_.end(),
                                  [&](const Reading& reading) { return reading.number == mine.number; }));
        watch.returned(mine);
    }
    changed_.notify_all(); // a caller that waits for this stream may read it now
    return outcome;
}

} // namespace PlivonKit
