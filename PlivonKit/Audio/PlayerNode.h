#pragma once
// The source of the audio graph: plays scheduled PCM buffers back to back.
//
// Lifecycle: made by AudioEngine. Buffers can be scheduled at any time, from any thread, also while the node or the
// engine is stopped; they wait in order. play() starts or resumes rendering them, pause() halts at the current frame
// keeping everything, stop() forgets them. Each buffer has two completions, both optional, run on the engine's
// notifier thread (never on the real-time thread, the render thread or the main thread), each exactly once and in
// scheduling order: "consumed" once the render side has taken its last frame (the node has room for another
// buffer), "played back" once that frame has been heard - taken by the device and played out through the device's
// latency. A buffer's consumed completion runs before its played-back one. A stopped buffer completes neither.
//
// Threads. The schedule is a fixed ring of slots passed along by counters: producers (scheduleBuffer, under the
// schedule's mutex) fill slots and publish `scheduled`; the render side renders them (publishing `taken`), gives each
// the output frame by which it will have been heard, and publishes `heard` once the device got that far; the
// notifier runs the consumed completions of taken slots and the played-back completions of heard slots, and empties
// heard slots for reuse (`released`). The render side never allocates, locks, logs or waits: it
// only tries to claim the render state (`renderBusy`), which stop() holds for a moment to drop the schedule; a
// render pass that finds it held plays silence instead. So a stop is seen by the same claim that renders, and
// nothing scheduled after a stop can be mistaken for what it dropped.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "PlivonKit/Audio/CompletionNotifier.h"
#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/PcmBuffer.h"

namespace PlivonKit {

class PlayerNode {
public:
    using Completion = std::function<void()>;

    /// Buffers the node holds at most: scheduled, playing, or played and not yet released by the notifier.
    static constexpr size_t scheduleCapacity = 128;

    PlayerNode();
    /// Drops the schedule like stop().
    ~PlayerNode();
    PlayerNode(const PlayerNode&) = delete;
    PlayerNode& operator=(const PlayerNode&) = delete;

    /// Appends `buffer` (its first frameLength() frames) to the schedule; `playedBack` runs once its data has been
    /// heard, `consumed` once the render side has taken it all. `position` is where its first frame lies in the
    /// scheduler's own count of frames (the buffering engine's: the disc's frame), in which AudioEngine tells the
    /// frame being heard. The buffer is kept alive until it has been heard and must not be written meanwhile.
    /// Thread-safe. Throws std::length_error when scheduleCapacity buffers are held already.
    void scheduleBuffer(std::shared_ptr<const PcmBuffer> buffer, Completion playedBack = {}, Completion consumed = {},
                        std::optional<int64_t> position = std::nullopt);
    /// Takes back up to `count` of the buffers scheduled last, newest first, as long as the render side has not
    /// begun them; they complete neither way. Answers how many it took back. Thread-safe.
    size_t unscheduleLast(size_t count);
    /// How many more buffers scheduleBuffer() takes now. The slots of a stopped schedule come free once the
    /// notifier has emptied them, shortly after the stop. Thread-safe.
    size_t freeSlots() const;
    /// Starts or resumes at the frame after the last one rendered. Safe whether or not the engine runs.
    void play();
    /// Halts at the current frame; the schedule and the position within it stay.
    void pause();
    /// Halts and drops every scheduled buffer without completing it. When it returns, nothing of the old schedule
    /// is rendered any more and no completion of it runs or will run (unless called from inside one, which
    /// finishes normally), and the engine has dropped what its output held of it.
    void stop();
    bool isPlaying() const { return schedule_->playing.load(std::memory_order_acquire); }

    /// The format the node renders in: the one the graph was connected in.
    AudioFormat format() const;
    /// How many of its frames the graph may have taken ahead of what the device plays (its hand-over ring, at the
    /// fastest rate); 0 while the graph renders only on demand. Whoever schedules should keep more than this
    /// scheduled, or the node runs dry before the next buffer arrives.
    uint32_t renderAheadFrames() const { return renderAhead_.load(std::memory_order_relaxed); }

    /// Tests only: runs `hook` on the render side just before each claim of the render state, so a test can act
    /// (seek, say) at an exact point of a render pass. Set it while nothing renders; an empty one removes it.
    void setClaimHookForTesting(std::function<void()> hook) { claimHook_ = std::move(hook); }

private:
    friend class AudioEngine;

    struct Slot {
        std::shared_ptr<const PcmBuffer> buffer;
        Completion playedBack;
        Completion consumed;
        uint64_t generation = 0; // the stop count when it was scheduled
        std::optional<int64_t> position; // of its first frame, in the scheduler's count
        // Render side only.
        uint32_t offset = 0;     // frames of it already rendered
        uint32_t endInCycle = 0; // frames pulled in the render cycle up to its last one
        uint64_t heardAt = 0;    // the output frame count by which its last frame has been heard
        uint64_t startFrame = 0; // the node's audio frame count when its first frame was rendered
    };

    // Everything the notifier's service touches, shared with it so that it stays valid while a completion runs,
    // whatever that completion releases.
    struct Schedule {
        std::array<Slot, scheduleCapacity> slots;
        // Counters of slots, in order: released <= heard <= marked <= rendered <= scheduled, and released <=
        // consumedRun <= taken (the published rendered).
        std::atomic<uint64_t> scheduled{0}; // filled by producers
        std::atomic<uint64_t> taken{0};     // completely rendered (or dropped): their consumed completions may run
        std::atomic<uint64_t> heard{0};     // heard or dropped: the notifier's to complete and empty
        std::atomic<uint64_t> released{0};  // emptied by the notifier, free for producers
        uint64_t consumedRun = 0;           // notifier only: consumed completions handled so far
        // Render state, owned by whoever holds renderBusy.
        std::atomic<bool> renderBusy{false};
        uint64_t rendered = 0;    // first slot not completely rendered
        uint64_t marked = 0;      // first rendered slot not yet given its heardAt
        uint32_t cyclePulled = 0; // frames pulled in the current render cycle
        uint64_t audioFrames = 0; // frames of scheduled buffers rendered, ever (silence not counted)
        uint32_t channels = 2;
        bool stoppedSinceRender = false;
        std::atomic<bool> playing{false};

        // Completion side, under mutex.
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t generation = 0; // stop count
        bool running = false;    // a completion runs now
        std::thread::id runningOn; // on this thread
        uint64_t finished = 0;   // slots whose played-back completion ran or was dropped
        uint64_t consumedFinished = 0; // slots whose consumed completion ran or was dropped
        bool notifierGone = false;
        std::function<void()> playedHook;
        std::function<void()> stoppedHook;

        Slot& slot(uint64_t index) { return slots[index % scheduleCapacity]; }
        /// Notifier thread: runs the completions that are due and empties the heard slots.
        void serviceCompletions();
        /// Notifier thread: runs `completion` of the current generation (outside the mutex), or drops it.
        void runCompletion(Completion& completion, uint64_t slotGeneration);
    };

    /// stop() under the schedule's mutex; answers the hook to run after it.
    std::function<void()> stopLocked();

    // Engine side.
    void setFormat(const AudioFormat& format);
    /// The thread that runs completions; the node rings it when it drops a schedule.
    void attachNotifier(std::shared_ptr<CompletionNotifier> notifier);
    /// The notifier's service function for this node.
    std::function<void()> completionService() const;
    /// Stops waiting for completions: the notifier is gone.
    void detachNotifier();
    /// What the engine does after play() and after stop(), on their caller's thread (empty: nothing).
    void setTransportHooks(std::function<void()> played, std::function<void()> stopped);
    /// Waits until the completions of everything heard so far have run or been dropped. Not from the notifier.
    void waitForCompletions();

    // Render side: every call between a successful beginRender() and endRender(). Real-time safe.
    /// Claims the render state; false while a stop holds it.
    bool beginRender() noexcept
    {
        if (claimHook_) {
            claimHook_();
        }
        return !schedule_->renderBusy.exchange(true, std::memory_order_acquire);
    }
    void endRender() noexcept { schedule_->renderBusy.store(false, std::memory_order_release); }
    /// Whether stop() was called since the last call.
    bool takeStopped() noexcept;
    /// Fills `frames` interleaved frames in the node's format: scheduled audio while playing, silence otherwise.
    /// Answers how many of them are audio (the rest, after it, is silence).
    uint32_t render(float* interleaved, uint32_t frames) noexcept;
    /// Ends a render cycle that wrote `outputFrames` output frames from output frame `outputStart`: gives the
    /// buffers finished in it the frame by which they will have been heard. When the cycle passed the node's frames
    /// straight through (`direct`), that is where each one ended; otherwise the cycle's end plus `delay`.
    void finishCycle(uint64_t outputStart, uint32_t outputFrames, bool direct, uint32_t delay) noexcept;
    /// The device has played out up to output frame `outputHeard`; answers whether more buffers are now heard.
    bool markHeard(uint64_t outputHeard) noexcept;
    /// Publishes the buffers rendered since the last call; answers whether there were any.
    bool publishTaken() noexcept;
    /// Frames of scheduled buffers rendered so far (never reset): the node's audio frame count.
    uint64_t audioFramesRendered() const noexcept { return schedule_->audioFrames; }
    /// Renders again from audio frame `frame` (a count of audioFramesRendered()), as far as the buffers not yet
    /// heard go back: earlier, from the first of them. Nothing is completed twice.
    void rewindTo(uint64_t frame) noexcept;
    /// Where the schedule goes on from audio frame `frame` (a count of audioFramesRendered()), in the scheduler's
    /// count (scheduleBuffer's `position`): inside the buffer it was rendered from, or the start of the first buffer
    /// after it not yet rendered. Absent when the buffer has no position, or when nothing scheduled lies there.
    std::optional<int64_t> positionOfAudioFrame(uint64_t frame) const noexcept;

    std::shared_ptr<Schedule> schedule_ = std::make_shared<Schedule>();
    std::shared_ptr<CompletionNotifier> notifier_;
    std::atomic<uint32_t> renderAhead_{0};
    std::function<void()> claimHook_;
    mutable std::mutex formatMutex_; // protects format_
    AudioFormat format_;
};

} // namespace PlivonKit
