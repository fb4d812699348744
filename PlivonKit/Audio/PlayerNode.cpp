/*
 * Moves buffers through a fixed ring of slots by rising counters. Producers fill slots under the
 * schedule mutex and advance `scheduled`; the render side, while it holds `renderBusy`, copies
 * frames and advances `rendered`, then `marked` in finishCycle, `taken` in publishTaken and
 * `heard` in markHeard. The notifier's serviceCompletions runs the completions and advances
 * `released`. stop() and unscheduleLast() spin to claim `renderBusy`, so they change the render
 * counters only between render passes. Each slot keeps the stop count it was scheduled under, so
 * raising `generation` drops the pending completions of older slots.
 */
#include "PlivonKit/Audio/PlayerNode.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

PlayerNode::PlayerNode() = default;

// Stopping first drops the schedule and waits out a completion running on another thread, so none
// of this node's completions is mid-run when it is destroyed.
PlayerNode::~PlayerNode() { stop(); }

void PlayerNode::scheduleBuffer(std::shared_ptr<const PcmBuffer> buffer, Completion playedBack, Completion consumed,
                                std::optional<int64_t> position)
{
    // A null buffer is ignored: it takes no slot, and no completion for it will ever run.
    if (!buffer) {
        return;
    }
    Schedule& s = *schedule_;
    std::lock_guard lock(s.mutex);
    uint64_t index = s.scheduled.load(std::memory_order_relaxed);
    // The counters only grow, so unsigned subtraction gives the slots held: scheduled 200 and
    // released 72 leave 128, the capacity, and the call throws.
    if (index - s.released.load(std::memory_order_acquire) >= scheduleCapacity) {
        throw std::length_error("The player node holds as many buffers as it can.");
    }
    Slot& slot = s.slot(index);
    slot.buffer = std::move(buffer);
    slot.playedBack = std::move(playedBack);
    slot.consumed = std::move(consumed);
    // Tags the slot with the current stop count; runCompletion drops its completions if a stop
    // comes before they run.
    slot.generation = s.generation;
    slot.position = position;
    // Slots are reused around the ring, so the render-side fields left by an earlier buffer must
    // be cleared.
    slot.offset = 0;
    slot.endInCycle = 0;
    slot.heardAt = 0;
    // The release store publishes the filled slot to the render side, which acquires `scheduled`
    // before reading it.
    s.scheduled.store(index + 1, std::memory_order_release);
}

size_t PlayerNode::unscheduleLast(size_t count)
{
    Schedule& s = *schedule_;
    // Removed slots are moved here so that their buffers and completions are destroyed after the
    // mutex is released.
    std::vector<Slot> taken;
    {
        std::lock_guard lock(s.mutex); // producers wait
        // Take the render state, so that no render pass begins a buffer meanwhile; passes are short.
        while (s.renderBusy.exchange(true, std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        const uint64_t end = s.scheduled.load(std::memory_order_relaxed);
        // The buffer at `rendered` may be partly rendered; those before it are rendered. After a rewind, those
        // taken before it are to be rendered again, and are not taken back either.
        uint64_t floor = s.rendered;
        // A buffer the render side has begun is never taken back.
        if (floor < end && s.slot(floor).offset > 0) {
            ++floor;
        }
        floor = std::max(floor, s.taken.load(std::memory_order_relaxed));
        uint64_t first = end;
        // Example: end 10, floor 7 and count 5 give first 7, so three buffers come back.
        while (first > floor && end - first < count) {
            --first;
        }
        for (uint64_t index = first; index < end; ++index) {
            taken.push_back(std::move(s.slot(index)));
            s.slot(index) = Slot{};
        }
        // Moving `scheduled` back lets the next scheduleBuffer reuse these indices.
        s.scheduled.store(first, std::memory_order_release);
        s.renderBusy.store(false, std::memory_order_release);
    }
    return taken.size(); // their buffers and completions are released here, outside the lock
}

size_t PlayerNode::freeSlots() const
{
    const Schedule& s = *schedule_;
    // After a stop `heard` jumps ahead at once, but `released` advances only as the notifier
    // empties slots, so room comes back gradually.
    uint64_t held = s.scheduled.load(std::memory_order_acquire) - s.released.load(std::memory_order_acquire);
    return held >= scheduleCapacity ? 0 : scheduleCapacity - static_cast<size_t>(held);
}

void PlayerNode::play()
{
    schedule_->playing.store(true, std::memory_order_release);
    // The hook is copied under the mutex and run outside it, so a hook that calls back into the
    // node does not block on the non-recursive mutex this thread would still hold.
    std::function<void()> hook;
    {
        std::lock_guard lock(schedule_->mutex);
        hook = schedule_->playedHook;
    }
    if (hook) {
        hook();
    }
}

void PlayerNode::pause() { schedule_->playing.store(false, std::memory_order_release); }

void PlayerNode::stop()
{
    std::function<void()> hook = stopLocked();
    if (hook) {
        hook();
    }
}

void PlayerNode::setTransportHooks(std::function<void()> played, std::function<void()> stopped)
{
    std::lock_guard lock(schedule_->mutex);
    schedule_->playedHook = std::move(played);
    schedule_->stoppedHook = std::move(stopped);
}

std::function<void()> PlayerNode::stopLocked()
{
    Schedule& s = *schedule_;
    std::unique_lock lock(s.mutex);
    std::function<void()> hook = s.stoppedHook;
    s.playing.store(false, std::memory_order_release);
    ++s.generation; // completions of the old schedule that are still to run never will
    // Take the render state from a render pass in progress; passes are short and never wait for us.
    while (s.renderBusy.exchange(true, std::memory_order_acquire)) {
        std::this_thread::yield();
    }
    uint64_t end = s.scheduled.load(std::memory_order_relaxed); // producers wait on the mutex we hold
    // Treating everything scheduled as rendered, marked, taken and heard hands every slot to the
    // notifier, which drops their completions by their old generation and releases the slots.
    s.rendered = end;
    s.marked = end;
    s.cyclePulled = 0;
    // Read and cleared by takeStopped on the render side.
    s.stoppedSinceRender = true;
    s.taken.store(end, std::memory_order_release);
    s.heard.store(end, std::memory_order_release); // the notifier empties the dropped slots
    s.renderBusy.store(false, std::memory_order_release);
    if (notifier_) {
        notifier_->ring();
    }
    // A completion running on this thread holds `running`, so waiting for it to clear here would
    // never end.
    if (s.running && s.runningOn == std::this_thread::get_id()) {
        return hook; // from inside a completion, which finishes normally
    }
    // The wait releases the mutex, which runCompletion needs in order to clear `running` when a
    // completion on the notifier thread ends.
    s.changed.wait(lock, [&s] { return !s.running; });
    return hook;
}

AudioFormat PlayerNode::format() const
{
    std::lock_guard lock(formatMutex_);
    return format_;
}

void PlayerNode::setFormat(const AudioFormat& format)
{
    std::lock_guard lock(formatMutex_);
    format_ = format;
    // Only called while nothing renders (the engine is stopped first).
    schedule_->channels = format.channelCount;
}

void PlayerNode::attachNotifier(std::shared_ptr<CompletionNotifier> notifier)
{
    std::lock_guard lock(schedule_->mutex);
    notifier_ = std::move(notifier);
    schedule_->notifierGone = false;
}

void PlayerNode::detachNotifier()
{
    std::lock_guard lock(schedule_->mutex);
    notifier_ = nullptr;
    // Setting `notifierGone` releases waitForCompletions callers that would otherwise wait for a
    // service that no longer runs.
    schedule_->notifierGone = true;
    schedule_->changed.notify_all();
}

std::function<void()> PlayerNode::completionService() const
{
    // The lambda holds its own reference to the Schedule, so the slots stay valid while the
    // notifier runs it, even if the node is gone.
    return [schedule = schedule_] { schedule->serviceCompletions(); };
}

void PlayerNode::waitForCompletions()
{
    Schedule& s = *schedule_;
    // The targets are read once, before waiting, so buffers heard later do not lengthen the wait.
    uint64_t heardTarget = s.heard.load(std::memory_order_acquire);
    uint64_t takenTarget = s.taken.load(std::memory_order_acquire);
    std::unique_lock lock(s.mutex);
    if (s.running && s.runningOn == std::this_thread::get_id()) {
        return;
    }
    s.changed.wait(lock, [&] {
        return (s.finished >= heardTarget && s.consumedFinished >= takenTarget) || s.notifierGone;
    });
}

void PlayerNode::Schedule::runCompletion(Completion& completion, uint64_t slotGeneration)
{
    bool run = false;
    {
        std::lock_guard lock(mutex);
        // Only a non-empty completion whose slot generation matches the current stop count runs.
        run = completion && slotGeneration == generation;
        if (run) {
            running = true;
            runningOn = std::this_thread::get_id();
        }
    }
    if (!run) {
        completion = nullptr; // of a stopped schedule: never runs (released outside the mutex)
        return;
    }
    // Exceptions are caught and logged so the notifier goes on servicing later slots.
    try {
        completion();
    } catch (const std::exception& error) {
        Logger::kit("AudioEngine").fault(std::string("A buffer completion threw: ") + error.what());
    } catch (...) {
        Logger::kit("AudioEngine").fault("A buffer completion threw.");
    }
    completion = nullptr; // its captures are released before anyone hears that it finished
    std::lock_guard lock(mutex);
    running = false;
    changed.notify_all();
}

void PlayerNode::Schedule::serviceCompletions()
{
    // Consumed completions first: a buffer's comes before its played-back one, and a slot is emptied only after both.
    for (uint64_t end = taken.load(std::memory_order_acquire); consumedRun < end; ++consumedRun) {
        Slot& entry = slot(consumedRun);
        Completion completion;
        uint64_t slotGeneration = 0;
        {
            std::lock_guard lock(mutex);
            completion = std::move(entry.consumed);
            slotGeneration = entry.generation;
        }
        runCompletion(completion, slotGeneration);
        std::lock_guard lock(mutex);
        // consumedRun advances only at the loop step, so the count finished is one past it.
        consumedFinished = consumedRun + 1;
        changed.notify_all();
    }
    while (true) {
        uint64_t index = released.load(std::memory_order_relaxed);
        // Played-back completions wait for both `heard` and the consumed ones: with heard 5 and
        // consumedRun 3, only slots 0 to 2 are released.
        if (index >= std::min(heard.load(std::memory_order_acquire), consumedRun)) {
            return;
        }
        Slot& entry = slot(index);
        Completion completion;
        std::shared_ptr<const PcmBuffer> buffer;
        uint64_t slotGeneration = 0;
        {
            std::lock_guard lock(mutex);
            completion = std::move(entry.playedBack);
            entry.consumed = nullptr;
            buffer = std::move(entry.buffer);
            slotGeneration = entry.generation;
        }
        // The slot is published as free before its completion runs, so a played-back completion
        // can schedule a new buffer into it; everything it held was already moved out.
        released.store(index + 1, std::memory_order_release); // the slot is free again
        runCompletion(completion, slotGeneration);
        // The buffer outlives its completion.
        buffer.reset();
        std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
    }
}

bool PlayerNode::takeStopped() noexcept { return std::exchange(schedule_->stoppedSinceRender, false); }

uint32_t PlayerNode::render(float* interleaved, uint32_t frames) noexcept
{
    Schedule& s = *schedule_;
    const uint32_t channels = s.channels;
    const uint32_t pullStart = s.cyclePulled;
    uint32_t filled = 0;
    // While the node is paused or stopped nothing is read, so filled stays 0 and the whole output
    // is silence.
    if (s.playing.load(std::memory_order_acquire)) {
        const uint64_t end = s.scheduled.load(std::memory_order_acquire);
        while (s.rendered < end) {
            Slot& front = s.slot(s.rendered);
            const PcmBuffer& buffer = *front.buffer;
            // A frameLength beyond the capacity is clamped to the frames actually stored.
            const uint32_t length = std::min(buffer.frameLength(), buffer.frameCapacity());
            // Example: a 1000-frame buffer at offset 600, with 512 frames asked, gives count 400;
            // it then ends at pullStart+400, and the next buffer fills the remaining 112.
            const uint32_t count = std::min(length - std::min(front.offset, length), frames - filled);
            if (front.offset == 0) {
                // The audio frame count at the buffer's first frame, used by rewindTo and
                // positionOfAudioFrame.
                front.startFrame = s.audioFrames + filled;
            }
            const uint32_t sourceChannels = buffer.channelCount();
            for (uint32_t c = 0; c < channels; ++c) {
                float* target = interleaved + static_cast<size_t>(filled) * channels + c;
                // A buffer with no channels still advances by its frames, as silence.
                if (sourceChannels == 0) {
                    for (uint32_t i = 0; i < count; ++i) {
                        target[static_cast<size_t>(i) * channels] = 0.0f;
                    }
                    continue;
                }
                // A buffer with fewer channels than the node repeats its last one (mono to every channel).
                const float* source = buffer.channelData(std::min(c, sourceChannels - 1)) + front.offset;
                for (uint32_t i = 0; i < count; ++i) {
                    target[static_cast<size_t>(i) * channels] = source[i];
                }
            }
            front.offset += count;
            filled += count;
            if (front.offset < length) {
                break; // the output is full
            }
            front.endInCycle = pullStart + filled;
            ++s.rendered;
            if (filled == frames) {
                break;
            }
        }
    }
    std::fill(interleaved + static_cast<size_t>(filled) * channels,
              interleaved + static_cast<size_t>(frames) * channels, 0.0f);
    // `cyclePulled` accumulates across the render calls of one cycle until finishCycle resets it,
    // so endInCycle is measured from the cycle's start.
    s.cyclePulled = pullStart + frames;
    // Only audio frames are counted, so the audio frame count skips the silence.
    s.audioFrames += filled;
    return filled;
}

void PlayerNode::finishCycle(uint64_t outputStart, uint32_t outputFrames, bool direct, uint32_t delay) noexcept
{
    Schedule& s = *schedule_;
    for (; s.marked < s.rendered; ++s.marked) {
        Slot& slot = s.slot(s.marked);
        // Example: outputStart 10000, 512 output frames and endInCycle 400 give 10400 when direct;
        // otherwise, with delay 256, 10768.
        slot.heardAt = direct ? outputStart + std::min(slot.endInCycle, outputFrames)
                              : outputStart + outputFrames + delay;
    }
    s.cyclePulled = 0;
}

bool PlayerNode::publishTaken() noexcept
{
    Schedule& s = *schedule_;
    // After a rewind `rendered` can lie below `taken`, so re-rendered slots are not published
    // again and their consumed completions never run twice.
    if (s.taken.load(std::memory_order_relaxed) >= s.rendered) {
        return false; // nothing new, or rendering again what was taken before a rewind
    }
    s.taken.store(s.rendered, std::memory_order_release);
    return true;
}

void PlayerNode::rewindTo(uint64_t frame) noexcept
{
    Schedule& s = *schedule_;
    if (frame >= s.audioFrames) {
        return; // everything rendered is to be kept
    }
    // Slots before `heard` belong to the notifier and cannot be rendered again.
    const uint64_t first = s.heard.load(std::memory_order_relaxed);
    uint64_t end = s.rendered;
    if (end < s.scheduled.load(std::memory_order_acquire) && s.slot(end).offset > 0) {
        ++end; // partly rendered
    }
    if (first >= end) {
        return;
    }
    uint64_t target = first;
    uint32_t offset = 0;
    for (uint64_t index = first; index < end; ++index) {
        const Slot& slot = s.slot(index);
        // Example: buffers starting at frames 0 and 1000, each 1000 long; frame 1500 passes the
        // first (target 1) and falls inside the second at offset 500, so rendering resumes there
        // with audioFrames 1500. A frame at or before a buffer's start leaves target at that
        // buffer with offset 0.
        if (frame <= slot.startFrame) {
            break;
        }
        const uint32_t length = std::min(slot.buffer->frameLength(), slot.buffer->frameCapacity());
        if (frame < slot.startFrame + length) {
            target = index;
            offset = static_cast<uint32_t>(frame - slot.startFrame);
            break;
        }
        target = index + 1;
    }
    if (target >= end) {
        return;
    }
    // Offsets are cleared from the target on, so each buffer rendered again gets a new startFrame.
    for (uint64_t index = target; index < end; ++index) {
        s.slot(index).offset = 0;
    }
    Slot& slot = s.slot(target);
    slot.offset = offset;
    s.rendered = target;
    // Pulling `marked` back makes finishCycle give the re-rendered slots a new heardAt.
    s.marked = std::min(s.marked, target);
    s.cyclePulled = 0;
    s.audioFrames = slot.startFrame + offset;
}

std::optional<int64_t> PlayerNode::positionOfAudioFrame(uint64_t frame) const noexcept
{
    const Schedule& s = *schedule_;
    const uint64_t end = s.scheduled.load(std::memory_order_acquire);
    // The buffers before `heard` have been played out whole.
    for (uint64_t index = s.heard.load(std::memory_order_relaxed); index < end; ++index) {
        const Slot& slot = s.slots[index % scheduleCapacity];
        const bool begun = index < s.rendered || slot.offset > 0;
        if (!begun || frame < slot.startFrame) {
            // A buffer not yet begun, or beginning after the frame, answers its own start
            // position.
            return slot.position; // nothing of it comes before the frame
        }
        const uint32_t length = std::min(slot.buffer->frameLength(), slot.buffer->frameCapacity());
        if (frame < slot.startFrame + length) {
            if (!slot.position) {
                return std::nullopt;
            }
            // Example: position 44100, startFrame 1000 and frame 1200 give 44300.
            return *slot.position + static_cast<int64_t>(frame - slot.startFrame);
        }
    }
    return std::nullopt;
}

bool PlayerNode::markHeard(uint64_t outputHeard) noexcept
{
    Schedule& s = *schedule_;
    uint64_t before = s.heard.load(std::memory_order_relaxed);
    uint64_t heard = before;
    // Stops at the first marked slot whose heardAt lies beyond outputHeard; slots past `marked`
    // have no heardAt yet.
    while (heard < s.marked && s.slot(heard).heardAt <= outputHeard) {
        ++heard;
    }
    if (heard == before) {
        return false;
    }
    s.heard.store(heard, std::memory_order_release);
    return true;
}

} // namespace PlivonKit
