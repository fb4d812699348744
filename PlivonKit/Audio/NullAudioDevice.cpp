#include "PlivonKit/Audio/NullAudioDevice.h"

#include <chrono>

#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

NullAudioDevice::NullAudioDevice(double sampleRate, uint32_t framesPerPeriod)
    : sampleRate_(sampleRate), framesPerPeriod_(framesPerPeriod > 0 ? framesPerPeriod : defaultFramesPerPeriod)
{
}

NullAudioDevice::~NullAudioDevice() { close(); }

AudioDevice::Configuration NullAudioDevice::open(const AudioFormat& preferred)
{
    configuration_ = Configuration{AudioFormat{sampleRate_ > 0 ? sampleRate_ : preferred.sampleRate, 2},
                                   framesPerPeriod_};
    scratch_.assign(static_cast<size_t>(framesPerPeriod_) * 2, 0.0f);
    return configuration_;
}

void NullAudioDevice::start(Client& client)
{
    close();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    // Like a sound card's interrupt, the clock should not wait behind busy threads; without the right to real-time
    // priority (from the system or the desktop) it runs at normal priority.
    priority_ = RealtimePriority::shared()->request();
    thread_ = std::thread(&NullAudioDevice::tick, this, std::ref(client));
    priority_.askFor(thread_);
}

void NullAudioDevice::tick(Client& client)
{
    setCurrentThreadName("audioNullDevice");
    priority_.ask();
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerPeriod_ / configuration_.format.sampleRate));
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait_until(lock, next, [this] { return stopping_ || paused_; });
        if (stopping_) {
            break;
        }
        if (paused_) {
            wake_.wait(lock, [this] { return stopping_ || !paused_; });
            next = Clock::now(); // a clock that was stopped starts again from now
            continue;
        }
        lock.unlock();
        client.readOutput(scratch_.data(), framesPerPeriod_);
        lock.lock();
        next += period;
        if (Clock::now() - next > 8 * period) {
            next = Clock::now(); // we were held up (debugger, suspend): pick up from now instead of racing
        }
    }
}

void NullAudioDevice::pause() noexcept
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void NullAudioDevice::resume() noexcept
{
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    wake_.notify_all();
}

void NullAudioDevice::close() noexcept
{
    priority_.withdraw(); // before the thread ends, so that no late grant lands on a thread that reuses its id
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace PlivonKit
