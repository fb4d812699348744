#pragma once
// Reads the loaded disc ahead into a bounded queue of PCM buffers and keeps the player node supplied with them.
//
// Shape. The rules are one value, ReadAheadSchedule (with its StallWatch), changed under the engine's one lock from
// whichever thread an event comes; the engine carries out what each answers outside the lock. Its input threads are a
// StreamReader's, which never touches the engine; what a run does on them (read, try again, search past what cannot
// be read) is a ReadAheadRun's. The engine itself only passes events in and carries answers out.
//
// Threads. The owner (the player, on the main thread) configures, resets, starts and tears down, each through a turn of
// the scheduling queue ("AudioBufferEngine.schedulingQueue"), which carries out every answer that touches the node or
// the owner: it alone schedules, plays and stops the node and calls the events, and it never waits for anything but the
// lock. Runs (ReadAheadRun) read on the reader's lane ("AudioBufferEngine.ioQueue"): each asks the schedule what to
// read, reads it and tells the schedule what it read, and asks the scheduling queue to take it over. The node's
// completions (on the audio engine's notifier thread) only hand work to the scheduling queue. Nothing waits on the
// input queue: a read may not return for as long as a network share that lost its server stays away.
//
// A read that does not return. A reset, a tear-down and new jumps take effect at once: they issue a new ticket, so that
// the run in progress is abandoned and what its read brings when it returns is dropped (the schedule's read(), the one
// place), and the reader wakes every run that waits and moves later runs to a fresh input queue when its thread is
// inside a read; the old thread ends by itself once its read returns, holding until then the stream it reads. A
// stream is read by one thread at a time: a run that needs the stream a held read is in waits for that read, off the
// owner's thread, and the listener hears that file awaited (see Stalls). Runs hold only the shared part of the engine,
// never the engine, so a run held inside a read outlives the engine without touching it.
//
// Generations. Every reset and tear-down starts a new generation. Buffers on the node, their completions and the
// events carry the generation they belong to; a completion of an older one is dropped, and the owner drops events
// whose generation is no longer `generation()`. So no buffer read before a seek is ever played or counted, and nothing
// of an ejected disc is read again.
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
// Read errors. A read that fails is tried again after a back-off (Configuration::readRetryDelays), on the input queue,
// which a reset, a tear-down or new jumps wake at once. Frames that still cannot be read are skipped to the next
// readable block within a second (ReadAheadRun::skipSearchSeconds), which plays as silence so that positions and cues
// stay where they are; when a few reads spread over that second find none, reading stops there and, once everything
// before it has played, `onReadFailed` reports the file and position. (In a compressed file each of those reads is a
// search through the damage; they are few so that damage of megabytes is reported within moments, not after a minute of
// silence.) A file that holds fewer frames than its header states reads to its real end and no further: nothing past
// that end is tried again, and what follows is treated like frames that cannot be read.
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
// startPlaying again; tearDown ends the disc. The destructor waits for the scheduling queue and, on an input queue of
// its own whose thread is not inside a read, for the run there to see that it is abandoned; never for a read.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Platform/TickClock.h"
#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/BufferLevelGranularity.h"
#include "PlivonKit/Playback/BufferReserve.h"
#include "PlivonKit/Playback/ReadAheadSchedule.h"
#include "PlivonKit/Playback/StallWatch.h"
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
    using Jump = ReadAheadSchedule::Jump;
    using BufferingLevelChanged = std::function<void(double level, Timecode timecode, uint64_t generation)>;

    /// Frames that could not be read, however often tried.
    using ReadFailure = ReadAheadSchedule::ReadFailure;
    using ReadFailed = std::function<void(ReadFailure failure, uint64_t generation)>;

    /// A read that has not returned while the listener waits for it (see Stalls above).
    using ReadStall = PlivonKit::ReadStall;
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
    /// How long a read that keeps the node from starting may last before it is told as a stall.
    static constexpr std::chrono::milliseconds startStallGrace = StallWatch::startStallGrace;

    /// The engine's counters, read on the scheduling queue (for tests and diagnostics).
    using Snapshot = ReadAheadSchedule::Snapshot;

    /// Makes an input queue in place of one whose thread is held inside a read.
    using IOQueueMaker = std::function<std::shared_ptr<SerialQueue>()>;

    /// An engine on two queues of its own ("AudioBufferEngine.ioQueue", "AudioBufferEngine.schedulingQueue"), and a
    /// new input queue of its own whenever a held read is abandoned; its rules about time read `clock`.
    explicit AudioBufferEngine(std::shared_ptr<const TickClock> clock = TickClock::steady());
    /// An engine on the given queues (tests pass manual ones). Without `makeIOQueue`, runs after an abandoned read
    /// queue behind it on the same input queue (the owner's commands still never wait for it).
    AudioBufferEngine(std::shared_ptr<SerialQueue> ioQueue, std::shared_ptr<SerialQueue> schedulingQueue,
                      IOQueueMaker makeIOQueue = {}, std::shared_ptr<const TickClock> clock = TickClock::steady());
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
    uint64_t generation() const;
    Snapshot snapshot();

    const std::shared_ptr<SerialQueue>& schedulingQueue() const { return schedulingQueue_; }

private:
    /// What runs, tasks and the node's completions share with the engine and may keep after it.
    struct Core;

    // Set at construction: any thread.
    const std::shared_ptr<SerialQueue> schedulingQueue_;
    const std::shared_ptr<Core> core_;
};

} // namespace PlivonKit
