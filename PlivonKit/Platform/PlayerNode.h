#pragma once
// The source of the audio graph: plays scheduled PCM buffers back to back.
//
// Lifecycle: made by AudioEngine. Buffers can be scheduled at any time, from any thread, also while the node or the
// engine is stopped; they wait in order. play() starts or resumes rendering them, pause() halts at the current frame
// keeping everything, stop() forgets them. When the render side has taken the last frame of a buffer, the buffer's
// completion ("data consumed") runs on the engine's notifier thread - never on the real-time thread, the render
// thread or the main thread - exactly once, in scheduling order. A stopped buffer never completes.
//
// One mutex (mutex_) protects the schedule, the playing flag and the stop generation. Completions are handed to the
// notifier, and a stop's discarding of them done, while it is held (lock order: node, then notifier), so their order
// is the order of consumption and none of a stopped schedule slips through. No completion runs under it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/CompletionNotifier.h"
#include "PlivonKit/Platform/PcmBuffer.h"

namespace PlivonKit {

class PlayerNode {
public:
    using Completion = std::function<void()>;

    explicit PlayerNode(std::shared_ptr<CompletionNotifier> notifier);
    /// Drops the schedule like stop().
    ~PlayerNode();
    PlayerNode(const PlayerNode&) = delete;
    PlayerNode& operator=(const PlayerNode&) = delete;

    /// Appends `buffer` (its first frameLength() frames) to the schedule; `completion` runs once its data has been
    /// consumed. The buffer is kept alive until then and must not be written meanwhile. Thread-safe.
    void scheduleBuffer(std::shared_ptr<const PcmBuffer> buffer, Completion completion = {});
    /// Starts or resumes at the frame after the last one rendered. Safe whether or not the engine runs.
    void play();
    /// Halts at the current frame; the schedule and the position within it stay.
    void pause();
    /// Halts and drops every scheduled buffer without completing it. When it returns, nothing of the old schedule
    /// is rendered any more and no completion of it runs or will run (unless called from inside one, which
    /// finishes normally).
    void stop();
    bool isPlaying() const;

    /// Gain applied to the node's output, 0...1, initially 1.
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    /// Sets the gain, clamped to 0...1; a value that is not a number is ignored.
    void setVolume(float volume);

    /// The format the node renders in: the one the graph was connected in.
    AudioFormat format() const;

private:
    friend class AudioEngine;

    struct Scheduled {
        std::shared_ptr<const PcmBuffer> buffer;
        Completion completion;
        uint32_t offset = 0; // frames of it already rendered
    };

    void setFormat(const AudioFormat& format);
    /// Fills `frames` interleaved frames in the node's format: scheduled audio times the volume while playing,
    /// silence otherwise. Render side only.
    void render(float* interleaved, uint32_t frames);
    /// Whether stop() was called since the last call. Render side only.
    bool takeStopped();

    std::shared_ptr<CompletionNotifier> notifier_;
    std::atomic<float> volume_{1.0f};
    mutable std::mutex mutex_; // protects the fields below
    AudioFormat format_;
    std::deque<Scheduled> schedule_;
    bool playing_ = false;
    uint64_t generation_ = 0; // stop count; tags completions
    bool stoppedSinceRender_ = false;
};

} // namespace PlivonKit
