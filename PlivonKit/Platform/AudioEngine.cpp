#include "PlivonKit/Platform/AudioEngine.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "PlivonKit/Platform/AudioEngineError.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

namespace {
// The render thread tops the ring up in steps of at least this many frames.
constexpr uint32_t renderQuantumFrames = 256;
// The ring holds at least this many frames (about 46 ms at 44.1 kHz), and at least four device periods.
constexpr size_t minimumRingFrames = 2048;
} // namespace

AudioEngine::AudioEngine(std::shared_ptr<AudioDevice> device)
    : device_(std::move(device)), notifier_(std::make_shared<CompletionNotifier>()),
      playerNode_(std::make_shared<PlayerNode>(notifier_)), varispeed_(std::make_shared<Varispeed>())
{
    playerNode_->setFormat(format_);
}

AudioEngine::~AudioEngine()
{
    stop();
    // The node may outlive the engine (a buffering engine holds it); its late completions are dropped.
    notifier_->shutDown();
}

void AudioEngine::connect(const AudioFormat& format)
{
    std::lock_guard lock(controlMutex_);
    if (format == format_) {
        return;
    }
    stopLocked();
    format_ = format;
    playerNode_->setFormat(format);
}

AudioFormat AudioEngine::format() const
{
    std::lock_guard lock(controlMutex_);
    return format_;
}

bool AudioEngine::isRunning() const
{
    std::lock_guard lock(controlMutex_);
    return running_;
}

std::optional<AudioFormat> AudioEngine::outputFormat() const
{
    std::lock_guard lock(controlMutex_);
    return outputFormat_;
}

void AudioEngine::start()
{
    std::lock_guard lock(controlMutex_);
    if (running_) {
        return;
    }
    if (!format_.isSound()) {
        throw AudioEngineError::unsupportedFormat(format_);
    }
    AudioDevice::Configuration configuration = device_->open(format_);
    try {
        const AudioFormat& output = configuration.format;
        if (!output.isSound() || output.channelCount > 2) {
            throw AudioEngineError::startFailed(device_->name() + ": unusable output format (" +
                                                stringPrintf("%g Hz, %u channels", output.sampleRate, output.channelCount) +
                                                ")");
        }
        inputChannels_ = format_.channelCount;
        outputChannels_ = output.channelCount;
        outputRate_ = output.sampleRate;
        varispeed_->configure(device_->converter(), format_.sampleRate, output.sampleRate, inputChannels_);
        ring_ = std::make_unique<AudioRingBuffer>(
            outputChannels_, std::max<size_t>(minimumRingFrames, 4 * static_cast<size_t>(configuration.framesPerPeriod)));
        graphScratch_.assign(static_cast<size_t>(maximumCycleFrames) * inputChannels_, 0.0f);
        mixScratch_.assign(static_cast<size_t>(maximumCycleFrames) * outputChannels_, 0.0f);
        playerNode_->takeStopped();
        underruns_.store(0, std::memory_order_relaxed);
        underrunsReported_ = 0;
        framesSinceUnderrunCheck_ = 0;
        if (device_->pacing() == AudioDevice::Pacing::clock) {
            // Fill the ring before the device first reads, so it starts without an underrun.
            while (ring_->writableFrames() > 0) {
                renderCycle(static_cast<uint32_t>(std::min<size_t>(ring_->writableFrames(), maximumCycleFrames)));
            }
            renderRunning_.store(true, std::memory_order_release);
            renderThread_ = std::thread(&AudioEngine::renderLoop, this);
        }
        device_->start(*this);
    } catch (...) {
        if (renderThread_.joinable()) {
            renderRunning_.store(false, std::memory_order_release);
            consumed_.fetch_add(1, std::memory_order_release);
            consumed_.notify_one();
            renderThread_.join();
        }
        device_->close();
        throw;
    }
    running_ = true;
    outputFormat_ = configuration.format;
    logger_.log(LogLevel::debug, [&] {
        return stringPrintf("Audio output started: %s, %g Hz, %u channels", device_->name().c_str(),
                            configuration.format.sampleRate, configuration.format.channelCount);
    });
}

void AudioEngine::stop()
{
    std::lock_guard lock(controlMutex_);
    stopLocked();
}

void AudioEngine::stopLocked()
{
    if (!running_) {
        return;
    }
    device_->close(); // no device read runs after this
    if (renderThread_.joinable()) {
        renderRunning_.store(false, std::memory_order_release);
        consumed_.fetch_add(1, std::memory_order_release);
        consumed_.notify_one();
        renderThread_.join();
    }
    reportUnderruns();
    running_ = false;
    outputFormat_.reset();
    logger_.debug("Audio output stopped.");
}

void AudioEngine::waitForCompletions() { notifier_->waitUntilIdle(); }

void AudioEngine::readOutput(float* interleaved, uint32_t frames) noexcept
{
    size_t read = ring_->read(interleaved, frames);
    if (read < frames) {
        std::memset(interleaved + read * outputChannels_, 0, (frames - read) * outputChannels_ * sizeof(float));
        underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    // Wakes the render thread if it waits for room; a futex wake only when someone waits.
    consumed_.fetch_add(1, std::memory_order_release);
    consumed_.notify_one();
}

void AudioEngine::renderGraph(uint32_t frames)
{
    while (frames > 0) {
        uint32_t count = std::min(frames, maximumCycleFrames);
        renderCycle(count);
        frames -= count;
    }
}

void AudioEngine::pull(float* interleaved, uint32_t frames) { playerNode_->render(interleaved, frames); }

void AudioEngine::renderCycle(uint32_t frames)
{
    if (playerNode_->takeStopped()) {
        // What the stopped schedule left in the converter and the ring is no longer wanted.
        varispeed_->reset();
        ring_->discardUnread();
    }
    varispeed_->render(graphScratch_.data(), frames, *this);
    mix(graphScratch_.data(), mixScratch_.data(), frames);
    ring_->write(mixScratch_.data(), frames);
}

void AudioEngine::mix(const float* input, float* output, uint32_t frames) const
{
    const size_t in = inputChannels_;
    const size_t out = outputChannels_;
    if (in == out) {
        std::memcpy(output, input, frames * in * sizeof(float));
        return;
    }
    for (size_t i = 0; i < frames; ++i) {
        const float* frame = input + i * in;
        if (out == 2) {
            output[i * 2] = frame[0];
            output[i * 2 + 1] = in >= 2 ? frame[1] : frame[0];
        } else {
            output[i] = in >= 2 ? (frame[0] + frame[1]) * 0.5f : frame[0];
        }
    }
}

void AudioEngine::renderLoop()
{
    setCurrentThreadName("audioRender");
    while (true) {
        uint32_t seen = consumed_.load(std::memory_order_acquire);
        if (!renderRunning_.load(std::memory_order_acquire)) {
            break;
        }
        size_t writable = ring_->writableFrames();
        if (writable >= renderQuantumFrames) {
            auto frames = static_cast<uint32_t>(std::min<size_t>(writable, maximumCycleFrames));
            try {
                renderCycle(frames);
            } catch (const std::exception& error) {
                // Only running out of memory gets here; the device plays silence meanwhile.
                logger_.fault(std::string("Audio rendering failed: ") + error.what());
                consumed_.wait(seen, std::memory_order_acquire);
                continue;
            }
            framesSinceUnderrunCheck_ += frames;
            if (framesSinceUnderrunCheck_ >= static_cast<uint64_t>(outputRate_)) {
                framesSinceUnderrunCheck_ = 0;
                reportUnderruns();
            }
            continue;
        }
        consumed_.wait(seen, std::memory_order_acquire);
    }
}

void AudioEngine::reportUnderruns()
{
    uint64_t count = underruns_.load(std::memory_order_relaxed);
    if (count != underrunsReported_) {
        underrunsReported_ = count;
        logger_.log(LogLevel::info, [&] {
            return stringPrintf("Audio output underruns since start: %llu", static_cast<unsigned long long>(count));
        });
    }
}

} // namespace PlivonKit
