// The buffering engine's three contexts: population runs on "AudioBufferEngine.ioQueue" read the disc and never
// touch the node or the counters; "AudioBufferEngine.schedulingQueue" owns the queue of buffers, the counters and the
// node's schedule and never waits for anything; the owner's thread configures, resets, starts and tears down, and
// never waits for the input queue, whose thread may be held inside a read that does not return.

#include "PlivonKit/Playback/AudioBufferEngine.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>

#include "PlivonKit/Audio/PlayerNode.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/PlaybackRules.h"
#include "PlivonKit/ValueTypes/LogStatus.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace PlivonKit {

namespace {

const Logger& engineLogger()
{
    static const Logger logger = Logger::kit("AudioBufferEngine");
    return logger;
}

void logInfo(const std::string& message)
{
    logStatusLine(engineLogger(), LogLevel::info, LogStatus::none, std::nullopt, 0, [&] { return message; });
}

/// Buffers the node may hold at once.
constexpr int maximumScheduledBuffers = 3;

/// A time of day as the log gives it ("14:03:07"), local time.
std::string timeOfDay(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    char text[16] = "?";
    if (localtime_r(&seconds, &local) != nullptr) {
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    }
    return text;
}

} // namespace

AudioBufferEngine::AudioBufferEngine()
    : AudioBufferEngine(SerialQueue::make("AudioBufferEngine.ioQueue"),
                        SerialQueue::make("AudioBufferEngine.schedulingQueue"),
                        [] { return SerialQueue::make("AudioBufferEngine.ioQueue"); })
{
}

AudioBufferEngine::AudioBufferEngine(std::shared_ptr<SerialQueue> ioQueue, std::shared_ptr<SerialQueue> schedulingQueue,
                                     IOQueueMaker makeIOQueue)
    : schedulingQueue_(std::move(schedulingQueue)), makeIOQueue_(std::move(makeIOQueue)), ioQueue_(std::move(ioQueue))
{
}

AudioBufferEngine::~AudioBufferEngine()
{
    // Work queued from now on finds the engine gone, and so does a run that comes back from a read or a wait.
    {
        std::lock_guard lock(shared_->mutex);
        shared_->alive.store(false);
        shared_->epoch.fetch_add(1);
    }
    shared_->changed.notify_all();
    isResetting_.store(true);
    generation_.fetch_add(1);
    if (ownerNode_) {
        ownerNode_->stop();
    }
    // Waits for a run that touches the engine between two reads, never for one inside a read: that one holds what it
    // reads, and once back finds the engine gone.
    { std::unique_lock life(shared_->life); }
    schedulingQueue_->sync([] {});
    std::shared_ptr<SerialQueue> queue;
    bool held = false;
    {
        std::lock_guard lock(shared_->mutex);
        queue = std::move(ioQueue_);
        // Only a queue of the engine's own making is left to end by itself: a manual one would keep itself for good.
        held = laneIsReading();
    }
    letQueueGo(std::move(queue), held);
    schedulingQueue_->sync([] {});
}

void AudioBufferEngine::letQueueGo(std::shared_ptr<SerialQueue> queue, bool held)
{
    if (held && queue) {
        // A queue's thread that cannot be joined: the queue's last reference goes with a task behind the held run,
        // released on that thread, which then ends by itself.
        SerialQueue& target = *queue;
        target.async([queue = std::move(queue)] {});
    }
}

bool AudioBufferEngine::laneIsReading() const
{
    return makeIOQueue_ && std::any_of(shared_->reads.begin(), shared_->reads.end(),
                                       [&](const Reading& reading) { return reading.lane == lane_.get(); });
}

int AudioBufferEngine::reserveBufferCount(BufferReserve reserve, AudioBlock block)
{
    return reserve.wholeSeconds() * block.rawValue();
}

std::optional<uint32_t> AudioBufferEngine::framesPerBuffer(const AudioDisc& disc, AudioBlock block)
{
    auto rate = PlaybackRules::integerSampleRate(disc.sampleRate());
    if (!rate) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*rate / block.rawValue());
}

uint32_t AudioBufferEngine::nextBufferLength(const AudioDisc& disc, int64_t position, uint32_t framesPerBuffer)
{
    auto next = disc.cuesAround(position).next;
    if (next && next->keyFrame > position) {
        int64_t untilCue = next->keyFrame - position;
        return untilCue < framesPerBuffer ? static_cast<uint32_t>(untilCue) : framesPerBuffer;
    }
    return framesPerBuffer;
}

void AudioBufferEngine::later(const std::shared_ptr<SerialQueue>& queue, std::function<void()> work,
                              std::chrono::steady_clock::duration delay)
{
    auto guarded = [shared = shared_, work = std::move(work)] {
        if (shared->alive.load()) {
            work();
        }
    };
    if (delay > std::chrono::steady_clock::duration::zero()) {
        queue->asyncAfter(delay, std::move(guarded));
    } else {
        queue->async(std::move(guarded));
    }
}

void AudioBufferEngine::configure(Configuration configuration)
{
    ownerNode_ = configuration.audioPlayerNode;
    schedulingQueue_->sync([&] {
        auto& state = scheduling_;
        state.node = std::move(configuration.audioPlayerNode);
        state.disc = std::move(configuration.disc);
        state.session = std::move(configuration.dataReadSession);
        state.reserve = configuration.reserve;
        state.block = configuration.block;
        state.dequeCapacity = std::max(configuration.dequeCapacity, 0);
        state.granularity = configuration.levelCallbackGranularity;
        state.onBufferConsumed = std::move(configuration.onBufferConsumed);
        state.onAbsolutePositionChanged = std::move(configuration.onAbsolutePositionChanged);
        state.onBufferingLevelChanged = std::move(configuration.onBufferingLevelChanged);
        state.onReadFailed = std::move(configuration.onReadFailed);
        state.onReadStalled = std::move(configuration.onReadStalled);
        state.stall.reset();
        state.retryDelays = std::move(configuration.readRetryDelays);
        state.deque = BoundedDeque<Block>(static_cast<size_t>(state.dequeCapacity));
        state.readFailure.reset();
        state.readFailureReported = false;
    });
    // The jumps of another disc mean nothing here; the owner gives this one's.
    std::lock_guard lock(jumpsMutex_);
    jumps_.clear();
}

uint64_t AudioBufferEngine::abandonReading()
{
    uint64_t epoch = 0;
    bool held = false;
    {
        std::lock_guard lock(shared_->mutex);
        epoch = shared_->epoch.fetch_add(1) + 1;
        shared_->awaited.reset();
        held = laneIsReading();
    }
    // Wakes a run waiting before a retry, or for a read of its stream: it ends at once.
    shared_->changed.notify_all();
    if (held) {
        // The input queue's thread is inside a system read, which may not return for as long as a share stays away:
        // the next runs go to a queue of their own, and the old one ends by itself once its read returns.
        std::shared_ptr<SerialQueue> fresh = makeIOQueue_();
        std::shared_ptr<SerialQueue> old;
        {
            std::lock_guard lock(shared_->mutex);
            old = std::exchange(ioQueue_, std::move(fresh));
            lane_ = std::make_shared<Lane>();
        }
        letQueueGo(std::move(old), true);
        engineLogger().log(LogLevel::debug, [] {
            return std::string("A read in progress was abandoned: reading goes on through a new input queue.");
        });
    }
    return epoch;
}

void AudioBufferEngine::reset(int64_t frame)
{
    uint64_t generation = generation_.fetch_add(1) + 1;
    isResetting_.store(true);
    const uint64_t epoch = abandonReading();
    if (ownerNode_) {
        ownerNode_->stop();
    }
    schedulingQueue_->sync([&] { resetScheduling(frame, generation, epoch, false); });
    logInfo("Buffering engine reset.");
    isResetting_.store(false);
}

void AudioBufferEngine::tearDown()
{
    logInfo("Tearing down buffering engine...");
    uint64_t generation = generation_.fetch_add(1) + 1;
    isResetting_.store(true);
    const uint64_t epoch = abandonReading();
    if (ownerNode_) {
        ownerNode_->stop();
    }
    schedulingQueue_->sync([&] { resetScheduling(0, generation, epoch, true); });
    ownerNode_ = nullptr;
    isResetting_.store(false);
}

void AudioBufferEngine::resetScheduling(int64_t frame, uint64_t generation, uint64_t epoch, bool forget)
{
    auto& state = scheduling_;
    state.generation = generation;
    state.epoch = epoch;
    state.readOn = frame;
    // No run of an earlier epoch adds to these any more, and buffers of one still on their way are dropped where they
    // arrive: none of them is ahead.
    currentBufferingPosition_.store(frame);
    buffersAhead_.store(0);
    readingHeld_.store(false);
    state.currentlyScheduledBuffers = 0;
    state.unheardBuffers = 0;
    state.playbackPosition = frame;
    state.schedulingPosition = frame;
    state.scheduled.clear();
    state.scheduledFrames = 0;
    state.playPending = false;
    state.readingStarted = false;
    if (forget) {
        state.deque = BoundedDeque<Block>(0);
        state.displayBuffersInMemory = 0;
    } else {
        state.deque.clear(); // keeps the storage
    }
    state.buffersInMemory = 0;
    state.isIOPopulating = false;
    state.readFailure.reset();
    state.readFailureReported = false;
    state.ranDry = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->waiting = Waiting::no;
    }
    // A read still in progress is no longer waited for: the owner reads elsewhere, or nothing.
    if (state.stall) {
        endStall(false);
    }
    updateBufferingLevel();
    if (forget) {
        state.node = nullptr;
        state.disc = nullptr;
        state.session = nullptr;
    }
}

void AudioBufferEngine::setJumps(const std::vector<Jump>& jumps)
{
    JumpMap map;
    for (const Jump& jump : jumps) {
        map[jump.from] = jump.to;
    }
    {
        std::lock_guard lock(jumpsMutex_);
        if (map == jumps_) {
            return;
        }
        jumps_ = std::move(map);
    }
    // The run in progress is abandoned, its read too: what it handed over before is queued on the scheduling queue
    // ahead of the task below, which sees everything that arrived; what comes after is dropped, and read again.
    replanning_.store(true);
    const uint64_t epoch = abandonReading();
    schedulingQueue_->sync([this, epoch] { followNewJumps(epoch); });
}

std::optional<int64_t> AudioBufferEngine::frameAfter(int64_t end, int64_t frameLength)
{
    // The last frame of the stream is never read (see populate): reaching it is reaching the end.
    const int64_t at = end >= frameLength - 1 ? frameLength : end;
    std::lock_guard lock(jumpsMutex_);
    auto found = jumps_.find(at);
    return found == jumps_.end() ? std::optional<int64_t>(end) : found->second;
}

void AudioBufferEngine::followNewJumps(uint64_t epoch)
{
    auto& state = scheduling_;
    replanning_.store(false);
    state.epoch = epoch;
    state.isIOPopulating = false; // its run was abandoned
    if (isResetting_.load() || !state.session) {
        return;
    }
    const int64_t frameLength = state.session->frameLength();
    // The first buffer, in the order they play, after which the new jumps go on elsewhere than it was read.
    const size_t onNode = state.scheduled.size();
    const size_t count = onNode + state.deque.count();
    auto blockAt = [&](size_t i) -> Block& { return i < onNode ? state.scheduled[i] : state.deque[i - onNode]; };
    size_t first = count;
    std::optional<int64_t> next;
    for (size_t i = 0; i < count; ++i) {
        next = frameAfter(blockAt(i).end(), frameLength);
        if (next != blockAt(i).next) {
            first = i;
            break;
        }
    }
    if (first < count) {
        // What follows it goes, unheard: off the node what the graph has not begun to take, and the whole queue.
        const size_t staleOnNode = first + 1 < onNode ? onNode - first - 1 : 0;
        const size_t unscheduled = staleOnNode > 0 && state.node ? state.node->unscheduleLast(staleOnNode) : 0;
        int dropped = 0;
        for (size_t i = 0; i < unscheduled; ++i) {
            state.scheduledFrames -= static_cast<int64_t>(state.scheduled.back().buffer->frameLength());
            state.scheduled.pop_back();
            --state.currentlyScheduledBuffers;
            --state.unheardBuffers;
            ++dropped;
        }
        while (state.scheduled.size() + state.deque.count() > first + 1 && !state.deque.isEmpty()) {
            state.deque.popBack();
            ++dropped;
        }
        state.buffersInMemory -= dropped;
        if (unscheduled == staleOnNode) {
            blockAt(first).next = next;
        } else {
            // The graph has taken some of the old way already: that will be heard, and the owner, who follows the
            // new jumps, goes where they lead once it hears it. Reading goes on after it the old way meanwhile.
            engineLogger().log(LogLevel::info, [&] {
                return std::to_string(staleOnNode - unscheduled) +
                       " buffers read before the jumps changed are on their way to the device.";
            });
        }
        if (!state.scheduled.empty()) {
            const Block& last = state.scheduled.back();
            state.schedulingPosition = last.next.value_or(last.end());
        }
        const Block& last = state.deque.isEmpty() ? state.scheduled.back() : state.deque[state.deque.count() - 1];
        state.readOn = last.next;
        // Reading may have failed along the old way; the new way reads for itself.
        state.readFailure.reset();
        state.readFailureReported = false;
        updateBufferingLevel();
    }
    // What the abandoned run read and had not handed over is dropped where it arrives: reading goes on after what
    // arrived, and what arrived is all that is ahead.
    buffersAhead_.store(static_cast<int>(state.deque.count()) +
                        std::max(0, state.currentlyScheduledBuffers - maximumScheduledBuffers));
    if (state.readOn) {
        currentBufferingPosition_.store(*state.readOn);
    }
    readingHeld_.store(!state.readOn.has_value());
    if (!isResetting_.load() && state.node) {
        scheduleBuffers();
        if (state.readingStarted && hasRoom(state.dequeCapacity)) {
            startOnSchedulingQueue();
        }
    }
}

void AudioBufferEngine::start()
{
    schedulingQueue_->sync([this] {
        scheduling_.readingStarted = true;
        startOnSchedulingQueue();
    });
}

void AudioBufferEngine::startPlaying()
{
    schedulingQueue_->sync([this] {
        scheduling_.readingStarted = true;
        scheduling_.playPending = true;
        startOnSchedulingQueue();
        playIfReady();
        noteWhetherWaitingToStart();
    });
}

void AudioBufferEngine::playIfReady()
{
    auto& state = scheduling_;
    if (!state.playPending || !state.node || isResetting_.load() || !isReadyToPlay()) {
        return;
    }
    state.playPending = false;
    state.node->play();
    noteWhetherWaitingToStart();
}

bool AudioBufferEngine::isReadyToPlay() const
{
    const auto& state = scheduling_;
    if (!state.session || !state.disc) {
        return true; // nothing will ever be scheduled
    }
    auto perBuffer = framesPerBuffer(*state.disc, state.block);
    if (!perBuffer || *perBuffer == 0 || state.currentlyScheduledBuffers >= schedulableBuffers()) {
        return true;
    }
    if (state.scheduledFrames >= static_cast<int64_t>(state.node->renderAheadFrames()) + *perBuffer) {
        return true;
    }
    // The run ended with everything there is to read (up to the stream's end, a stop, or what cannot be read).
    return state.deque.isEmpty() && !state.isIOPopulating;
}

void AudioBufferEngine::startOnSchedulingQueue()
{
    auto& state = scheduling_;
    if (!state.session || !state.disc || isResetting_.load() || replanning_.load() || state.isIOPopulating) {
        return;
    }
    if (state.generation != generation_.load() || state.readFailure || readingHeld_.load()) {
        return;
    }
    if (state.session->audioFileURLs().empty()) {
        return;
    }
    auto perBuffer = framesPerBuffer(*state.disc, state.block);
    if (!perBuffer || *perBuffer == 0) {
        return; // a rate below the buffers per second would read nothing, forever
    }
    int64_t frameLength = state.session->frameLength();
    if (currentBufferingPosition_.load() >= frameLength - 1) {
        return;
    }
    if (state.epoch != shared_->epoch.load()) {
        return; // the owner's reset, tear-down or new jumps are on their way here, and start reading again
    }
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<Lane> lane;
    {
        std::lock_guard lock(shared_->mutex);
        queue = ioQueue_;
        lane = lane_;
    }
    state.isIOPopulating = true;
    Run run{state.generation, state.epoch,         std::move(lane), shared_,        state.session,
            state.disc,       frameLength,         state.dequeCapacity, *perBuffer, state.retryDelays,
            refillBuffers()};
    if (state.playPending && state.node && state.deque.isEmpty() && state.currentlyScheduledBuffers == 0) {
        run.firstHandOverFrames = static_cast<int64_t>(state.node->renderAheadFrames()) + *perBuffer;
    }
    startRun(queue, std::move(run));
}

void AudioBufferEngine::startRun(const std::shared_ptr<SerialQueue>& queue, Run run)
{
    queue->async([this, run = std::move(run)] {
        // The engine is touched only while this is held: a read or a wait lets go of it (see Shared).
        std::shared_lock life(run.shared->life);
        if (!run.shared->alive.load()) {
            return;
        }
        run.lane->life = &life;
        try {
            populate(run);
        } catch (const RunEnded&) {
            // Abandoned, or the engine is gone: nothing more to do, and nothing of the engine to touch.
        }
        run.lane->life = nullptr;
    });
}

bool AudioBufferEngine::isCurrentRun(const Run& run)
{
    return run.shared->epoch.load() == run.epoch;
}

void AudioBufferEngine::populate(const Run& run)
{
    Lane& lane = *run.lane;
    if (lane.generation != run.generation) {
        // A reset came: no frames are known to be unreadable any more.
        lane.generation = run.generation;
        lane.unreadableFrom = INT64_MAX;
        lane.skipUntil = 0;
        lane.stopReadingAt.reset();
    }
    lane.readBuffers.clear(); // what an abandoned run left
    std::optional<ReadFailure> failure;
    int64_t framesRead = 0;
    while (isCurrentRun(run)) {
        int64_t position = currentBufferingPosition_.load();
        // The last frame of the stream is never read: a run ends one frame before it.
        if (position >= run.frameLength - 1) {
            break;
        }
        // Exactly there: a jump may lead past the frames that cannot be read.
        if (lane.stopReadingAt && position == lane.stopReadingAt->position) {
            failure = lane.stopReadingAt;
            break;
        }
        // What the queue holds once every buffer handed over before has been added, without asking the
        // scheduling queue (a round trip that woke two threads for every buffer read).
        if (buffersAhead_.load() >= run.capacity) {
            break;
        }
        int64_t length = nextBufferLength(*run.disc, position, run.framesPerBuffer);
        std::shared_ptr<PcmBuffer> buffer;
        if (position >= lane.unreadableFrom && position < lane.skipUntil) {
            // Frames that could not be read play as silence, so every later frame keeps its place.
            auto count = static_cast<uint32_t>(std::min(length, lane.skipUntil - position));
            buffer = PcmBuffer::make(run.session->processingFormat(), count);
            buffer->setFrameLength(count);
        } else {
            // A read stops short of frames known to be unreadable; what lies before them plays.
            for (int64_t bound : {lane.unreadableFrom, lane.stopReadingAt ? lane.stopReadingAt->position : INT64_MAX}) {
                if (position < bound && bound < position + length) {
                    length = bound - position;
                }
            }
            ReadOutcome outcome = readWithRetries(run, position, static_cast<uint32_t>(length));
            if (!outcome.buffer) {
                // A read past the end of a file cut short fails whole (one that reaches the end stops short
                // there), so the end lies where it began.
                const auto& fileEnd = outcome.fileEnd;
                int64_t unreadable = fileEnd ? position : firstUnreadableFrame(run, position, length);
                std::string fileName;
                if (auto location = run.session->locateFrame(unreadable)) {
                    fileName = run.session->audioFileURLs()[static_cast<size_t>(location->fileIndex)].lastPathComponent();
                }
                if (fileEnd) {
                    engineLogger().log(LogLevel::error, [&] {
                        return "Audio file '" + fileName + "' ends at frame " + std::to_string(fileEnd->end) +
                               ", before the length its header states (frame " + std::to_string(fileEnd->statedEnd) +
                               ").";
                    });
                }
                std::optional<int64_t> readable = nextReadableFrame(run, unreadable);
                if (!isCurrentRun(run)) {
                    break;
                }
                if (readable) {
                    lane.unreadableFrom = unreadable;
                    lane.skipUntil = *readable;
                    engineLogger().log(LogLevel::error, [&] {
                        return "Frames " + std::to_string(unreadable) + " to " + std::to_string(*readable - 1) +
                               " could not be read; they play as silence.";
                    });
                } else {
                    lane.stopReadingAt = ReadFailure{fileName, unreadable, outcome.error, fileEnd};
                }
                continue; // reads what lies before the unreadable frames, then skips or stops there
            }
            buffer = std::move(outcome.buffer);
        }
        const int64_t end = position + buffer->frameLength();
        const std::optional<int64_t> next = frameAfter(end, run.frameLength);
        int ahead = 0;
        {
            // Counted only while the run is current: a reset or new jumps that came meanwhile count afresh.
            std::lock_guard lock(run.shared->mutex);
            if (!isCurrentRun(run)) {
                break;
            }
            currentBufferingPosition_.store(next.value_or(end));
            if (!next) {
                readingHeld_.store(true); // until new jumps or a reset
            }
            ahead = buffersAhead_.fetch_add(1) + 1;
        }
        framesRead += buffer->frameLength();
        lane.readBuffers.push_back(Block{std::move(buffer), position, next});
        if (ahead >= run.capacity || !next || *next >= run.frameLength - 1) {
            handOver(run, true); // the run ends with this buffer: one wake-up of the scheduling queue for both
            return;
        }
        // What a node about to play waits for goes over at once, in one piece. After that, a queue that runs short
        // gets each buffer at once; otherwise they go in groups, so that topping up a full queue wakes the
        // scheduling queue once, not for every buffer.
        if (framesRead >= run.firstHandOverFrames &&
            (ahead <= run.handOverBuffers ||
             lane.readBuffers.size() >= static_cast<size_t>(run.handOverBuffers))) {
            handOver(run, false);
        }
    }
    handOver(run, true, std::move(failure));
}

void AudioBufferEngine::handOver(const Run& run, bool ended, std::optional<ReadFailure> failure)
{
    Lane& lane = *run.lane;
    if (lane.readBuffers.empty() && !ended) {
        return;
    }
    {
        std::lock_guard lock(run.shared->mutex);
        if (!isCurrentRun(run)) {
            lane.readBuffers.clear(); // abandoned: the owner's reset or new jumps started reading afresh
            return;
        }
        ++run.shared->batchesHandedOver;
        if (!lane.readBuffers.empty() && run.shared->waiting == Waiting::ranDry) {
            run.shared->waiting = Waiting::no; // the node has something to play again, or will have once this arrives
        }
    }
    later(schedulingQueue_, [this, buffers = std::exchange(lane.readBuffers, {}), generation = run.generation,
                             epoch = run.epoch, capacity = run.capacity, ended,
                             failure = std::move(failure)]() mutable {
        ++scheduling_.batchesTaken;
        if (epoch != scheduling_.epoch) {
            return; // abandoned after it was sent: read along jumps that changed, or before a reset
        }
        for (auto& block : buffers) {
            enqueue(std::move(block), generation);
        }
        if (ended) {
            populationEnded(generation, capacity, std::move(failure));
        }
    });
}

AudioBufferEngine::ReadOutcome AudioBufferEngine::readWithRetries(const Run& run, int64_t position, uint32_t length)
{
    ReadOutcome outcome;
    for (size_t attempt = 0;; ++attempt) {
        StreamRead read = readStream(run, position, length);
        try {
            if (read.error) {
                std::rethrow_exception(read.error);
            }
            if (read.buffer && read.buffer->frameLength() > 0) {
                outcome.buffer = std::move(read.buffer);
                return outcome;
            }
            // A reader that answers nothing would otherwise be asked for the same frame forever.
            outcome.error = "The audio data could not be read at frame " + std::to_string(position) + ".";
        } catch (const LocalizedError& error) {
            outcome.error = error.localizedDescription();
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        if (read.fileEnd) {
            outcome.fileEnd = read.fileEnd;
            return outcome; // past the end of a file cut short: no new try finds more there
        }
        engineLogger().log(LogLevel::error, [&] { return outcome.error; });
        if (attempt >= run.retryDelays.size()) {
            return outcome;
        }
        if (!waitBeforeRetry(run, run.retryDelays[attempt])) {
            throw RunEnded{};
        }
    }
}

void AudioBufferEngine::waitAway(const Run& run, const std::function<bool()>& done,
                                 std::optional<std::chrono::milliseconds> timeout)
{
    Shared& shared = *run.shared;
    run.lane->life->unlock();
    {
        std::unique_lock lock(shared.mutex);
        auto over = [&] { return !shared.alive.load() || !isCurrentRun(run) || done(); };
        if (timeout) {
            shared.changed.wait_for(lock, *timeout, over);
        } else {
            shared.changed.wait(lock, over);
        }
    }
    // Taken back with no other lock held: the destructor holds it whole only while nothing else.
    run.lane->life->lock();
    if (!shared.alive.load()) {
        throw RunEnded{};
    }
}

AudioBufferEngine::StreamRead AudioBufferEngine::readStream(const Run& run, int64_t position, uint32_t length)
{
    Shared& shared = *run.shared;
    const AudioDiscData* session = run.session.get();
    const auto location = session->locateFrame(position);
    auto ofThisStream = [&](const Reading& reading) { return reading.session == session; };
    uint64_t number = 0;
    for (;;) {
        std::optional<uint64_t> awaitedFromItsStart;
        bool busy = false;
        {
            std::lock_guard lock(shared.mutex);
            if (!isCurrentRun(run)) {
                throw RunEnded{};
            }
            auto inProgress = std::find_if(shared.reads.begin(), shared.reads.end(), ofThisStream);
            if (inProgress == shared.reads.end()) {
                number = ++shared.readsBegun;
                shared.reads.push_back(Reading{number, session, run.lane.get(), location.has_value(),
                                               location ? static_cast<size_t>(location->fileIndex) : 0,
                                               std::chrono::system_clock::now(), std::chrono::steady_clock::now(),
                                               false});
                if (location) {
                    shared.awaited = number;
                    if (shared.waiting == Waiting::ranDry) {
                        awaitedFromItsStart = number;
                    }
                }
            } else {
                // A read of this stream that a reset or new jumps abandoned has not returned. The stream is read
                // by one thread at a time: this run waits for that read, and so does the listener.
                busy = true;
                if (inProgress->ofFile && shared.awaited != inProgress->number) {
                    shared.awaited = inProgress->number;
                    if (shared.waiting == Waiting::ranDry) {
                        awaitedFromItsStart = inProgress->number;
                    }
                }
            }
        }
        if (awaitedFromItsStart) {
            // Everything read has been heard already: the listener waits for this read from its start.
            later(schedulingQueue_, [this, number = *awaitedFromItsStart] { reportStall(number); });
        }
        if (!busy) {
            break;
        }
        waitAway(run, [&] { return std::none_of(shared.reads.begin(), shared.reads.end(), ofThisStream); });
    }

    // The read itself, away from the engine: it may not return for as long as a share stays away, and the engine
    // may be gone by then. The run holds the stream and its readers meanwhile.
    StreamRead read;
    run.lane->life->unlock();
    try {
        read.buffer = run.session->readBuffer(position, length);
    } catch (...) {
        read.error = std::current_exception();
    }
    if (!read.buffer || read.buffer->frameLength() == 0) {
        // Asked while the stream is still this run's alone.
        read.fileEnd = run.session->earlyFileEnd(position);
    }
    run.lane->life->lock();
    if (!shared.alive.load()) {
        throw RunEnded{};
    }
    bool reported = false;
    bool current = false;
    {
        std::lock_guard lock(shared.mutex);
        auto done = std::find_if(shared.reads.begin(), shared.reads.end(),
                                 [&](const Reading& reading) { return reading.number == number; });
        if (done != shared.reads.end()) {
            reported = done->reported;
            shared.reads.erase(done);
        }
        if (shared.awaited == number) {
            shared.awaited.reset();
        }
        current = isCurrentRun(run);
    }
    shared.changed.notify_all(); // a run that waits for this stream may read it now
    if (reported) {
        later(schedulingQueue_, [this, number] { readAnswered(number); });
    }
    if (!current) {
        throw RunEnded{}; // what it read belongs to a reset or new jumps that came meanwhile: dropped
    }
    return read;
}

std::shared_ptr<PcmBuffer> AudioBufferEngine::readBuffer(const Run& run, int64_t position, uint32_t length)
{
    StreamRead read = readStream(run, position, length);
    if (read.error) {
        std::rethrow_exception(read.error);
    }
    return std::move(read.buffer);
}

bool AudioBufferEngine::waitBeforeRetry(const Run& run, std::chrono::milliseconds delay)
{
    handOver(run, false); // what was read before the failing read plays while this run waits
    waitAway(run, [] { return false; }, delay);
    return isCurrentRun(run);
}

bool AudioBufferEngine::isReadable(const Run& run, int64_t position, int64_t length)
{
    try {
        auto buffer = readBuffer(run, position, static_cast<uint32_t>(length));
        return buffer && buffer->frameLength() == static_cast<uint32_t>(length);
    } catch (const std::exception&) {
        return false;
    }
}

int64_t AudioBufferEngine::firstUnreadableFrame(const Run& run, int64_t position, int64_t length)
{
    // The longest prefix of the failed read that reads.
    int64_t readable = 0;
    int64_t failing = length;
    while (failing - readable > 1 && isCurrentRun(run)) {
        int64_t middle = readable + (failing - readable) / 2;
        (isReadable(run, position, middle) ? readable : failing) = middle;
    }
    return position + readable;
}

std::optional<int64_t> AudioBufferEngine::nextReadableFrame(const Run& run, int64_t position)
{
    // A few evenly spaced reads bound the effort: in a long stretch of damage every one fails, and each can cost a
    // search through it. The step that finds a readable frame is then narrowed down to its first readable frame, so
    // no readable audio is lost.
    auto rate = PlaybackRules::integerSampleRate(run.session->processingFormat().sampleRate);
    if (!rate) {
        return std::nullopt;
    }
    const int64_t window = skipSearchSeconds * *rate;
    const int64_t step = std::max<int64_t>(1, window / skipSearchReads);
    const int64_t end = std::min(run.frameLength - 1, position + window + 1);
    int64_t unreadable = position;
    for (int64_t probe = position + step; probe < end; probe += step) {
        if (!isCurrentRun(run)) {
            return std::nullopt;
        }
        if (!isReadable(run, probe, 1)) {
            unreadable = probe;
            continue;
        }
        int64_t readable = probe;
        while (readable - unreadable > 1 && isCurrentRun(run)) {
            int64_t middle = unreadable + (readable - unreadable) / 2;
            (isReadable(run, middle, 1) ? readable : unreadable) = middle;
        }
        return readable;
    }
    return std::nullopt;
}

void AudioBufferEngine::enqueue(Block block, uint64_t generation)
{
    auto& state = scheduling_;
    if (isResetting_.load() || generation != state.generation) {
        return; // read for a position that a reset has abandoned
    }
    const std::optional<int64_t> next = block.next;
    if (!state.deque.pushBack(std::move(block))) {
        buffersAhead_.fetch_sub(1);
        return; // cannot happen: a run stops at the capacity it took with it
    }
    state.readOn = next;
    ++state.buffersInMemory;
    state.ranDry = false;
    updateBufferingLevel();
    if (isResetting_.load() || !state.node) {
        return;
    }
    scheduleBuffers();
    if (hasRoom(state.dequeCapacity)) {
        startOnSchedulingQueue();
    }
}

int AudioBufferEngine::schedulableBuffers() const
{
    // Three, plus as many as the graph may render ahead of the device: the node must still hold buffers when the
    // render side comes back for more, or it would play silence while the next one is on its way.
    const auto& state = scheduling_;
    if (!state.node || !state.disc) {
        return maximumScheduledBuffers;
    }
    auto perBuffer = framesPerBuffer(*state.disc, state.block);
    if (!perBuffer || *perBuffer == 0) {
        return maximumScheduledBuffers;
    }
    const uint32_t ahead = state.node->renderAheadFrames();
    int wanted = maximumScheduledBuffers + static_cast<int>((ahead + *perBuffer - 1) / *perBuffer);
    // Never more than half of what the node holds: right after a seek, the slots of the stopped schedule may not
    // have come free yet.
    return std::min(wanted, static_cast<int>(PlayerNode::scheduleCapacity / 2));
}

bool AudioBufferEngine::hasRoom(int capacity) const
{
    // Buffers scheduled beyond the three count against the queue, so that a full engine holds one reserve's worth.
    const auto& state = scheduling_;
    size_t extra = static_cast<size_t>(std::max(0, state.currentlyScheduledBuffers - maximumScheduledBuffers));
    return state.deque.count() + extra < static_cast<size_t>(std::max(capacity, 0));
}

void AudioBufferEngine::scheduleBuffers()
{
    auto& state = scheduling_;
    const int schedulable = schedulableBuffers();
    while (state.currentlyScheduledBuffers < schedulable && !isResetting_.load() && !state.deque.isEmpty()) {
        if (state.node->freeSlots() == 0) {
            // Stopped schedules whose slots the notifier has not emptied yet fill the node: try again after it has
            // run, rather than lose the buffer.
            if (!std::exchange(state.scheduleRetryPosted, true)) {
                later(schedulingQueue_, [this] {
                    scheduling_.scheduleRetryPosted = false;
                    std::this_thread::yield();
                    if (!isResetting_.load() && scheduling_.node) {
                        scheduleBuffers();
                    }
                });
            }
            break;
        }
        Block block = *state.deque.popFront();
        std::shared_ptr<PcmBuffer> buffer = block.buffer;
        const int64_t start = block.start;
        state.schedulingPosition = block.next.value_or(block.end());
        state.scheduledFrames += static_cast<int64_t>(buffer->frameLength());
        state.scheduled.push_back(std::move(block));
        ++state.currentlyScheduledBuffers;
        if (state.currentlyScheduledBuffers <= maximumScheduledBuffers) {
            buffersAhead_.fetch_sub(1); // one of the three: no longer ahead (those beyond count until taken)
        }
        ++state.unheardBuffers;
        // Two completions: taken by the graph (room on the node for the next buffer) and heard (the position).
        auto consumed = [shared = shared_, this, generation = state.generation]() {
            if (shared->alive.load()) {
                nodeCompleted(nullptr, generation);
            }
        };
        auto playedBack = [shared = shared_, this, buffer, generation = state.generation]() {
            if (shared->alive.load()) {
                nodeCompleted(buffer, generation);
            }
        };
        state.node->scheduleBuffer(std::move(buffer), std::move(playedBack), std::move(consumed), start);
    }
    playIfReady();
}

void AudioBufferEngine::nodeCompleted(std::shared_ptr<PcmBuffer> heard, uint64_t generation)
{
    // The node runs the completions of one pass back to back, much faster than a sleeping queue wakes: the first
    // queues the task and the others of the pass join it before it runs.
    {
        std::lock_guard lock(completionsMutex_);
        completions_.push_back(NodeCompletion{std::move(heard), generation});
        if (std::exchange(completionsPosted_, true)) {
            return;
        }
    }
    later(schedulingQueue_, [this] { handleNodeCompletions(); });
}

void AudioBufferEngine::handleNodeCompletions()
{
    {
        std::lock_guard lock(completionsMutex_);
        completionsTaken_.swap(completions_);
        completionsPosted_ = false;
    }
    for (NodeCompletion& completion : completionsTaken_) {
        if (completion.heard) {
            bufferConsumed(completion.heard, completion.generation);
        } else {
            bufferTaken(completion.generation);
        }
    }
    completionsTaken_.clear(); // keeps the storage; the buffers are released here, on the scheduling queue
}

void AudioBufferEngine::bufferTaken(uint64_t generation)
{
    auto& state = scheduling_;
    if (isResetting_.load() || generation != state.generation) {
        return; // a completion the node delivered for a buffer of before the last reset
    }
    if (state.currentlyScheduledBuffers > maximumScheduledBuffers) {
        buffersAhead_.fetch_sub(1); // one beyond the three moves into them
    }
    --state.currentlyScheduledBuffers;
    --state.buffersInMemory;
    updateBufferingLevel();
    if (isResetting_.load() || !state.node) {
        return;
    }
    scheduleBuffers();
    // A full queue reads again once it has room for a group of buffers: one run, one read wake-up and one hand-over
    // for each group, rather than one of each for every buffer played.
    if (hasRoom(state.dequeCapacity - refillBuffers() + 1)) {
        startOnSchedulingQueue();
    }
}

int AudioBufferEngine::refillBuffers() const
{
    const auto& state = scheduling_;
    return std::max(1, std::min(state.block.rawValue() / 2, state.dequeCapacity / 4));
}

void AudioBufferEngine::bufferConsumed(const std::shared_ptr<PcmBuffer>& buffer, uint64_t generation)
{
    auto& state = scheduling_;
    if (isResetting_.load() || generation != state.generation) {
        return; // a completion the node delivered for a buffer of before the last reset
    }
    // The node completes in the order it was given its buffers.
    while (!state.scheduled.empty() && state.scheduled.front().buffer != buffer) {
        state.scheduledFrames -= static_cast<int64_t>(state.scheduled.front().buffer->frameLength());
        state.scheduled.pop_front();
    }
    if (state.scheduled.empty()) {
        return;
    }
    const Block heard = std::move(state.scheduled.front());
    state.scheduled.pop_front();
    state.scheduledFrames -= static_cast<int64_t>(buffer->frameLength());
    --state.unheardBuffers;
    const int64_t end = heard.end();
    std::optional<int64_t> jumpedTo;
    if (heard.next && *heard.next != end) {
        jumpedTo = heard.next;
    }
    state.playbackPosition = jumpedTo.value_or(end);
    if (state.onAbsolutePositionChanged) {
        state.onAbsolutePositionChanged(end, jumpedTo, generation);
    }
    if (state.onBufferConsumed) {
        state.onBufferConsumed(buffer, generation);
    }
    reportReadFailureIfDue();
    noteWhetherDry();
}

void AudioBufferEngine::noteWhetherDry()
{
    auto& state = scheduling_;
    if (state.ranDry || !state.deque.isEmpty() || state.currentlyScheduledBuffers > 0 || state.unheardBuffers > 0 ||
        isResetting_.load()) {
        return;
    }
    uint64_t number = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->batchesHandedOver != state.batchesTaken) {
            return; // buffers are on their way
        }
        state.ranDry = true;
        shared_->waiting = Waiting::ranDry;
        if (!shared_->awaited) {
            return; // a read that begins before a buffer comes is waited for from its start
        }
        number = *shared_->awaited;
    }
    reportStall(number);
}

void AudioBufferEngine::noteWhetherWaitingToStart()
{
    auto& state = scheduling_;
    {
        std::lock_guard lock(shared_->mutex);
        const Waiting waiting = state.playPending ? Waiting::toStart : Waiting::no;
        if (shared_->waiting == Waiting::ranDry || shared_->waiting == waiting) {
            return;
        }
        shared_->waiting = waiting;
    }
    if (state.playPending) {
        // The reads of Play or of a seek are waited for as a matter of course: only one that lasts is told.
        later(schedulingQueue_, [this, wait = ++state.startWaits] { checkStartStall(wait); }, startStallGrace);
    }
}

void AudioBufferEngine::checkStartStall(uint64_t wait)
{
    auto& state = scheduling_;
    if (wait != state.startWaits || !state.playPending || isResetting_.load()) {
        return; // the node started, or another wait began
    }
    std::optional<uint64_t> number;
    {
        std::lock_guard lock(shared_->mutex);
        number = shared_->awaited;
    }
    if (number) {
        reportStall(*number);
    } else {
        // Between two reads: the next one is looked at after another while, if the node still waits.
        later(schedulingQueue_, [this, wait] { checkStartStall(wait); }, startStallGrace);
    }
}

void AudioBufferEngine::reportStall(uint64_t number)
{
    auto& state = scheduling_;
    if (state.stall || isResetting_.load() || (!state.ranDry && !state.playPending)) {
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        // A read that has answered meanwhile is no longer waited for. The one in progress keeps its stream alive.
        auto read = std::find_if(shared_->reads.begin(), shared_->reads.end(),
                                 [&](const Reading& reading) { return reading.number == number; });
        if (shared_->awaited != number || read == shared_->reads.end()) {
            return;
        }
        read->reported = true; // its end is reported too
        const std::string name = read->session->audioFileURLs()[read->fileIndex].lastPathComponent();
        state.stall = SchedulingState::Stall{number, ReadStall{name, read->since}, read->steadySince};
    }
    engineLogger().log(LogLevel::error, [&] {
        return "Waiting for " + state.stall->stall.fileName + " since " + timeOfDay(state.stall->stall.since) +
               ": playback goes on when it answers.";
    });
    if (state.onReadStalled) {
        state.onReadStalled(state.stall->stall, state.generation);
    }
}

void AudioBufferEngine::readAnswered(uint64_t number)
{
    auto& state = scheduling_;
    if (state.stall && state.stall->read == number) {
        endStall(true);
    }
}

void AudioBufferEngine::endStall(bool answered)
{
    auto& state = scheduling_;
    const auto stall = *std::exchange(state.stall, std::nullopt);
    if (answered) {
        engineLogger().log(LogLevel::error, [&] {
            const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - stall.since;
            return stringPrintf("%s answered after %.1f s.", stall.stall.fileName.c_str(), waited.count());
        });
    }
    if (state.onReadStalled) {
        state.onReadStalled(std::nullopt, state.generation);
    }
}

void AudioBufferEngine::populationEnded(uint64_t generation, int capacity, std::optional<ReadFailure> failure)
{
    auto& state = scheduling_;
    if (generation != state.generation) {
        return; // the run of an abandoned generation; the reset already cleared the flag
    }
    state.isIOPopulating = false;
    if (failure) {
        // Reading stays stopped until the next reset; the owner hears of it once the frames before have played.
        state.readFailure = std::move(failure);
        playIfReady();
        reportReadFailureIfDue();
        return;
    }
    if (!isResetting_.load() && hasRoom(capacity)) {
        startOnSchedulingQueue();
    }
    playIfReady();
}

void AudioBufferEngine::reportReadFailureIfDue()
{
    auto& state = scheduling_;
    // Once everything read before the unreadable frames has been heard.
    if (!state.readFailure || state.readFailureReported || state.buffersInMemory > 0 || state.unheardBuffers > 0 ||
        isResetting_.load()) {
        return;
    }
    state.readFailureReported = true; // reading stays stopped until a reset
    if (state.onReadFailed) {
        state.onReadFailed(*state.readFailure, state.generation);
    }
}

void AudioBufferEngine::updateBufferingLevel()
{
    auto& state = scheduling_;
    int capacity = state.dequeCapacity + maximumScheduledBuffers;
    if (capacity < 1 || !state.disc) {
        return;
    }
    auto rate = PlaybackRules::integerSampleRate(state.disc->sampleRate());
    if (!rate) {
        return;
    }
    int perSecond = state.block.rawValue();
    int step = state.granularity == BufferLevelGranularity::second ? perSecond : perSecond / 10;
    step = std::max(step, 1);
    if (std::abs(state.buffersInMemory - state.displayBuffersInMemory) < step) {
        return;
    }
    state.displayBuffersInMemory = state.buffersInMemory;
    Timecode level(state.buffersInMemory * *rate / perSecond, *rate);
    if (state.onBufferingLevelChanged) {
        state.onBufferingLevelChanged(static_cast<double>(state.displayBuffersInMemory) / capacity, level,
                                      state.generation);
    }
    logStatusLine(engineLogger(), LogLevel::info, LogStatus::none, std::nullopt, 0, [&] {
        TimecodeFormat format{
            .unit = TimecodeFormat::Unit::minute,
            .unitCapValue = std::nullopt,
            .unitFieldWidth = 2,
            .granularity = state.granularity == BufferLevelGranularity::decisecond
                               ? TimecodeFormat::Granularity::decisecond
                               : TimecodeFormat::Granularity::second,
            .showPositiveSign = false,
            .fullDisplay = true,
        };
        Timecode reserve(state.reserve.wholeSeconds() * *rate, *rate);
        return "Buffering Level: " + level.formatted(format) + " / " + reserve.formatted(format);
    });
}

AudioBufferEngine::Snapshot AudioBufferEngine::snapshot()
{
    Snapshot snapshot;
    schedulingQueue_->sync([&] {
        const auto& state = scheduling_;
        snapshot.dequeCount = state.deque.count();
        snapshot.dequeStorage = state.deque.capacity();
        snapshot.dequeCapacity = state.dequeCapacity;
        snapshot.currentlyScheduledBuffers = state.currentlyScheduledBuffers;
        snapshot.buffersInMemory = state.buffersInMemory;
        snapshot.displayBuffersInMemory = state.displayBuffersInMemory;
        snapshot.playbackPosition = state.playbackPosition;
        snapshot.schedulingPosition = state.schedulingPosition;
        snapshot.isIOPopulating = state.isIOPopulating;
        snapshot.isConfigured = state.session != nullptr;
        snapshot.readFailed = state.readFailure.has_value();
        snapshot.readStalled = state.stall.has_value();
    });
    snapshot.currentBufferingPosition = currentBufferingPosition_.load();
    snapshot.readingHeld = readingHeld_.load();
    return snapshot;
}

} // namespace PlivonKit
