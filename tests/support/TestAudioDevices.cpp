#include "tests/support/TestAudioDevices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace PlivonKit;

namespace PlivonTest {

float indexedLeft(int64_t frame)
{
    return static_cast<float>(static_cast<double>(1 + frame % indexedBlockFrames) / indexedSteps);
}

float indexedRight(int64_t frame)
{
    return static_cast<float>(static_cast<double>(1 + frame / indexedBlockFrames) / indexedSteps);
}

std::optional<int64_t> indexedFrame(float left, float right)
{
    auto l = std::lround(static_cast<double>(left) * indexedSteps);
    auto r = std::lround(static_cast<double>(right) * indexedSteps);
    if (l == 0 && r == 0) {
        return std::nullopt;
    }
    return (r - 1) * indexedBlockFrames + (l - 1);
}

std::vector<int64_t> indexedFrames(const std::vector<float>& interleaved)
{
    std::vector<int64_t> frames;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        if (auto frame = indexedFrame(interleaved[i], interleaved[i + 1])) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

std::optional<size_t> positionOfIndexedFrame(const std::vector<float>& interleaved, int64_t frame)
{
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        if (indexedFrame(interleaved[i], interleaved[i + 1]) == frame) {
            return i / 2;
        }
    }
    return std::nullopt;
}

AudioDevice::Configuration ManualClockDevice::open(const AudioFormat& preferred)
{
    return Configuration{AudioFormat{preferred.sampleRate, 2}, framesPerPeriod_};
}

void ManualClockDevice::start(Client& client) { client_.store(&client); }

void ManualClockDevice::close() noexcept { client_.store(nullptr); }

std::vector<float> ManualClockDevice::read(uint32_t frames)
{
    std::vector<float> output(static_cast<size_t>(frames) * 2, 0.0f);
    if (Client* client = client_.load()) {
        // Counted as the read begins: the engine sees the frames leave its ring while the read is still running.
        framesRead_.fetch_add(frames);
        client->readOutput(output.data(), frames);
    }
    return output;
}

RecordingAudioDevice::RecordingAudioDevice(size_t capacityFrames, uint32_t framesPerPeriod)
    : capacityFrames_(capacityFrames), framesPerPeriod_(framesPerPeriod),
      storage_((capacityFrames + framesPerPeriod) * 2, 0.0f)
{
}

RecordingAudioDevice::~RecordingAudioDevice() { close(); }

AudioDevice::Configuration RecordingAudioDevice::open(const AudioFormat& preferred)
{
    configuration_ = Configuration{AudioFormat{preferred.sampleRate, 2}, framesPerPeriod_};
    return configuration_;
}

void RecordingAudioDevice::start(Client& client)
{
    close();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread(&RecordingAudioDevice::tick, this, std::ref(client));
}

void RecordingAudioDevice::tick(Client& client)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerPeriod_ / configuration_.format.sampleRate));
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!changed_.wait_until(lock, next, [this] { return stopping_; })) {
        lock.unlock();
        size_t done = recorded_.load(std::memory_order_relaxed);
        if (done < capacityFrames_) {
            client.readOutput(storage_.data() + done * 2, framesPerPeriod_);
            recorded_.store(std::min(done + framesPerPeriod_, capacityFrames_), std::memory_order_release);
        } else {
            float scratch[2 * 512];
            for (uint32_t left = framesPerPeriod_; left > 0;) {
                uint32_t count = std::min<uint32_t>(left, 512);
                client.readOutput(scratch, count);
                left -= count;
            }
        }
        lock.lock();
        changed_.notify_all();
        next += period;
        if (Clock::now() - next > 8 * period) {
            next = Clock::now(); // held up (a loaded machine): go on from now instead of racing
        }
    }
}

void RecordingAudioDevice::close() noexcept
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<float> RecordingAudioDevice::recording() const
{
    size_t frames = recordedFrames();
    return std::vector<float>(storage_.begin(), storage_.begin() + static_cast<ptrdiff_t>(frames * 2));
}

void RecordingAudioDevice::waitForFrames(size_t frames) const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return recordedFrames() >= std::min(frames, capacityFrames_); });
}

HoldingAudioDevice::HoldingAudioDevice(uint32_t heldFrames, uint32_t understatedFrames, uint32_t framesPerPeriod,
                                       Varispeed::Converter converter)
    : heldFrames_(heldFrames), understatedFrames_(understatedFrames), framesPerPeriod_(framesPerPeriod),
      converter_(converter)
{
}

HoldingAudioDevice::~HoldingAudioDevice() { close(); }

AudioDevice::Configuration HoldingAudioDevice::open(const AudioFormat& preferred)
{
    configuration_ = Configuration{AudioFormat{preferred.sampleRate, 2}, framesPerPeriod_};
    return configuration_;
}

void HoldingAudioDevice::start(Client& client)
{
    close();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        held_.clear();
        draining_ = false;
    }
    thread_ = std::thread(&HoldingAudioDevice::tick, this, std::ref(client));
}

void HoldingAudioDevice::close() noexcept
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HoldingAudioDevice::pause() noexcept
{
    std::lock_guard lock(mutex_);
    paused_ = true;
    draining_ = false;
}

void HoldingAudioDevice::resume() noexcept
{
    std::lock_guard lock(mutex_);
    paused_ = false;
    draining_ = false;
}

void HoldingAudioDevice::flush() noexcept
{
    std::lock_guard lock(mutex_);
    held_.clear();
}

bool HoldingAudioDevice::drain() noexcept
{
    std::lock_guard lock(mutex_);
    draining_ = !paused_;
    return draining_;
}

std::vector<float> HoldingAudioDevice::played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

bool HoldingAudioDevice::isIdle() const
{
    std::lock_guard lock(mutex_);
    return paused_ && held_.empty();
}

bool HoldingAudioDevice::isPaused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

void HoldingAudioDevice::tick(Client& client)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerPeriod_ / configuration_.format.sampleRate));
    const size_t periodSamples = static_cast<size_t>(framesPerPeriod_) * 2;
    std::vector<float> scratch(periodSamples);
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!changed_.wait_until(lock, next, [this] { return stopping_; })) {
        if (!paused_) {
            while (!draining_ && held_.size() < static_cast<size_t>(heldFrames_) * 2) {
                auto want = static_cast<uint32_t>(
                    std::min<size_t>(framesPerPeriod_, static_cast<size_t>(heldFrames_) - held_.size() / 2));
                uint32_t got = client.readAvailable(scratch.data(), want).frames;
                held_.insert(held_.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(got) * 2);
                if (got < want) {
                    break;
                }
            }
            size_t take = std::min(periodSamples, held_.size());
            played_.insert(played_.end(), held_.begin(), held_.begin() + static_cast<ptrdiff_t>(take));
            played_.insert(played_.end(), periodSamples - take, 0.0f); // what a sound card plays when it has nothing
            held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(take));
            auto holding = static_cast<uint32_t>(held_.size() / 2);
            reportedLatency_.store(holding > understatedFrames_ ? holding - understatedFrames_ : 0);
            if (draining_ && held_.empty()) {
                draining_ = false;
                paused_ = true; // played out: idle from here
            }
        }
        ticks_.fetch_add(1);
        next += period;
        if (Clock::now() - next > 8 * period) {
            next = Clock::now(); // held up (a loaded machine): go on from now instead of racing
        }
    }
}

RewritingAudioDevice::RewritingAudioDevice(uint32_t heldFrames, uint32_t marginFrames, uint32_t framesPerPeriod)
    : heldFrames_(heldFrames), marginFrames_(marginFrames), framesPerPeriod_(framesPerPeriod)
{
}

RewritingAudioDevice::~RewritingAudioDevice() { close(); }

AudioDevice::Configuration RewritingAudioDevice::open(const AudioFormat& preferred)
{
    configuration_ = Configuration{AudioFormat{preferred.sampleRate, 2}, framesPerPeriod_, heldFrames_ + framesPerPeriod_};
    return configuration_;
}

void RewritingAudioDevice::start(Client& client)
{
    close();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        held_.clear();
        heldOutput_.clear();
        rewriteAsked_ = false;
    }
    heard_.store(0);
    thread_ = std::thread(&RewritingAudioDevice::tick, this, std::ref(client));
}

void RewritingAudioDevice::close() noexcept
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void RewritingAudioDevice::pause() noexcept
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void RewritingAudioDevice::resume() noexcept
{
    std::lock_guard lock(mutex_);
    paused_ = false;
}

void RewritingAudioDevice::flush() noexcept
{
    std::lock_guard lock(mutex_);
    held_.clear();
    heldOutput_.clear();
    rewriteAsked_ = false;
}

void RewritingAudioDevice::rewrite() noexcept
{
    std::lock_guard lock(mutex_);
    rewriteAsked_ = true;
    ++rewrites_;
}

std::vector<float> RewritingAudioDevice::played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

int RewritingAudioDevice::rewrites() const
{
    std::lock_guard lock(mutex_);
    return rewrites_;
}

void RewritingAudioDevice::tick(Client& client)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerPeriod_ / configuration_.format.sampleRate));
    std::vector<float> scratch(static_cast<size_t>(framesPerPeriod_) * 2);
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!changed_.wait_until(lock, next, [this] { return stopping_; })) {
        if (rewriteAsked_) {
            // As a server does: the new audio goes in a little beyond what it plays next.
            rewriteAsked_ = false;
            const size_t at = std::min<size_t>(marginFrames_, heldOutput_.size());
            const uint64_t frame = at < heldOutput_.size() ? heldOutput_[at]
                                   : heldOutput_.empty()   ? heard_.load()
                                                           : heldOutput_.back() + 1;
            client.rewriteFrom(frame);
        }
        if (!paused_) {
            while (held_.size() < static_cast<size_t>(heldFrames_) * 2) {
                auto want = static_cast<uint32_t>(
                    std::min<size_t>(framesPerPeriod_, static_cast<size_t>(heldFrames_) - held_.size() / 2));
                const Client::Taken taken = client.readAvailable(scratch.data(), want);
                if (taken.replaces) {
                    // Everything held from the frame replaced on goes.
                    auto from = std::find(heldOutput_.begin(), heldOutput_.end(), *taken.replaces);
                    const auto kept = from - heldOutput_.begin();
                    heldOutput_.erase(from, heldOutput_.end());
                    held_.resize(static_cast<size_t>(kept) * 2);
                }
                held_.insert(held_.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(taken.frames) * 2);
                for (uint32_t i = 0; i < taken.frames; ++i) {
                    heldOutput_.push_back(taken.firstFrame + i);
                }
                if (taken.frames < want) {
                    break;
                }
            }
            const size_t take = std::min<size_t>(framesPerPeriod_, held_.size() / 2);
            played_.insert(played_.end(), held_.begin(), held_.begin() + static_cast<ptrdiff_t>(take) * 2);
            played_.insert(played_.end(), (framesPerPeriod_ - take) * 2, 0.0f);
            if (take > 0) {
                heard_.store(heldOutput_[take - 1] + 1);
            }
            held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(take) * 2);
            heldOutput_.erase(heldOutput_.begin(), heldOutput_.begin() + static_cast<ptrdiff_t>(take));
        }
        next += period;
        if (Clock::now() - next > 8 * period) {
            next = Clock::now(); // held up (a loaded machine): go on from now instead of racing
        }
    }
}

} // namespace PlivonTest
