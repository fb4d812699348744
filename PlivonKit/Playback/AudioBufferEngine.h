#pragma once
// Reads the loaded disc ahead into a bounded queue of PCM buffers and keeps the player node supplied with them.
//
// Threads. The owner (the player, on the main thread) configures, resets, starts and tears down. The input queue runs
// the population runs: it reads buffers through the disc's frame stream and never touches the node or the counters.
// "schedulingQueue" owns the queue of buffers, the counters, the node's schedule and the playback position, and
// calls the three events; it never waits on the input queue or the owner. The node's completions (on the audio
// engine's notifier thread) only hand work to the scheduling queue. The owner waits on the scheduling queue, never on
// the input queue: a read may not return for as long as a network share that lost its server stays away. A
// population run learns how full the queue is from a counter, without waiting on the scheduling queue, and hands its
// last buffer over together with its end.
//
// A read that does not return. A reset, a tear-down and new jumps take effect at once: they abandon the run in
// progress, whose result is dropped when its read returns (it no longer belongs to the current run), and when the
// input queue's thread is inside a system read, later runs go to a new input queue ("AudioBufferEngine.ioQueue"
// again); the old thread ends by itself once its read returns, and until then holds the stream and the reader it reads
// through, so nothing it touches goes away under it. A stream is read by one thread at a time: a run that needs the
// stream a held read is in waits for that read, off the owner's thread, and the listener hears that file awaited
// (see Stalls). A run touches the engine only between reads, so the destructor never waits on a read either.
//
// Generations. Every reset and tear-down starts a new generation, first thing. Runs, buffers, completions, run ends
// and events carry the generation they belong to; work of an older generation is dropped where it arrives, and the
// owner drops events whose generation is no longer `generation()`. So no buffer read before a seek is ever played
// or counted, and nothing of an ejected disc is read again.
//
// Consumed and heard. Three buffers are scheduled on the node, plus as many as the graph renders ahead of the device
// (its ring; none for a hand-paced device), but never more than half of what the node holds; a buffer's place frees
// once the graph has taken its last frame, so the node never runs dry waiting for the device. The playback position,
// and with it every event, moves only once the buffer has been heard (through the engine's ring and the device's
// latency), so the owner shows what is heard and never stops or jumps while scheduled audio is still to be heard.
//
// Refills. A full queue reads again once it has room for half a second of buffers, and a run hands what it read to the
// scheduling queue in groups of that size (one at a time while the queue runs short, as after a seek): topping up
// wakes each queue a couple of times a second rather than for every buffer played.
//
// Read errors. A read that fails is tried again after a back-off (Configuration::readRetryDelays), on the input
// queue, which a reset wakes at once. Frames that still cannot be read are skipped to the next readable block
// within a second, which plays as silence so that positions and cues stay where they are; when a few reads spread
// over that second find none, reading stops there and, once everything before it has played, `onReadFailed`
// reports the file and position. (In a compressed file each of those reads is a search through the damage; they are
// few so that damage of megabytes is reported within moments, not after a minute of silence.) A file that holds
// fewer frames than its header states reads to its real end and no further: nothing past that end is tried again,
// and what follows is treated like frames that cannot be read.
//
// Stalls. A read that does not return (a disk waking up, a network share that stopped answering) is waited for:
// playback goes on once it answers. When everything read before it has been heard, or when the node waits for it to
// start playing and it has lasted `startStallGrace`, the listener hears silence, and `onReadStalled` says which file
// is being waited for and since when (once for each such wait, with an error line in the log); once the read
// answers, or a reset or tear-down gives it up, it is called again without a stall.
//
// Jumps. Reading follows the disc's order except where the owner says it goes elsewhere (`setJumps`: repeat,
// shuffle, the end of the disc or of the original section): reading that reaches such a frame goes on at the jump's
// target, or stops there. So the buffers after a jump are read and scheduled right behind the ones before it, and
// the jump is heard without a gap. Each buffer keeps the stream frame it starts at; the position report of the last
// buffer before a jump carries where the audio went on. New jumps drop what was read along the old ones past the
// first frame where they differ, unheard (off the node too, where the graph has not taken it yet), and reading goes
// on from there the new way. A reset keeps the jumps; a new configuration clears them.
//
// Starting the node. The graph renders ahead of the device (its ring): a node that starts with one buffer scheduled
// renders it and then silence until the next one arrives, a hole in the audio. So the owner asks the engine to play
// the node (startPlaying), and the engine does once what the graph may render ahead is scheduled, or once nothing
// more will come (the end of the stream or of what can be read, or a jump that stops reading). What a run reads
// towards that goes to the scheduling queue in one hand-over, so the node starts after one wake-up of that queue
// rather than one for each buffer.
//
// Lifecycle: configure, reset to the start frame, startPlaying (or start, which only reads); every seek is reset and
// startPlaying again; tearDown ends the disc. The destructor waits for the scheduling queue and for a run between two
// reads, on the owner's thread; on queues of its own, never for a read.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/BoundedDeque.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/BufferLevelGranularity.h"
#include "PlivonKit/Playback/BufferReserve.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

class AudioDisc;
class PlayerNode;

class AudioBufferEngine {
public:
    using BufferConsumed = std::function<void(std::shared_ptr<PcmBuffer> buffer, uint64_t generation)>;
    /// The frame after the last one heard, and, when a jump follows it, where the audio went on.
    using AbsolutePositionChanged =
        std::function<void(int64_t position, std::optional<int64_t> jumpedTo, uint64_t generation)>;

    /// Reading that reaches `from` goes on at `to`, or stops there when `to` is absent.
    struct Jump {
        int64_t from = 0;
        std::optional<int64_t> to;
        bool operator==(const Jump&) const = default;
    };
    using BufferingLevelChanged = std::function<void(double level, Timecode timecode, uint64_t generation)>;

    /// Frames that could not be read, however often tried.
    struct ReadFailure {
        std::string fileName;    ///< the last path component of the file
        int64_t position = 0;    ///< the stream frame where reading stopped
        std::string description; ///< the last error's description
        /// When reading stopped past the end of a file that holds fewer frames than its header states (cut
        /// short): where its frames end and its stated length ends. Absent for frames that are there but do not
        /// read (damage, a file gone).
        std::optional<AudioDiscData::EarlyFileEnd> fileEnd;
        bool operator==(const ReadFailure&) const = default;
    };
    using ReadFailed = std::function<void(ReadFailure failure, uint64_t generation)>;

    /// A read that has not returned while the listener waits for it (see Stalls above).
    struct ReadStall {
        std::string fileName;                         ///< the last path component of the file being read
        std::chrono::system_clock::time_point since; ///< when the read began
        bool operator==(const ReadStall&) const = default;
    };
    /// A stall began; absent: it ended.
    using ReadStalled = std::function<void(std::optional<ReadStall> stall, uint64_t generation)>;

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
        /// Called once everything before frames that cannot be read has played.
        ReadFailed onReadFailed;
        /// Called when playback waits for a read that has not returned, and when the wait ends.
        ReadStalled onReadStalled;
        /// The waits before each new try of a failed read; after the last, the frames are skipped or reported.
        std::vector<std::chrono::milliseconds> readRetryDelays = defaultReadRetryDelays();
    };

    /// Three more tries, 1.75 s in all: long enough for a passing fault of a disk or a network share.
    static std::vector<std::chrono::milliseconds> defaultReadRetryDelays()
    {
        using std::chrono::milliseconds;
        return {milliseconds(250), milliseconds(500), milliseconds(1000)};
    }
    /// How long a read that keeps the node from starting may last before it is told as a stall: reads of a disk
    /// that is awake take far less, a disk that spins up or a share that does not answer far more.
    static constexpr std::chrono::milliseconds startStallGrace{500};
    /// How far past an unreadable frame the engine looks for one it can read, and in how many evenly spaced reads.
    static constexpr int64_t skipSearchSeconds = 1;
    static constexpr int64_t skipSearchReads = 8;

    /// The engine's counters, read on the scheduling queue (for tests and diagnostics).
    struct Snapshot {
        size_t dequeCount = 0;
        size_t dequeStorage = 0;
        int dequeCapacity = 0;
        int currentlyScheduledBuffers = 0;
        int buffersInMemory = 0;
        int displayBuffersInMemory = 0;
        int64_t playbackPosition = 0;
        int64_t schedulingPosition = 0;
        int64_t currentBufferingPosition = 0;
        /// Reading has stopped where a jump without a target says so.
        bool readingHeld = false;
        bool isIOPopulating = false;
        bool isConfigured = false;
        bool readFailed = false;
        /// Playback waits for a read that has not returned.
        bool readStalled = false;
    };

    /// Makes an input queue in place of one whose thread is held inside a read.
    using IOQueueMaker = std::function<std::shared_ptr<SerialQueue>()>;

    /// An engine on two queues of its own ("AudioBufferEngine.ioQueue", "AudioBufferEngine.schedulingQueue"), and a
    /// new input queue of its own whenever a held read is abandoned.
    AudioBufferEngine();
    /// An engine on the given queues (tests pass manual ones). Without `makeIOQueue`, runs after an abandoned read
    /// queue behind it on the same input queue (the owner's commands still never wait for it; the destructor does).
    AudioBufferEngine(std::shared_ptr<SerialQueue> ioQueue, std::shared_ptr<SerialQueue> schedulingQueue,
                      IOQueueMaker makeIOQueue = {});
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
    /// Stops the node and empties the engine so that reading starts again at `frame`; the read in progress is
    /// abandoned. Returns once the scheduling queue has taken the new state, without waiting for the input queue.
    /// Owner's thread.
    void reset(int64_t frame);
    /// Begins a population run if one is due.
    void start();
    /// start(), and plays the node once enough is scheduled for it to play without a hole (see above), at once if
    /// that is so already; one turn of the scheduling queue for both. A reset or tear-down cancels the play. Owner's
    /// thread.
    void startPlaying();
    /// Stops the node, empties the engine and forgets the node, the disc and the reader (a read still in progress
    /// keeps its stream until it returns, then lets it go). Owner's thread.
    void tearDown();
    /// Replaces the jumps reading follows (one per `from` frame; the last one counts). Returns once what was read
    /// the old way past the first frame where the old and new jumps differ is dropped and reading goes on from
    /// there; the read in progress is abandoned (and read again the new way). Owner's thread.
    void setJumps(const std::vector<Jump>& jumps);

    /// The current generation; events of any other generation are stale.
    uint64_t generation() const { return generation_.load(); }
    Snapshot snapshot();

    const std::shared_ptr<SerialQueue>& schedulingQueue() const { return schedulingQueue_; }

private:
    struct Lane;
    struct Shared;

    /// What one population run takes with it.
    struct Run {
        uint64_t generation = 0;
        /// The reading epoch it belongs to (Shared::epoch): a reset, a tear-down or new jumps end it.
        uint64_t epoch = 0;
        std::shared_ptr<Lane> lane;
        std::shared_ptr<Shared> shared;
        std::shared_ptr<AudioDiscData> session;
        std::shared_ptr<const AudioDisc> disc;
        int64_t frameLength = 0;
        int capacity = 0;
        uint32_t framesPerBuffer = 0;
        std::vector<std::chrono::milliseconds> retryDelays;
        /// Buffers handed to the scheduling queue together once the queue holds more than these.
        int handOverBuffers = 1;
        /// Frames read before the run's first hand-over: what the node waits for before it plays, when it does.
        int64_t firstHandOverFrames = 0;
    };

    /// Buffers as read: where each starts in the stream and where the stream goes on after it.
    struct Block {
        std::shared_ptr<PcmBuffer> buffer;
        int64_t start = 0;
        /// The frame read after this buffer: its end, a jump's target, or absent where reading stopped.
        std::optional<int64_t> next;
        int64_t end() const { return start + static_cast<int64_t>(buffer->frameLength()); }
    };
    using JumpMap = std::map<int64_t, std::optional<int64_t>>;

    /// What one read of a population run came to.
    struct ReadOutcome {
        std::shared_ptr<PcmBuffer> buffer; ///< the frames, when read
        std::string error;                 ///< else the last error's description
        /// Else, when the read lay past the end of a file cut short: where that file ends.
        std::optional<AudioDiscData::EarlyFileEnd> fileEnd;
    };
    /// One system read's worth of a run: its frames or its error, and where a file cut short ends.
    struct StreamRead {
        std::shared_ptr<PcmBuffer> buffer;
        std::exception_ptr error;
        std::optional<AudioDiscData::EarlyFileEnd> fileEnd;
    };
    /// Thrown inside a run that a reset, a tear-down, new jumps or the engine's end has abandoned: it unwinds to the
    /// run's start touching nothing on the way (not a std::exception, so that no read's error handling takes it).
    struct RunEnded {};

    // The read in progress, and whether the listener waits, seen from both queues: a stall is both at once, whichever
    // came first. The input queue numbers its reads, and counts its hand-overs so that the scheduling queue, which
    // counts those it has taken, never takes the node for dry while buffers are on their way; a hand-over of buffers
    // ends a dry spell at once, so that the next read is not taken for waited for.
    enum class Waiting {
        no,      ///< the node plays what was read, or is not asked to play
        ranDry,  ///< everything read has been heard: the read in progress is waited for now
        toStart, ///< the node waits for its first buffers to start: the read in progress after startStallGrace
    };
    /// A read in progress through a stream, of this run or of one abandoned while its read was held.
    struct Reading {
        uint64_t number = 0;
        const AudioDiscData* session = nullptr; // kept alive by its run while the read is in progress
        const Lane* lane = nullptr;             // whose thread reads
        bool ofFile = true;                     // false: the pregap's silence, which reads no file
        size_t fileIndex = 0;
        std::chrono::system_clock::time_point since;
        std::chrono::steady_clock::time_point steadySince;
        bool reported = false; // its stall was reported: its end must be too
    };

    /// What runs share with the engine and keep after it: a run held inside a read comes back to this, never to the
    /// engine, before it knows the engine is still there.
    struct Shared {
        /// Held (shared) by a run while it touches the engine, let go around every read and wait; the destructor takes
        /// it whole once `alive` is false, so a run that takes it back afterwards finds the engine gone.
        std::shared_mutex life;
        std::atomic<bool> alive{true};
        /// Moved on by every reset, tear-down and new jumps (under `mutex`): the runs of earlier epochs are
        /// abandoned.
        std::atomic<uint64_t> epoch{0};
        std::mutex mutex; // protects the fields below, and `lane_`; runs wait on `changed` under it
        std::condition_variable changed;
        /// The reads in progress, at most one per stream.
        std::vector<Reading> reads;
        /// The read the current run is in or waits for.
        std::optional<uint64_t> awaited;
        Waiting waiting = Waiting::no;
        uint64_t readsBegun = 0;
        uint64_t batchesHandedOver = 0;
    };

    /// What only the thread of one input queue touches.
    struct Lane {
        /// The lock on Shared::life of the run it runs (see Shared).
        std::shared_lock<std::shared_mutex>* life = nullptr;
        /// The generation whose unreadable frames are known below: frames from unreadableFrom to skipUntil play
        /// as silence (they could not be read); reading stops for good at stopReadingAt (nothing readable followed).
        uint64_t generation = 0;
        int64_t unreadableFrom = INT64_MAX;
        int64_t skipUntil = 0;
        std::optional<ReadFailure> stopReadingAt;
        /// Buffers the current run has read and not yet handed over.
        std::vector<Block> readBuffers;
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
        ReadFailed onReadFailed;
        ReadStalled onReadStalled;
        std::vector<std::chrono::milliseconds> retryDelays = defaultReadRetryDelays();

        uint64_t generation = 0;
        /// The reading epoch the scheduling queue has taken (Shared::epoch): hand-overs of other epochs are dropped.
        uint64_t epoch = 0;
        /// Where reading goes on after the last buffer that arrived (or the reset's frame); absent where it stopped
        /// at a jump without a target.
        std::optional<int64_t> readOn;
        BoundedDeque<Block> deque{747};
        /// The buffers on the node and not yet heard, in order.
        std::deque<Block> scheduled;
        /// Their frames.
        int64_t scheduledFrames = 0;
        int currentlyScheduledBuffers = 0;
        int buffersInMemory = 0;
        int displayBuffersInMemory = 0;
        /// Buffers scheduled and not yet heard (taken ones included).
        int unheardBuffers = 0;
        /// Where the audio goes on after what has been heard.
        int64_t playbackPosition = 0;
        /// Start of the next buffer to schedule.
        int64_t schedulingPosition = 0;
        bool isIOPopulating = false;
        /// start() came since the last reset: reading goes on whenever there is room.
        bool readingStarted = false;
        /// A task that schedules again once the node has room is queued.
        bool scheduleRetryPosted = false;
        /// The owner asked for the node to play once enough is scheduled.
        bool playPending = false;
        /// Reading stopped at frames that cannot be read; reported once what is in memory has played.
        std::optional<ReadFailure> readFailure;
        bool readFailureReported = false;
        /// Everything read has been heard and nothing is on its way: the node plays silence.
        bool ranDry = false;
        /// Hand-overs of the input queue taken so far (see Shared::batchesHandedOver).
        uint64_t batchesTaken = 0;
        /// Counts the times the node began to wait to start, so that a look at an earlier wait does nothing.
        uint64_t startWaits = 0;
        /// The read playback waits for, as reported; absent while it waits for none.
        struct Stall {
            uint64_t read = 0; ///< its number (Reading::number)
            ReadStall stall;
            std::chrono::steady_clock::time_point since;
        };
        std::optional<Stall> stall;
    };

    // Scheduling queue.
    void startOnSchedulingQueue();
    void enqueue(Block block, uint64_t generation);
    /// After new jumps, in reading epoch `epoch`: drops what was read the old way past their first difference and
    /// resumes reading.
    void followNewJumps(uint64_t epoch);
    void scheduleBuffers();
    /// Plays the node if the owner asked for it and enough is scheduled.
    void playIfReady();
    bool isReadyToPlay() const;
    /// How many buffers may be scheduled on the node at once.
    int schedulableBuffers() const;
    /// Whether reading may go on: the queue (with what is scheduled beyond three) holds fewer than `capacity`.
    bool hasRoom(int capacity) const;
    /// How many buffers a full queue waits to have room for before it reads again, and how many a run hands over
    /// at once: half a second's worth, at most a quarter of the queue, at least one.
    int refillBuffers() const;
    /// The node took a buffer's last frame: room for the next one.
    void bufferTaken(uint64_t generation);
    /// The buffer has been heard: the playback position moves on.
    void bufferConsumed(const std::shared_ptr<PcmBuffer>& buffer, uint64_t generation);
    void populationEnded(uint64_t generation, int capacity, std::optional<ReadFailure> failure);
    void reportReadFailureIfDue();
    /// Notes whether the node has run dry, and if so, reports a stall of the read in progress.
    void noteWhetherDry();
    /// Reports the stall of read `number` while it is still in progress and the listener still waits.
    void reportStall(uint64_t number);
    /// Notes whether the node waits for its first buffers to start playing; if it begins to, looks at the read in
    /// progress after startStallGrace.
    void noteWhetherWaitingToStart();
    /// Reports the read in progress if the node still waits to start, in wait number `wait`.
    void checkStartStall(uint64_t wait);
    /// Read `number` returned; ends its stall, if one was reported.
    void readAnswered(uint64_t number);
    /// Ends the reported stall: the read `answered`, or a reset or tear-down no longer waits for it.
    void endStall(bool answered);
    void updateBufferingLevel();
    void resetScheduling(int64_t frame, uint64_t generation, uint64_t epoch, bool forget);

    // Owner's thread.
    /// Starts a new reading epoch: the run in progress is abandoned, and when its thread is inside a system read,
    /// the next runs go to a new input queue. Answers the new epoch.
    uint64_t abandonReading();

    // Input queue.
    /// Runs `run` on `queue`, its lane's, holding the engine's life while it touches the engine.
    void startRun(const std::shared_ptr<SerialQueue>& queue, Run run);
    /// Lets the input queue go when its thread is inside a read (it ends by itself after it), else at once.
    static void letQueueGo(std::shared_ptr<SerialQueue> queue, bool held);
    /// Under shared_->mutex: whether the current run's lane is inside a read of a queue of the engine's making.
    bool laneIsReading() const;
    void populate(const Run& run);
    /// Reads with the run's retries; the buffer, or the last error.
    ReadOutcome readWithRetries(const Run& run, int64_t position, uint32_t length);
    /// The first frame of a failed read of `length` frames at `position` that cannot be read.
    int64_t firstUnreadableFrame(const Run& run, int64_t position, int64_t length);
    /// The first readable frame after the unreadable `position`, within skipSearchSeconds, when one of
    /// skipSearchReads reads there finds one; absent when none does.
    std::optional<int64_t> nextReadableFrame(const Run& run, int64_t position);
    /// Whether `length` frames at `position` read now (one try).
    bool isReadable(const Run& run, int64_t position, int64_t length);
    /// Every read of the disc goes through here: waits for a read of the same stream still in progress, then marks
    /// this one in progress (Shared::reads) while it runs, away from the engine.
    StreamRead readStream(const Run& run, int64_t position, uint32_t length);
    /// readStream for a buffer: the frames, or the read's error thrown.
    std::shared_ptr<PcmBuffer> readBuffer(const Run& run, int64_t position, uint32_t length);
    /// Lets go of the engine while waiting until `done` holds (under Shared::mutex), the run is abandoned or
    /// `timeout` has passed; throws RunEnded when the engine went meanwhile.
    static void waitAway(const Run& run, const std::function<bool()>& done,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    /// Where reading goes on after a buffer that ends at `end` (absent: it stops), by the jumps in force.
    std::optional<int64_t> frameAfter(int64_t end, int64_t frameLength);
    /// Hands the buffers read and not yet handed over to the scheduling queue in one task, with the run's end when
    /// `ended` (then `failure` is how it ended).
    void handOver(const Run& run, bool ended, std::optional<ReadFailure> failure = std::nullopt);
    /// Waits `delay` unless a reset, a tear-down or new jumps come first; answers whether the run is still current.
    bool waitBeforeRetry(const Run& run, std::chrono::milliseconds delay);
    static bool isCurrentRun(const Run& run);

    /// Notifier thread: hands a node completion (a buffer taken, or with `heard` a buffer heard) to the scheduling
    /// queue, together with the others of the same notifier pass: one task, one wake-up, for all of them.
    void nodeCompleted(std::shared_ptr<PcmBuffer> heard, uint64_t generation);
    /// Scheduling queue: handles the node's completions handed over so far, in the order the node delivered them.
    void handleNodeCompletions();

    /// Runs `work` on a queue later (once `delay` has passed), unless the engine is gone by then.
    void later(const std::shared_ptr<SerialQueue>& queue, std::function<void()> work,
               std::chrono::steady_clock::duration delay = {});

    std::shared_ptr<SerialQueue> schedulingQueue_;
    IOQueueMaker makeIOQueue_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    /// The input queue the next run goes to, and what its thread keeps (both protected by Shared::mutex).
    std::shared_ptr<SerialQueue> ioQueue_;
    std::shared_ptr<Lane> lane_ = std::make_shared<Lane>();

    // Shared between contexts.
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> isResetting_{false};
    /// Written by the input queue, and by the scheduling queue at a reset, a tear-down and new jumps; read by `start`
    /// on the scheduling queue.
    std::atomic<int64_t> currentBufferingPosition_{0};
    /// Buffers of the current epoch read and not yet among the three first scheduled on the node: in the queue, on
    /// their way to it, or scheduled beyond the three. The input queue adds each buffer it reads while its run is
    /// current (under Shared::mutex), the scheduling queue takes away each one that becomes one of the three (or
    /// that it cannot queue), and sets it anew at a reset, a tear-down and new jumps.
    std::atomic<int> buffersAhead_{0};
    // The jumps in force: the owner writes them, the input queue reads them at every buffer's end.
    std::mutex jumpsMutex_; // protects jumps_
    JumpMap jumps_;
    /// New jumps are being followed: no run starts.
    std::atomic<bool> replanning_{false};
    /// Reading stopped at a jump without a target (input queue; cleared by reset, tear-down and new jumps).
    std::atomic<bool> readingHeld_{false};

    // The node's completions on their way to the scheduling queue (a null buffer: taken; else heard).
    struct NodeCompletion {
        std::shared_ptr<PcmBuffer> heard;
        uint64_t generation = 0;
    };
    std::mutex completionsMutex_; // protects the two fields below
    std::vector<NodeCompletion> completions_;
    bool completionsPosted_ = false; // a task to handle them is queued and has not taken them yet
    std::vector<NodeCompletion> completionsTaken_; // scheduling queue: the ones being handled

    // Owner's thread: the node to stop on reset and tear-down.
    std::shared_ptr<PlayerNode> ownerNode_;

    SchedulingState scheduling_;
};

} // namespace PlivonKit
