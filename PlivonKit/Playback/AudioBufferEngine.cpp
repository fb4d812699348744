// The buffering engine's three contexts: population runs on "AudioBufferEngine.ioQueue" read the disc and never
// touch the node or the counters; "AudioBufferEngine.schedulingQueue" owns the queue of buffers, the counters and the
// node's schedule and never waits for anything; the owner's thread configures, resets, starts and tears down.

#include "PlivonKit/Playback/AudioBufferEngine.h"

#include <algorithm>
#include <cstdlib>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/PlayerNode.h"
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

} // namespace

AudioBufferEngine::AudioBufferEngine()
    : AudioBufferEngine(SerialQueue::make("AudioBufferEngine.ioQueue"),
                        SerialQueue::make("AudioBufferEngine.schedulingQueue"))
{
}

AudioBufferEngine::AudioBufferEngine(std::shared_ptr<SerialQueue> ioQueue, std::shared_ptr<SerialQueue> schedulingQueue)
    : ioQueue_(std::move(ioQueue)), schedulingQueue_(std::move(schedulingQueue))
{
}

AudioBufferEngine::~AudioBufferEngine()
{
    // Work queued from now on finds the engine gone; the syncs wait for work already running.
    alive_->store(false);
    isResetting_.store(true);
    if (ownerNode_) {
        ownerNode_->stop();
    }
    schedulingQueue_->sync([] {});
    ioQueue_->sync([] {});
    schedulingQueue_->sync([] {});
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

void AudioBufferEngine::later(const std::shared_ptr<SerialQueue>& queue, std::function<void()> work)
{
    queue->async([alive = alive_, work = std::move(work)] {
        if (alive->load()) {
            work();
        }
    });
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
        state.deque = BoundedDeque<std::shared_ptr<PcmBuffer>>(static_cast<size_t>(state.dequeCapacity));
        state.readFailures = 0;
        state.consumedBeforeRetry = 0;
    });
}

void AudioBufferEngine::reset(int64_t frame)
{
    uint64_t generation = generation_.fetch_add(1) + 1;
    isResetting_.store(true);
    if (ownerNode_) {
        ownerNode_->stop();
    }
    schedulingQueue_->sync([&] { resetScheduling(frame, generation, false); });
    // Waits for a running population run; it sees the new generation after its current buffer and stops. Its
    // buffers still on their way are dropped where they arrive, so none of them is ahead any more.
    ioQueue_->sync([&] {
        currentBufferingPosition_.store(frame);
        buffersAhead_.store(0);
    });
    logInfo("Buffering engine reset.");
    isResetting_.store(false);
}

void AudioBufferEngine::tearDown()
{
    logInfo("Tearing down buffering engine...");
    uint64_t generation = generation_.fetch_add(1) + 1;
    isResetting_.store(true);
    if (ownerNode_) {
        ownerNode_->stop();
    }
    schedulingQueue_->sync([&] { resetScheduling(0, generation, true); });
    ioQueue_->sync([&] {
        currentBufferingPosition_.store(0);
        buffersAhead_.store(0);
    });
    ownerNode_ = nullptr;
    isResetting_.store(false);
}

void AudioBufferEngine::resetScheduling(int64_t frame, uint64_t generation, bool forget)
{
    auto& state = scheduling_;
    state.generation = generation;
    state.currentlyScheduledBuffers = 0;
    state.playbackPosition = frame;
    if (forget) {
        state.deque = BoundedDeque<std::shared_ptr<PcmBuffer>>(0);
        state.displayBuffersInMemory = 0;
    } else {
        state.deque.clear(); // keeps the storage
    }
    state.buffersInMemory = 0;
    state.isIOPopulating = false;
    state.readFailures = 0;
    state.consumedBeforeRetry = 0;
    updateBufferingLevel();
    if (forget) {
        state.node = nullptr;
        state.disc = nullptr;
        state.session = nullptr;
    }
}

void AudioBufferEngine::start()
{
    schedulingQueue_->sync([this] { startOnSchedulingQueue(); });
}

void AudioBufferEngine::startOnSchedulingQueue()
{
    auto& state = scheduling_;
    if (!state.session || !state.disc || isResetting_.load() || state.isIOPopulating) {
        return;
    }
    if (state.generation != generation_.load() || state.consumedBeforeRetry > 0) {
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
    state.isIOPopulating = true;
    Run run{state.generation, state.session, state.disc, frameLength, state.dequeCapacity, *perBuffer};
    later(ioQueue_, [this, run = std::move(run)] { populate(run); });
}

void AudioBufferEngine::populate(const Run& run)
{
    auto current = [&] { return !isResetting_.load() && generation_.load() == run.generation; };
    bool failed = false;
    while (current()) {
        int64_t position = currentBufferingPosition_.load();
        // The last frame of the stream is never read: a run ends one frame before it.
        if (position >= run.frameLength - 1) {
            break;
        }
        // What the queue holds once every buffer handed over before has been added, without asking the
        // scheduling queue (a round trip that woke two threads for every buffer read).
        if (buffersAhead_.load() >= run.capacity) {
            break;
        }
        uint32_t length = nextBufferLength(*run.disc, position, run.framesPerBuffer);
        std::shared_ptr<PcmBuffer> buffer;
        try {
            buffer = run.session->readBuffer(position, length);
        } catch (const LocalizedError& error) {
            engineLogger().log(LogLevel::error, [&] { return error.localizedDescription(); });
            failed = true;
            break;
        } catch (const std::exception& error) {
            engineLogger().log(LogLevel::error, [&] { return std::string(error.what()); });
            failed = true;
            break;
        }
        if (!buffer || buffer->frameLength() == 0) {
            // A reader that answers nothing would otherwise be asked for the same frame forever.
            engineLogger().log(LogLevel::error, [&] {
                return "The audio data could not be read at frame " + std::to_string(position) + ".";
            });
            failed = true;
            break;
        }
        currentBufferingPosition_.store(position + buffer->frameLength());
        const bool full = buffersAhead_.fetch_add(1) + 1 >= run.capacity;
        if (full || position + buffer->frameLength() >= run.frameLength - 1) {
            // The run ends with this buffer: one hand-over carries both, one wake-up of the scheduling queue.
            later(schedulingQueue_, [this, buffer, generation = run.generation, capacity = run.capacity] {
                enqueue(buffer, generation);
                populationEnded(generation, capacity, false);
            });
            return;
        }
        later(schedulingQueue_, [this, buffer, generation = run.generation] { enqueue(buffer, generation); });
    }
    later(schedulingQueue_, [this, generation = run.generation, capacity = run.capacity, failed] {
        populationEnded(generation, capacity, failed);
    });
}

void AudioBufferEngine::enqueue(std::shared_ptr<PcmBuffer> buffer, uint64_t generation)
{
    auto& state = scheduling_;
    if (isResetting_.load() || generation != state.generation) {
        return; // read for a position that a reset has abandoned
    }
    if (!state.deque.pushBack(std::move(buffer))) {
        buffersAhead_.fetch_sub(1);
        return; // cannot happen: a run stops at the capacity it took with it
    }
    ++state.buffersInMemory;
    updateBufferingLevel();
    if (isResetting_.load() || !state.node) {
        return;
    }
    scheduleBuffers();
    if (state.deque.count() < static_cast<size_t>(state.dequeCapacity)) {
        startOnSchedulingQueue();
    }
}

void AudioBufferEngine::scheduleBuffers()
{
    auto& state = scheduling_;
    while (state.currentlyScheduledBuffers < maximumScheduledBuffers && !isResetting_.load() &&
           !state.deque.isEmpty()) {
        auto buffer = *state.deque.popFront();
        buffersAhead_.fetch_sub(1);
        ++state.currentlyScheduledBuffers;
        auto completion = [queue = schedulingQueue_, alive = alive_, this, buffer,
                           generation = state.generation]() {
            queue->async([alive, this, buffer, generation] {
                if (alive->load()) {
                    bufferConsumed(buffer, generation);
                }
            });
        };
        state.node->scheduleBuffer(std::move(buffer), std::move(completion));
    }
}

void AudioBufferEngine::bufferConsumed(const std::shared_ptr<PcmBuffer>& buffer, uint64_t generation)
{
    auto& state = scheduling_;
    if (isResetting_.load() || generation != state.generation) {
        return; // a completion the node delivered for a buffer of before the last reset
    }
    --state.currentlyScheduledBuffers;
    --state.buffersInMemory;
    state.playbackPosition += buffer->frameLength();
    updateBufferingLevel();
    if (state.onAbsolutePositionChanged) {
        state.onAbsolutePositionChanged(state.playbackPosition, generation);
    }
    if (state.onBufferConsumed) {
        state.onBufferConsumed(buffer, generation);
    }
    if (isResetting_.load() || !state.node) {
        return;
    }
    scheduleBuffers();
    if (state.consumedBeforeRetry > 0) {
        --state.consumedBeforeRetry;
    }
    if (state.deque.count() < static_cast<size_t>(state.dequeCapacity)) {
        startOnSchedulingQueue();
    }
}

void AudioBufferEngine::populationEnded(uint64_t generation, int capacity, bool failed)
{
    auto& state = scheduling_;
    if (generation != state.generation) {
        return; // the run of an abandoned generation; the reset already cleared the flag
    }
    state.isIOPopulating = false;
    if (failed) {
        // Try again only after some buffers have played, doubling the wait up to a second's worth, so that a
        // persistent read error is neither a busy loop nor a flood of log lines; but at the latest when the last
        // buffer in memory has played, so that a passing error does not end playback.
        ++state.readFailures;
        int wait = std::min(1 << std::min(state.readFailures - 1, 16), state.block.rawValue());
        state.consumedBeforeRetry = std::max(1, std::min(wait, state.buffersInMemory));
        return;
    }
    state.readFailures = 0;
    if (!isResetting_.load() && state.deque.count() < static_cast<size_t>(capacity)) {
        startOnSchedulingQueue();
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
        snapshot.isIOPopulating = state.isIOPopulating;
        snapshot.isConfigured = state.session != nullptr;
    });
    snapshot.currentBufferingPosition = currentBufferingPosition_.load();
    return snapshot;
}

} // namespace PlivonKit
