#pragma once
// Every rule of the read-ahead in one place: what to read next and where reading goes on after it, which buffers go
// on the node and when the node plays, what the owner is told (positions, consumed buffers, the buffering level, a
// read failure, a stall) and what is stale. A plain value with no threads, no node and no files, changed under the
// engine's one lock from whichever thread an event comes (a reading thread, the scheduling queue, the owner through
// the scheduling queue), with the time passed in by the caller (the engine's TickClock). AudioBufferEngine carries
// out what each event answers (Answers) outside the lock; tests drive it directly over timelines of reads.
//
// What is stale. Every reset, tear-down, new jumps and the engine's end issue a new ticket. Reading carries the
// ticket it was begun under; isCurrent() alone decides whether it still counts, and what a read of an earlier ticket
// brings is dropped in one place, read(). The generation moves at a reset, a tear-down and the engine's end, never at
// new jumps (they keep what was read the same way): buffers on the node belong to it, and so do the owner's events,
// which it drops by generation.
//
// The way of a buffer. A run reads (nextRead, read) and its buffers arrive; the scheduling side takes them over
// (takeOver): into the queue, and on to the node, a few at a time (schedulableBuffers); the node takes each one's last
// frame (taken: room for the next) and it is heard (heard: the position moves on). Reading stops for a run when the
// queue with what is scheduled beyond three holds `capacity` buffers, at the stream's end, at a jump without a
// target, or at frames that cannot be read; a full queue reads again once it has room for `refillBuffers` (half a
// second). A run's buffers are taken over in groups of that size (one at a time while the queue runs short), and what
// a node about to play waits for in one piece.
//
// Frames that cannot be read. The run tries, searches and says what it found (unreadable): frames to skip, which play
// as silence so that every later frame keeps its place; or where reading stops, reported once everything before it
// has been heard. Known until the next reset.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/BoundedDeque.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Playback/StallWatch.h"

namespace PlivonKit {

class ReadAheadSchedule {
public:
    using TimePoint = TickClock::TimePoint;

    /// Reading that reaches `from` goes on at `to`, or stops there when `to` is absent.
    struct Jump {
        int64_t from = 0;
        std::optional<int64_t> to;
        bool operator==(const Jump&) const = default;
    };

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

    /// A buffer as read: where it starts in the stream and where the stream goes on after it.
    struct Block {
        std::shared_ptr<PcmBuffer> buffer;
        int64_t start = 0;
        /// The frame read after it: its end, a jump's target, or absent where reading stopped.
        std::optional<int64_t> next;
        int64_t end() const { return start + static_cast<int64_t>(buffer->frameLength()); }
    };

    /// The disc as reading sees it.
    struct Layout {
        /// Something can be read: a stream with files, and at least one frame a buffer.
        bool reads = false;
        int64_t frameLength = 0;
        uint32_t framesPerBuffer = 0;
        /// The length of the buffer read at a frame: framesPerBuffer, or less where the next cue begins.
        std::function<uint32_t(int64_t)> bufferLength;
        int capacity = 747; ///< the queue's, in buffers; none below 0
        int buffersPerSecond = 50;
        /// Levels are told when the buffers in memory move by this many; never without a known rate.
        int levelStep = 50;
        bool levels = false;
    };

    /// What the node can take, seen on the scheduling side just before an event.
    struct Node {
        bool present = false;
        size_t freeSlots = 0;
        uint32_t renderAheadFrames = 0;
    };

    /// What the owner is told, in order, with the generation of the answers.
    struct Position {
        int64_t end = 0;                 ///< the frame after the last one heard
        std::optional<int64_t> jumpedTo; ///< where the audio went on, when a jump followed it
    };
    struct Consumed {
        std::shared_ptr<PcmBuffer> buffer;
    };
    struct Level {
        int buffersInMemory = 0;
    };
    struct Failed {
        ReadFailure failure;
    };
    struct Stalled {
        ReadStall stall;
    };
    struct StallEnded {
        ReadStall stall;
        std::optional<TickClock::Duration> answeredAfter;
    };
    /// Buffers read the old way that new jumps could not take back from the node (told in the log).
    struct OnTheirWay {
        size_t buffers = 0;
    };
    using Event = std::variant<Position, Consumed, Level, Failed, Stalled, StallEnded, OnTheirWay>;

    /// What an event asks the coordinator to do. Reused from event to event (clear()).
    struct Answers {
        uint64_t generation = 0;
        std::vector<Event> events;
        /// Buffers to schedule on the node, in order, each at its place in the stream (scheduling side).
        std::vector<Block> toNode;
        bool play = false;          ///< play the node
        bool startRun = false;      ///< start a run with the current ticket
        bool retrySchedule = false; ///< the node's slots are full of a stopped schedule: schedule again soon
        bool takeOver = false;      ///< (reading side) the scheduling side is to take over what was read
        bool look = false;          ///< (reading side) the scheduling side is to look at the stall
        /// Look at the stall again after this long (timerFired with `lookWait`).
        std::optional<TickClock::Duration> lookAfter;
        uint64_t lookWait = 0;
        void clear();
    };

    /// What a run does next.
    struct Order {
        enum class Kind { read, silence, end };
        Kind kind = Kind::end;
        int64_t position = 0;
        uint32_t length = 0;
    };

    /// The counters, for tests and diagnostics (AudioBufferEngine::Snapshot).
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
        /// A stream to read (set by the engine, which keeps the configuration).
        bool isConfigured = false;
        bool readFailed = false;
        /// Playback waits for a read that has not returned.
        bool readStalled = false;
    };

    static constexpr int maximumScheduledBuffers = 3;

    ReadAheadSchedule();

    // What is stale.
    uint64_t ticket() const { return ticket_.load(); }
    /// The one judge of staleness; lock-free, so that a reading thread that waits may ask it.
    bool isCurrent(uint64_t ticket) const { return ticket == ticket_.load(); }
    uint64_t generation() const { return generation_; }

    // The owner's events (on the scheduling side).
    /// A new disc; the jumps are cleared.
    void configure(Layout layout);
    /// Reading starts again at `frame` (`forget`: a tear-down, nothing is read any more until configured).
    void reset(int64_t frame, bool forget, Answers& answers);
    /// The engine's end: a last ticket, nothing is read any more.
    void end();
    /// Reading goes on whenever there is room.
    void start(const Node& node, Answers& answers);
    /// start(), and the node plays once what the graph renders ahead is scheduled, or nothing more will come.
    void startPlaying(const Node& node, TimePoint now, Answers& answers);
    /// New jumps; what was read the old way past their first difference is dropped (off the node what
    /// `unschedule(count)` takes back of the buffers scheduled last) and reading goes on from there. Answers false
    /// when they are the jumps in force.
    bool newJumps(const std::vector<Jump>& jumps, const Node& node,
                  const std::function<size_t(size_t)>& unschedule, Answers& answers);

    // The node's events (scheduling side).
    void taken(uint64_t generation, const Node& node, Answers& answers);
    void heard(const std::shared_ptr<PcmBuffer>& buffer, uint64_t generation, TimePoint now, Answers& answers);
    /// What the runs read goes into the queue and on to the node; a run that ended is done.
    void takeOver(const Node& node, Answers& answers);
    /// The node's slots had no room: schedule what is due.
    void scheduleAgain(const Node& node, Answers& answers);

    // A run's events (reading side).
    /// What run `ticket` reads next; `end` also when it is stale.
    Order nextRead(uint64_t ticket, Answers& answers);
    /// Run `ticket` read `buffer` at `position`. Answers whether it reads on; what a stale run read is dropped here.
    bool read(uint64_t ticket, std::shared_ptr<PcmBuffer> buffer, int64_t position, Answers& answers);
    /// Frames from `from` cannot be read: they play as silence up to `readable`, or reading stops there with
    /// `failure`. Answers whether the run reads on.
    bool unreadable(uint64_t ticket, int64_t from, std::optional<int64_t> readable, const ReadFailure& failure);
    /// Run `ticket` is about to wait (before a retry): what it read is taken over meanwhile.
    void handOverNow(uint64_t ticket, Answers& answers);
    /// Run `ticket` goes on with `read` (its own, or a held read of its stream it waits behind).
    void awaits(uint64_t ticket, const StallWatch::Read& read, Answers& answers);
    /// A read returned, of whatever run.
    void returned(uint64_t number, Answers& answers);

    // The stall (scheduling side).
    void look(TimePoint now, Answers& answers);
    void stallTimer(uint64_t wait, TimePoint now, Answers& answers);

    Snapshot snapshot() const;
    /// Where reading goes on after a buffer that ends at `end` (absent: it stops), by the jumps in force.
    std::optional<int64_t> frameAfter(int64_t end) const;

private:
    using JumpMap = std::map<int64_t, std::optional<int64_t>>;

    void enqueue(Block block, const Node& node, Answers& answers);
    void endRun(std::optional<ReadFailure> failure, Answers& answers);
    void runEnded(std::optional<ReadFailure> failure, const Node& node, Answers& answers);
    void handOver(Answers& answers);
    void startRunIfDue(const Node& node, Answers& answers);
    void scheduleBuffers(const Node& node, Answers& answers);
    void playIfReady(const Node& node, Answers& answers);
    bool isReadyToPlay(const Node& node) const;
    int schedulableBuffers(const Node& node) const;
    bool hasRoom(int capacity) const;
    int refillBuffers() const;
    int ahead() const;
    void reportReadFailureIfDue(Answers& answers);
    void noteWhetherDry(TimePoint now, Answers& answers);
    void updateLevel(Answers& answers);
    void tell(const StallWatch::Answer& stall, Answers& answers);

    std::atomic<uint64_t> ticket_{0}; // written under the engine's lock, read anywhere
    uint64_t generation_ = 0;
    Layout layout_;
    JumpMap jumps_;

    // Reading.
    int64_t readPosition_ = 0;  // the next frame to read
    bool held_ = false;         // reading stopped at a jump without a target
    bool started_ = false;      // start() came since the last reset: reading goes on whenever there is room
    bool reading_ = false;      // a run is under way, or its end has not been taken over
    int64_t runFrames_ = 0;     // frames the run read so far
    int64_t firstHandOver_ = 0; // frames the run reads before its first hand-over: what the node waits for
    // Unreadable frames known since the last reset: from unreadableFrom_ to skipUntil_ they play as silence; reading
    // stops for good at stopAt_.
    int64_t unreadableFrom_ = INT64_MAX;
    int64_t skipUntil_ = 0;
    std::optional<ReadFailure> stopAt_;
    std::optional<ReadFailure> readFailure_; // reading stopped there; told once what is in memory has played

    // Read and not yet taken over, and whether the run ended (with its failure); whether a take-over is asked for.
    std::vector<Block> arriving_;
    bool ending_ = false;
    std::optional<ReadFailure> endFailure_;
    bool takeOverAsked_ = false;

    // The queue and the node.
    BoundedDeque<Block> queue_{747};
    std::deque<Block> scheduled_; // on the node and not yet heard, in order
    int64_t scheduledFrames_ = 0;
    int onNode_ = 0;  // scheduled and not yet taken
    int unheard_ = 0; // scheduled and not yet heard
    int buffersInMemory_ = 0;
    int displayed_ = 0;
    int64_t playbackPosition_ = 0;
    int64_t schedulingPosition_ = 0;
    std::optional<int64_t> readOn_; // where reading goes on after the last buffer taken over
    bool playPending_ = false;
    bool scheduleAgainAsked_ = false;

    StallWatch stall_;
};

} // namespace PlivonKit
