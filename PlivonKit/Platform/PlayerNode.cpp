/*
 * Holds a locked schedule of buffers. The render side copies frames from the front buffer into
 * interleaved output, times the volume. It hands each finished buffer's completion to the notifier
 * under the node's lock, tagged with the stop generation. stop() empties the schedule, raises the
 * generation and has the notifier discard the old one's completions, so none of them run
 * afterwards.
 */
#include "PlivonKit/Platform/PlayerNode.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace PlivonKit {

PlayerNode::PlayerNode(std::shared_ptr<CompletionNotifier> notifier) : notifier_(std::move(notifier)) {}

PlayerNode::~PlayerNode() { stop(); }

void PlayerNode::scheduleBuffer(std::shared_ptr<const PcmBuffer> buffer, Completion completion)
{
    // A null buffer is ignored, and its completion never runs.
    if (!buffer) {
        return;
    }
    std::lock_guard lock(mutex_);
    schedule_.push_back(Scheduled{std::move(buffer), std::move(completion), 0});
}

void PlayerNode::play()
{
    std::lock_guard lock(mutex_);
    playing_ = true;
}

void PlayerNode::pause()
{
    std::lock_guard lock(mutex_);
    playing_ = false;
}

void PlayerNode::stop()
{
    std::deque<Scheduled> dropped;
    {
        std::lock_guard lock(mutex_);
        playing_ = false;
        dropped.swap(schedule_);
        // The new generation marks completions posted from now on, so the discard below can tell
        // them from those of the dropped schedule.
        ++generation_;
        stoppedSinceRender_ = true;
        // Under the lock, like the render side's hand-over: nothing of the old schedule can reach the notifier
        // after this, and what had reached it is gone.
        notifier_->discard(this, generation_);
    }
    // Waiting happens after the lock is released, so a running completion that calls into this
    // node can take the lock and finish.
    notifier_->waitWhileRunning();
    // `dropped` (buffers and completions that will never run) is released here, outside the lock.
}

bool PlayerNode::isPlaying() const
{
    std::lock_guard lock(mutex_);
    return playing_;
}

void PlayerNode::setVolume(float volume)
{
    // NaN is tested apart from the clamp: std::clamp gives no defined result for it.
    if (std::isnan(volume)) {
        return;
    }
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

AudioFormat PlayerNode::format() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

void PlayerNode::setFormat(const AudioFormat& format)
{
    std::lock_guard lock(mutex_);
    format_ = format;
}

bool PlayerNode::takeStopped()
{
    std::lock_guard lock(mutex_);
    // Reads and clears the flag in one step, so each stop is reported to one render call.
    return std::exchange(stoppedSinceRender_, false);
}

void PlayerNode::render(float* interleaved, uint32_t frames)
{
    std::lock_guard lock(mutex_);
    const uint32_t channels = format_.channelCount;
    uint32_t filled = 0;
    if (playing_) {
        const float gain = volume_.load(std::memory_order_relaxed);
        while (!schedule_.empty()) {
            Scheduled& front = schedule_.front();
            const PcmBuffer& buffer = *front.buffer;
            // The length is clamped to the capacity so that the copy never reads past the channel.
            const uint32_t length = std::min(buffer.frameLength(), buffer.frameCapacity());
            // Takes what is left of the buffer, or less if the output fills first. For 512 frames
            // and a 300-frame buffer at offset 0, the count is 300 and 212 frames remain for the
            // next buffer; if that buffer holds 1000, it gives 212 and stays at offset 212.
            const uint32_t count = std::min(length - std::min(front.offset, length), frames - filled);
            const uint32_t sourceChannels = buffer.channelCount();
            for (uint32_t c = 0; c < channels; ++c) {
                // Frame i of channel c lands at (filled + i) * channels + c in the interleaved
                // output.
                float* target = interleaved + static_cast<size_t>(filled) * channels + c;
                // A buffer with no channels gives silence for its frames but still advances and
                // completes.
                if (sourceChannels == 0) {
                    for (uint32_t i = 0; i < count; ++i) {
                        target[static_cast<size_t>(i) * channels] = 0.0f;
                    }
                    continue;
                }
                // A buffer with fewer channels than the node repeats its last one (mono to every channel).
                const float* source = buffer.channelData(std::min(c, sourceChannels - 1)) + front.offset;
                for (uint32_t i = 0; i < count; ++i) {
                    target[static_cast<size_t>(i) * channels] = source[i] * gain;
                }
            }
            front.offset += count;
            filled += count;
            if (front.offset < length) {
                break; // the output is full
            }
            if (front.completion) {
                // Posted under the lock, so completions reach the notifier in the order their
                // buffers were consumed.
                notifier_->post(this, generation_, std::move(front.completion));
            }
            schedule_.pop_front();
            if (filled == frames) {
                break;
            }
        }
    }
    // Silence fills every frame left unfilled, and the whole output when the node is paused or the
    // schedule runs dry.
    std::fill(interleaved + static_cast<size_t>(filled) * channels,
              interleaved + static_cast<size_t>(frames) * channels, 0.0f);
}

} // namespace PlivonKit
