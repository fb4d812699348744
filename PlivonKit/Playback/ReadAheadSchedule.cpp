#include "PlivonKit/Playback/ReadAheadSchedule.h"

#include <algorithm>
#include <cstdlib>

#include "PlivonKit/Audio/PlayerNode.h"

namespace PlivonKit {

void ReadAheadSchedule::Answers::clear()
{
    generation = 0;
    events.clear();
    toNode.clear();
    play = false;
    startRun = false;
    retrySchedule = false;
    takeOver = false;
    look = false;
    lookAfter.reset();
    lookWait = 0;
}

ReadAheadSchedule::ReadAheadSchedule() = default;

// MARK: The owner's events

void ReadAheadSchedule::configure(Layout layout)
{
    layout_ = std::move(layout);
    layout_.capacity = std::max(layout_.capacity, 0);
    queue_ = BoundedDeque<Block>(static_cast<size_t>(layout_.capacity));
    readFailure_.reset();
    stall_.forget();
    jumps_.clear(); // the jumps of another disc mean nothing here; the owner gives this one's
}

void ReadAheadSchedule::reset(int64_t frame, bool forget, Answers& answers)
{
    ticket_.fetch_add(1);
    ++generation_;
    answers.generation = generation_;
    readPosition_ = frame;
    readOn_ = frame;
    held_ = false;
    started_ = false;
    reading_ = false;
    arriving_.clear();
    ending_ = false;
    endFailure_.reset();
    // The unreadable frames of before are looked for again.
    unreadableFrom_ = INT64_MAX;
    skipUntil_ = 0;
    stopAt_.reset();
    readFailure_.reset();
    onNode_ = 0;
    unheard_ = 0;
    playbackPosition_ = frame;
    schedulingPosition_ = frame;
    scheduled_.clear();
    scheduledFrames_ = 0;
    playPending_ = false;
    if (forget) {
        queue_ = BoundedDeque<Block>(0);
        displayed_ = 0;
    } else {
        queue_.clear(); // keeps the storage
    }
    buffersInMemory_ = 0;
    // A read still in progress is no longer waited for: the owner reads elsewhere, or nothing.
    tell(stall_.reset(), answers);
    updateLevel(answers);
    if (forget) {
        layout_.reads = false;
        layout_.levels = false;
    }
}

void ReadAheadSchedule::end()
{
    ticket_.fetch_add(1);
    ++generation_;
    layout_ = Layout{};
    arriving_.clear();
}

void ReadAheadSchedule::start(const Node& node, Answers& answers)
{
    answers.generation = generation_;
    started_ = true;
    startRunIfDue(node, answers);
}

void ReadAheadSchedule::startPlaying(const Node& node, TimePoint now, Answers& answers)
{
    answers.generation = generation_;
    started_ = true;
    playPending_ = true;
    startRunIfDue(node, answers);
    playIfReady(node, answers);
    if (playPending_) {
        // The reads of Play or of a seek are waited for as a matter of course: only one that lasts is told.
        tell(stall_.waitsToStart(now), answers);
    }
}

bool ReadAheadSchedule::newJumps(const std::vector<Jump>& jumps, const Node& node,
                                 const std::function<size_t(size_t)>& unschedule, Answers& answers)
{
    JumpMap map;
    for (const Jump& jump : jumps) {
        map[jump.from] = jump.to;
    }
    if (map == jumps_) {
        return false;
    }
    answers.generation = generation_;
    // What was read the old way is kept as far as the new jumps agree with it; the run in progress is abandoned and
    // its end means nothing any more (frames it found unreadable stay known).
    ending_ = false;
    endFailure_.reset();
    takeOver(node, answers);
    ticket_.fetch_add(1);
    jumps_ = std::move(map);
    reading_ = false;
    stall_.forgetAwaited();
    if (!layout_.reads) {
        return true;
    }
    // The first buffer, in the order they play, after which the new jumps go on elsewhere than it was read.
    const size_t onNode = scheduled_.size();
    const size_t count = onNode + queue_.count();
    auto blockAt = [&](size_t i) -> Block& { return i < onNode ? scheduled_[i] : queue_[i - onNode]; };
    size_t first = count;
    std::optional<int64_t> next;
    for (size_t i = 0; i < count; ++i) {
        next = frameAfter(blockAt(i).end());
        if (next != blockAt(i).next) {
            first = i;
            break;
        }
    }
    if (first < count) {
        // What follows it goes, unheard: off the node what the graph has not begun to take, and the whole queue.
        const size_t staleOnNode = first + 1 < onNode ? onNode - first - 1 : 0;
        const size_t unscheduled = staleOnNode > 0 && node.present ? unschedule(staleOnNode) : 0;
        int dropped = 0;
        for (size_t i = 0; i < unscheduled; ++i) {
            scheduledFrames_ -= static_cast<int64_t>(scheduled_.back().buffer->frameLength());
            scheduled_.pop_back();
            --onNode_;
            --unheard_;
            ++dropped;
        }
        while (scheduled_.size() + queue_.count() > first + 1 && !queue_.isEmpty()) {
            queue_.popBack();
            ++dropped;
        }
        buffersInMemory_ -= dropped;
        if (unscheduled == staleOnNode) {
            blockAt(first).next = next;
        } else {
            // The graph has taken some of the old way already: that will be heard, and the owner, who follows the
            // new jumps, goes where they lead once it hears it. Reading goes on after it the old way meanwhile.
            answers.events.emplace_back(OnTheirWay{staleOnNode - unscheduled});
        }
        if (!scheduled_.empty()) {
            const Block& last = scheduled_.back();
            schedulingPosition_ = last.next.value_or(last.end());
        }
        const Block& last = queue_.isEmpty() ? scheduled_.back() : queue_[queue_.count() - 1];
        readOn_ = last.next;
        // Reading may have failed along the old way; the new way reads for itself.
        readFailure_.reset();
        updateLevel(answers);
    }
    if (readOn_) {
        readPosition_ = *readOn_;
    }
    held_ = !readOn_.has_value();
    if (node.present) {
        scheduleBuffers(node, answers);
        if (started_ && hasRoom(layout_.capacity)) {
            startRunIfDue(node, answers);
        }
    }
    return true;
}

std::optional<int64_t> ReadAheadSchedule::frameAfter(int64_t end) const
{
    // The last frame of the stream is never read: reaching it is reaching the end.
    const int64_t at = end >= layout_.frameLength - 1 ? layout_.frameLength : end;
    auto found = jumps_.find(at);
    return found == jumps_.end() ? std::optional<int64_t>(end) : found->second;
}

// MARK: Reading

void ReadAheadSchedule::startRunIfDue(const Node& node, Answers& answers)
{
    if (!layout_.reads || reading_ || readFailure_ || held_ || readPosition_ >= layout_.frameLength - 1) {
        return;
    }
    reading_ = true;
    runFrames_ = 0;
    firstHandOver_ = 0;
    if (playPending_ && node.present && queue_.isEmpty() && onNode_ == 0) {
        firstHandOver_ = static_cast<int64_t>(node.renderAheadFrames) + layout_.framesPerBuffer;
    }
    answers.startRun = true;
}

ReadAheadSchedule::Order ReadAheadSchedule::nextRead(uint64_t ticket, Answers& answers)
{
    Order order;
    order.position = readPosition_;
    if (!isCurrent(ticket)) {
        return order;
    }
    // The last frame of the stream is never read: a run ends one frame before it.
    if (readPosition_ >= layout_.frameLength - 1) {
        endRun(std::nullopt, answers);
        return order;
    }
    // Exactly there: a jump may lead past the frames that cannot be read.
    if (stopAt_ && readPosition_ == stopAt_->position) {
        endRun(stopAt_, answers);
        return order;
    }
    if (ahead() >= layout_.capacity) {
        endRun(std::nullopt, answers);
        return order;
    }
    int64_t length = layout_.bufferLength(readPosition_);
    if (readPosition_ >= unreadableFrom_ && readPosition_ < skipUntil_) {
        // Frames that could not be read play as silence, so every later frame keeps its place.
        order.kind = Order::Kind::silence;
        order.length = static_cast<uint32_t>(std::min(length, skipUntil_ - readPosition_));
        return order;
    }
    // A read stops short of frames known to be unreadable; what lies before them plays.
    for (int64_t bound : {unreadableFrom_, stopAt_ ? stopAt_->position : INT64_MAX}) {
        if (readPosition_ < bound && bound < readPosition_ + length) {
            length = bound - readPosition_;
        }
    }
    order.kind = Order::Kind::read;
    order.length = static_cast<uint32_t>(length);
    return order;
}

bool ReadAheadSchedule::read(uint64_t ticket, std::shared_ptr<PcmBuffer> buffer, int64_t position, Answers& answers)
{
    if (!isCurrent(ticket)) {
        return false; // read for a reset, a tear-down, new jumps or the engine's end that came meanwhile: dropped
    }
    const int64_t end = position + static_cast<int64_t>(buffer->frameLength());
    const std::optional<int64_t> next = frameAfter(end);
    readPosition_ = next.value_or(end);
    held_ = !next.has_value(); // until new jumps or a reset
    runFrames_ += static_cast<int64_t>(buffer->frameLength());
    arriving_.push_back(Block{std::move(buffer), position, next});
    const int ahead = this->ahead();
    if (ahead >= layout_.capacity || !next || *next >= layout_.frameLength - 1) {
        endRun(std::nullopt, answers); // the run ends with this buffer: one take-over for both
        return false;
    }
    // What a node about to play waits for goes over at once, in one piece. After that, a queue that runs short gets
    // each buffer at once; otherwise they go in groups, so that topping up a full queue wakes the scheduling side
    // once, not for every buffer.
    const int group = refillBuffers();
    if (runFrames_ >= firstHandOver_ && (ahead <= group || arriving_.size() >= static_cast<size_t>(group))) {
        handOver(answers);
    }
    return true;
}

bool ReadAheadSchedule::unreadable(uint64_t ticket, int64_t from, std::optional<int64_t> readable,
                                   const ReadFailure& failure)
{
    if (!isCurrent(ticket)) {
        return false;
    }
    if (readable) {
        unreadableFrom_ = from;
        skipUntil_ = *readable;
    } else {
        stopAt_ = failure;
    }
    return true;
}

void ReadAheadSchedule::handOverNow(uint64_t ticket, Answers& answers)
{
    if (isCurrent(ticket) && !arriving_.empty()) {
        handOver(answers);
    }
}

void ReadAheadSchedule::endRun(std::optional<ReadFailure> failure, Answers& answers)
{
    ending_ = true;
    endFailure_ = std::move(failure);
    handOver(answers);
}

void ReadAheadSchedule::handOver(Answers& answers)
{
    if (!arriving_.empty()) {
        stall_.refilled(); // the node has something to play again, or will have once this is taken over
    }
    if (!std::exchange(takeOverAsked_, true)) {
        answers.takeOver = true;
    }
}

void ReadAheadSchedule::awaits(uint64_t ticket, const StallWatch::Read& read, Answers& answers)
{
    if (isCurrent(ticket) && stall_.awaits(read)) {
        answers.look = true; // everything read has been heard already: the listener waits for it from its start
    }
}

void ReadAheadSchedule::returned(uint64_t number, Answers& answers)
{
    if (stall_.returned(number)) {
        answers.look = true;
    }
}

// MARK: The queue and the node

void ReadAheadSchedule::takeOver(const Node& node, Answers& answers)
{
    answers.generation = generation_;
    takeOverAsked_ = false;
    for (Block& block : arriving_) {
        enqueue(std::move(block), node, answers);
    }
    arriving_.clear();
    if (std::exchange(ending_, false)) {
        runEnded(std::exchange(endFailure_, std::nullopt), node, answers);
    }
}

void ReadAheadSchedule::enqueue(Block block, const Node& node, Answers& answers)
{
    const std::optional<int64_t> next = block.next;
    if (!queue_.pushBack(std::move(block))) {
        return; // cannot happen: a run stops at the capacity
    }
    readOn_ = next;
    ++buffersInMemory_;
    stall_.refilled();
    updateLevel(answers);
    if (!node.present) {
        return;
    }
    scheduleBuffers(node, answers);
    if (hasRoom(layout_.capacity)) {
        startRunIfDue(node, answers);
    }
}

void ReadAheadSchedule::runEnded(std::optional<ReadFailure> failure, const Node& node, Answers& answers)
{
    reading_ = false;
    if (failure) {
        // Reading stays stopped until the next reset; the owner hears of it once the frames before have played.
        readFailure_ = std::move(failure);
        playIfReady(node, answers);
        reportReadFailureIfDue(answers);
        return;
    }
    if (hasRoom(layout_.capacity)) {
        startRunIfDue(node, answers);
    }
    playIfReady(node, answers);
}

int ReadAheadSchedule::schedulableBuffers(const Node& node) const
{
    // Three, plus as many as the graph may render ahead of the device: the node must still hold buffers when the
    // render side comes back for more, or it would play silence while the next one is on its way.
    if (!node.present || layout_.framesPerBuffer == 0) {
        return maximumScheduledBuffers;
    }
    const uint32_t perBuffer = layout_.framesPerBuffer;
    const int wanted =
        maximumScheduledBuffers + static_cast<int>((node.renderAheadFrames + perBuffer - 1) / perBuffer);
    // Never more than half of what the node holds: right after a seek, the slots of the stopped schedule may not
    // have come free yet.
    return std::min(wanted, static_cast<int>(PlayerNode::scheduleCapacity / 2));
}

bool ReadAheadSchedule::hasRoom(int capacity) const
{
    // Buffers scheduled beyond the three count against the queue, so that a full engine holds one reserve's worth.
    const auto extra = static_cast<size_t>(std::max(0, onNode_ - maximumScheduledBuffers));
    return queue_.count() + extra < static_cast<size_t>(std::max(capacity, 0));
}

int ReadAheadSchedule::ahead() const
{
    // Read and not yet among the three first on the node: arriving, queued, or scheduled beyond the three.
    return static_cast<int>(arriving_.size() + queue_.count()) + std::max(0, onNode_ - maximumScheduledBuffers);
}

int ReadAheadSchedule::refillBuffers() const
{
    return std::max(1, std::min(layout_.buffersPerSecond / 2, layout_.capacity / 4));
}

void ReadAheadSchedule::scheduleBuffers(const Node& node, Answers& answers)
{
    const int schedulable = schedulableBuffers(node);
    // The slots seen free before the event, less those this event has filled.
    size_t freeSlots = node.freeSlots - std::min(node.freeSlots, answers.toNode.size());
    while (onNode_ < schedulable && !queue_.isEmpty()) {
        if (freeSlots == 0) {
            // Stopped schedules whose slots the notifier has not emptied yet fill the node: try again after it has
            // run, rather than lose the buffer.
            if (!std::exchange(scheduleAgainAsked_, true)) {
                answers.retrySchedule = true;
            }
            break;
        }
        --freeSlots;
        Block block = *queue_.popFront();
        schedulingPosition_ = block.next.value_or(block.end());
        scheduledFrames_ += static_cast<int64_t>(block.buffer->frameLength());
        answers.toNode.push_back(block);
        scheduled_.push_back(std::move(block));
        ++onNode_;
        ++unheard_;
    }
    playIfReady(node, answers);
}

void ReadAheadSchedule::scheduleAgain(const Node& node, Answers& answers)
{
    answers.generation = generation_;
    scheduleAgainAsked_ = false;
    if (node.present) {
        scheduleBuffers(node, answers);
    }
}

void ReadAheadSchedule::playIfReady(const Node& node, Answers& answers)
{
    if (!playPending_ || !node.present || !isReadyToPlay(node)) {
        return;
    }
    playPending_ = false;
    answers.play = true;
    stall_.started();
}

bool ReadAheadSchedule::isReadyToPlay(const Node& node) const
{
    if (!layout_.reads) {
        return true; // nothing will ever be scheduled
    }
    if (onNode_ >= schedulableBuffers(node) ||
        scheduledFrames_ >= static_cast<int64_t>(node.renderAheadFrames) + layout_.framesPerBuffer) {
        return true;
    }
    // The run ended with everything there is to read (up to the stream's end, a stop, or what cannot be read).
    return queue_.isEmpty() && !reading_;
}

void ReadAheadSchedule::taken(uint64_t generation, const Node& node, Answers& answers)
{
    answers.generation = generation_;
    if (generation != generation_) {
        return; // a completion the node delivered for a buffer of before the last reset
    }
    --onNode_;
    --buffersInMemory_;
    updateLevel(answers);
    if (!node.present) {
        return;
    }
    scheduleBuffers(node, answers);
    // A full queue reads again once it has room for a group of buffers: one run, one read wake-up and one hand-over
    // for each group, rather than one of each for every buffer played.
    if (hasRoom(layout_.capacity - refillBuffers() + 1)) {
        startRunIfDue(node, answers);
    }
}

void ReadAheadSchedule::heard(const std::shared_ptr<PcmBuffer>& buffer, uint64_t generation, TimePoint now,
                              Answers& answers)
{
    answers.generation = generation_;
    if (generation != generation_) {
        return;
    }
    // The node completes in the order it was given its buffers.
    while (!scheduled_.empty() && scheduled_.front().buffer != buffer) {
        scheduledFrames_ -= static_cast<int64_t>(scheduled_.front().buffer->frameLength());
        scheduled_.pop_front();
    }
    if (scheduled_.empty()) {
        return;
    }
    const Block heard = std::move(scheduled_.front());
    scheduled_.pop_front();
    scheduledFrames_ -= static_cast<int64_t>(buffer->frameLength());
    --unheard_;
    const int64_t end = heard.end();
    std::optional<int64_t> jumpedTo;
    if (heard.next && *heard.next != end) {
        jumpedTo = heard.next;
    }
    playbackPosition_ = jumpedTo.value_or(end);
    answers.events.emplace_back(Position{end, jumpedTo});
    answers.events.emplace_back(Consumed{buffer});
    reportReadFailureIfDue(answers);
    noteWhetherDry(now, answers);
}

void ReadAheadSchedule::reportReadFailureIfDue(Answers& answers)
{
    // Once everything read before the unreadable frames has been heard: once, for nothing is read after them, so
    // nothing more is heard until new jumps or a reset.
    if (!readFailure_ || buffersInMemory_ > 0 || unheard_ > 0) {
        return;
    }
    answers.events.emplace_back(Failed{*readFailure_});
}

void ReadAheadSchedule::noteWhetherDry(TimePoint now, Answers& answers)
{
    if (stall_.dry() || !queue_.isEmpty() || onNode_ > 0 || unheard_ > 0 || !arriving_.empty()) {
        return;
    }
    if (stall_.ranDry()) {
        tell(stall_.look(now), answers);
    }
}

void ReadAheadSchedule::updateLevel(Answers& answers)
{
    if (!layout_.levels) {
        return;
    }
    if (std::abs(buffersInMemory_ - displayed_) < std::max(layout_.levelStep, 1)) {
        return;
    }
    displayed_ = buffersInMemory_;
    answers.events.emplace_back(Level{displayed_});
}

// MARK: The stall

void ReadAheadSchedule::tell(const StallWatch::Answer& stall, Answers& answers)
{
    if (stall.ended) {
        answers.events.emplace_back(StallEnded{*stall.ended, stall.answeredAfter});
    }
    if (stall.report) {
        answers.events.emplace_back(Stalled{*stall.report});
    }
    if (stall.lookAgainIn) {
        answers.lookAfter = stall.lookAgainIn;
        answers.lookWait = stall.wait;
    }
}

void ReadAheadSchedule::look(TimePoint now, Answers& answers)
{
    answers.generation = generation_;
    tell(stall_.look(now), answers);
}

void ReadAheadSchedule::stallTimer(uint64_t wait, TimePoint now, Answers& answers)
{
    answers.generation = generation_;
    tell(stall_.timerFired(wait, now), answers);
}

ReadAheadSchedule::Snapshot ReadAheadSchedule::snapshot() const
{
    Snapshot snapshot;
    snapshot.dequeCount = queue_.count();
    snapshot.dequeStorage = queue_.capacity();
    snapshot.dequeCapacity = layout_.capacity;
    snapshot.currentlyScheduledBuffers = onNode_;
    snapshot.buffersInMemory = buffersInMemory_;
    snapshot.displayBuffersInMemory = displayed_;
    snapshot.playbackPosition = playbackPosition_;
    snapshot.schedulingPosition = schedulingPosition_;
    snapshot.currentBufferingPosition = readPosition_;
    snapshot.readingHeld = held_;
    snapshot.isIOPopulating = reading_;
    snapshot.readFailed = readFailure_.has_value();
    snapshot.readStalled = stall_.stalled();
    return snapshot;
}

} // namespace PlivonKit
