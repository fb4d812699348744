#pragma once
// Reads the loaded disc ahead into a bounded queue of PCM buffers and keeps the player node supplied with them.
//
// Threads. The owner (the player, on the main thread) configures, resets, starts and tears down. "ioQueue" runs the
// population runs: it reads buffers through the disc's frame stream and never touches the node or the counters.
// "schedulingQueue" owns the queue of buffers, the counters, the node's schedule and the playback position, and
// calls the three events; it never waits on the input queue or the owner. The node's completions (on the audio
// engine's notifier thread) only hand work to the scheduling queue. Waits go one way: owner -> scheduling,
// owner -> input. A population run learns how full the queue is from a counter, without waiting on the scheduling
// queue, and hands its last buffer over together with its end.
//
// Generations. Every reset and tear-down starts a new generation, first thing. Runs, buffers, completions, run ends
// and events carry the generation they belong to; work of an older generation is dropped where it arrives, and the
// owner drops events whose generation is no longer `generation()`. So no buffer read before a seek is ever played
// or counted, and nothing of an ejected disc is read again.
//
// Lifecycle: configure, reset to the start frame, start, (the owner plays the node); every seek is reset and start
// again; tearDown ends the disc. The destructor waits for both queues, on the owner's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "PlivonKit/Platform/BoundedDeque.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/BufferLevelGranularity.h"
#include "PlivonKit/Playback/BufferReserve.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

class AudioDisc;
class AudioDiscData;
class PlayerNode;

class AudioBufferEngine {
public:
    using BufferConsumed = std::function<void(std::shared_ptr<PcmBuffer> buffer, uint64_t generation)>;
    using AbsolutePositionChanged = std::function<void(int64_t position, uint64_t generation)>;
    using BufferingLevelChanged = std::function<void(double level, Timecode timecode, uint64_t generation)>;

    /// What the owner hands over for one disc.
    struct Configuration {
        std::shared_ptr<PlayerNode> audioPlayerNode;
        std::shared_ptr<const AudioDisc> disc;
        /// Absent when the stream could not be made: the engine then reads nothing.
        std::shared_ptr<AudioDiscData> dataReadSession;
        BufferReserve reserve = BufferReserve::fifteenSeconds;
        AudioBlock block = AudioBlock::fiftyPerSecond;
        int dequeCapacity = 747;
        BufferLevelGranularity levelCallbackGranularity = BufferLevelGranularity::second;
        BufferConsumed onBufferConsumed;
        AbsolutePositionChanged onAbsolutePositionChanged;
        BufferingLevelChanged onBufferingLevelChanged;
    };

    /// The engine's counters, read on the scheduling queue (for tests and diagnostics).
    struct Snapshot {
        size_t dequeCount = 0;
        size_t dequeStorage = 0;
        int dequeCapacity = 0;
        int currentlyScheduledBuffers = 0;
        int buffersInMemory = 0;
        int displayBuffersInMemory = 0;
        int64_t playbackPosition = 0;
        int64_t currentBufferingPosition = 0;
        bool isIOPopulating = false;
        bool isConfigured = false;
    };

    /// An engine on two queues of its own ("AudioBufferEngine.ioQueue", "AudioBufferEngine.schedulingQueue").
    AudioBufferEngine();
    /// An engine on the given queues (tests pass manual ones).
    AudioBufferEngine(std::shared_ptr<SerialQueue> ioQueue, std::shared_ptr<SerialQueue> schedulingQueue);
    ~AudioBufferEngine();
    AudioBufferEngine(const AudioBufferEngine&) = delete;
    AudioBufferEngine& operator=(const AudioBufferEngine&) = delete;

    /// Seconds of the reserve times buffers per second (15 s at 50 per second: 750).
    static int reserveBufferCount(BufferReserve reserve, AudioBlock block);
    /// The disc's sample rate over the buffers per second, truncated; absent without a usable rate.
    static std::optional<uint32_t> framesPerBuffer(const AudioDisc& disc, AudioBlock block);
    /// The length of the buffer read at `position`: at most `framesPerBuffer`, ending at the next cue's key frame.
    static uint32_t nextBufferLength(const AudioDisc& disc, int64_t position, uint32_t framesPerBuffer);

    /// Hands the configuration to the scheduling queue and waits until it has taken it. Call before the first
    /// reset on a disc.
    void configure(Configuration configuration);
    /// Stops the node and empties the engine so that reading starts again at `frame`. Returns when both queues
    /// have taken the new state. Owner's thread.
    void reset(int64_t frame);
    /// Begins a population run if one is due.
    void start();
    /// Stops the node, empties the engine and forgets the node, the disc and the reader. Owner's thread.
    void tearDown();

    /// The current generation; events of any other generation are stale.
    uint64_t generation() const { return generation_.load(); }
    Snapshot snapshot();

    const std::shared_ptr<SerialQueue>& ioQueue() const { return ioQueue_; }
    const std::shared_ptr<SerialQueue>& schedulingQueue() const { return schedulingQueue_; }

private:
    /// What one population run takes with it.
    struct Run {
        uint64_t generation = 0;
        std::shared_ptr<AudioDiscData> session;
        std::shared_ptr<const AudioDisc> disc;
        int64_t frameLength = 0;
        int capacity = 0;
        uint32_t framesPerBuffer = 0;
    };

    // Scheduling queue only.
    struct SchedulingState {
        std::shared_ptr<PlayerNode> node;
        std::shared_ptr<const AudioDisc> disc;
        std::shared_ptr<AudioDiscData> session;
        BufferReserve reserve = BufferReserve::fifteenSeconds;
        AudioBlock block = AudioBlock::fiftyPerSecond;
        int dequeCapacity = 747;
        BufferLevelGranularity granularity = BufferLevelGranularity::second;
        BufferConsumed onBufferConsumed;
        AbsolutePositionChanged onAbsolutePositionChanged;
        BufferingLevelChanged onBufferingLevelChanged;

        uint64_t generation = 0;
        BoundedDeque<std::shared_ptr<PcmBuffer>> deque{747};
        int currentlyScheduledBuffers = 0;
        int buffersInMemory = 0;
        int displayBuffersInMemory = 0;
        int64_t playbackPosition = 0;
        bool isIOPopulating = false;
        /// Consecutive failed runs, and the consumed buffers still to wait before the next try.
        int readFailures = 0;
        int consumedBeforeRetry = 0;
    };

    // Scheduling queue.
    void startOnSchedulingQueue();
    void enqueue(std::shared_ptr<PcmBuffer> buffer, uint64_t generation);
    void scheduleBuffers();
    void bufferConsumed(const std::shared_ptr<PcmBuffer>& buffer, uint64_t generation);
    void populationEnded(uint64_t generation, int capacity, bool failed);
    void updateBufferingLevel();
    void resetScheduling(int64_t frame, uint64_t generation, bool forget);

    // Input queue.
    void populate(const Run& run);

    /// Runs `work` on a queue later, unless the engine is gone by then.
    void later(const std::shared_ptr<SerialQueue>& queue, std::function<void()> work);

    std::shared_ptr<SerialQueue> ioQueue_;
    std::shared_ptr<SerialQueue> schedulingQueue_;
    /// Cleared by the destructor; queued work checks it before touching the engine.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    // Shared between contexts.
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> isResetting_{false};
    /// Written by the input queue (and by reset and tear-down on it); read by `start` on the scheduling queue.
    std::atomic<int64_t> currentBufferingPosition_{0};
    /// Buffers of the current generation read and not yet scheduled on the node: in the queue or on their way to
    /// it. The input queue adds each buffer it hands over, the scheduling queue takes away each one it schedules
    /// (or cannot queue), and reset and tear-down clear it on the input queue once the old run has ended.
    std::atomic<int> buffersAhead_{0};

    // Owner's thread: the node to stop on reset and tear-down.
    std::shared_ptr<PlayerNode> ownerNode_;

    SchedulingState scheduling_;
};

} // namespace PlivonKit
