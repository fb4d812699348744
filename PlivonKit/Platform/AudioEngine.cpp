#include "PlivonKit/Platform/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "PlivonKit/Platform/AudioEngineError.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/RealtimePriority.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

namespace {
// The render thread tops the ring up in steps of at least this many frames.
constexpr uint32_t renderQuantumFrames = 256;
// The ring holds at least this many frames (about 46 ms at 44.1 kHz), and at least four device periods.
constexpr size_t minimumRingFrames = 2048;
} // namespace

AudioEngine::AudioEngine(std::shared_ptr<AudioDevice> device)
    : device_(std::move(device)), outputLog_(std::make_shared<OutputLog>(logger_)),
      playerNode_(std::make_shared<PlayerNode>()), varispeed_(std::make_shared<Varispeed>())
{
    playerNode_->setFormat(format_);
    notifier_ = std::make_shared<CompletionNotifier>(
        [completions = playerNode_->completionService(), log = outputLog_] {
            completions();
            log->report(false);
        });
    playerNode_->attachNotifier(notifier_);
}

AudioEngine::~AudioEngine()
{
    stop();
    // The node may outlive the engine (a buffering engine holds it); what it would still complete is dropped.
    notifier_->shutDown();
    playerNode_->detachNotifier();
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

std::optional<bool> AudioEngine::renderThreadIsRealtime() const
{
    std::lock_guard lock(controlMutex_);
    return renderThreadIsRealtime_;
}

void AudioEngine::start()
{
    std::lock_guard lock(controlMutex_);
    if (running_) {
        return;
    }
    if (!format_.isSound() || format_.channelCount > AudioFormat::maximumChannelCount) {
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
        wakeLeadFrames_ = static_cast<size_t>(std::ceil(outputRate_ * wakeLeadSeconds));
        graphScratch_.assign(static_cast<size_t>(maximumCycleFrames) * inputChannels_, 0.0f);
        mixScratch_.assign(static_cast<size_t>(maximumCycleFrames) * outputChannels_, 0.0f);
        outputLog_->restart();
        underrunsRung_ = 0;
        while (!playerNode_->beginRender()) {
            std::this_thread::yield(); // a stop on another thread holds the schedule for a moment
        }
        playerNode_->takeStopped();
        // What an earlier run rendered went with its ring; counting it as heard keeps every completion coming.
        bool heard = playerNode_->markHeard(UINT64_MAX);
        heard = playerNode_->publishTaken() || heard;
        playerNode_->endRender();
        if (heard) {
            notifier_->ring();
        }
        if (device_->pacing() == AudioDevice::Pacing::clock) {
            // The ring's frames at the node's rate, at the fastest rate.
            double ahead = static_cast<double>(ring_->frameCapacity()) * format_.sampleRate / outputRate_ *
                           Varispeed::maximumRate;
            playerNode_->renderAhead_.store(static_cast<uint32_t>(std::min(ahead, 1e8)), std::memory_order_relaxed);
            // Fill the ring before the device first reads, so it starts without an underrun.
            renderPass(0, true);
            renderRunning_.store(true, std::memory_order_release);
            renderThread_ = std::thread(&AudioEngine::renderLoop, this);
            auto refused = requestRealtimePriority(renderThread_);
            renderThreadIsRealtime_ = !refused;
            if (refused) {
                logger_.log(LogLevel::info, [&] { return "Audio rendering runs at normal priority: " + *refused; });
            }
        }
        device_->start(*this);
    } catch (...) {
        if (renderThread_.joinable()) {
            renderRunning_.store(false, std::memory_order_release);
            consumed_.fetch_add(1, std::memory_order_release);
            consumed_.notify_one();
            renderThread_.join();
        }
        renderThreadIsRealtime_.reset();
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
    renderThreadIsRealtime_.reset();
    playerNode_->renderAhead_.store(0, std::memory_order_relaxed);
    outputLog_->report(true);
    running_ = false;
    outputFormat_.reset();
    logger_.debug("Audio output stopped.");
}

void AudioEngine::waitForCompletions() { playerNode_->waitForCompletions(); }

void AudioEngine::readOutput(float* interleaved, uint32_t frames) noexcept
{
    size_t read = ring_->read(interleaved, frames);
    if (read < frames) {
        std::memset(interleaved + read * outputChannels_, 0, (frames - read) * outputChannels_ * sizeof(float));
        outputLog_->underruns.fetch_add(1, std::memory_order_relaxed);
    }
    // Wakes the render thread once the ring is down to half, so that a deep ring is rendered half at a time rather
    // than one device period at a time: a wake-up for the render thread, the notifier and the scheduling queue costs
    // more than the rendering. A ring that holds less than wakeLeadFrames_ wakes it after every read, so a busy
    // machine never has it start late with little left ahead of the device; so does an underrun. A futex wake only
    // when someone waits.
    const size_t ahead = ring_->readableFrames();
    if (read < frames || ahead <= ring_->frameCapacity() / 2 || ahead < wakeLeadFrames_) {
        consumed_.fetch_add(1, std::memory_order_release);
        consumed_.notify_one();
    }
}

void AudioEngine::renderGraph(uint32_t frames) noexcept { renderPass(frames, false); }

void AudioEngine::afterRead() noexcept { renderPass(0, false); }

void AudioEngine::pull(float* interleaved, uint32_t frames) noexcept { playerNode_->render(interleaved, frames); }

uint64_t AudioEngine::heardFrames() const noexcept
{
    uint64_t consumed = ring_->consumedFrames();
    uint64_t latency = device_->latencyFrames();
    return consumed > latency ? consumed - latency : 0;
}

void AudioEngine::renderPass(uint32_t frames, bool topUp) noexcept
{
    PlayerNode& node = *playerNode_;
    if (!node.beginRender()) {
        // A stop holds the schedule for a moment: play silence rather than wait; the stop discards it.
        ring_->writeSilence(topUp ? ring_->writableFrames() : frames);
        return;
    }
    if (node.takeStopped()) {
        // Seen under the same claim that renders: what the stopped schedule left in the converter and the ring is
        // dropped, and nothing scheduled after the stop can be dropped with it.
        varispeed_->reset();
        ring_->discardUnread();
    }
    bool heard = node.markHeard(heardFrames());
    if (topUp) {
        for (size_t writable = ring_->writableFrames(); writable >= renderQuantumFrames;
             writable = ring_->writableFrames()) {
            renderCycle(static_cast<uint32_t>(std::min<size_t>(writable, maximumCycleFrames)));
        }
    } else {
        while (frames > 0) {
            uint32_t count = std::min(frames, maximumCycleFrames);
            renderCycle(count);
            frames -= count;
        }
    }
    bool taken = node.publishTaken();
    node.endRender();
    uint64_t underruns = outputLog_->underruns.load(std::memory_order_relaxed);
    if (heard || taken || underruns != underrunsRung_) {
        underrunsRung_ = underruns;
        notifier_->ring();
    }
}

void AudioEngine::renderCycle(uint32_t frames) noexcept
{
    uint64_t start = ring_->writtenFrames();
    varispeed_->render(graphScratch_.data(), frames, *this);
    mix(graphScratch_.data(), mixScratch_.data(), frames);
    ring_->write(mixScratch_.data(), frames);
    playerNode_->finishCycle(start, frames, varispeed_->lastRenderWasDirect(), varispeed_->conversionDelay());
}

void AudioEngine::mix(const float* input, float* output, uint32_t frames) const noexcept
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

void AudioEngine::renderLoop() noexcept
{
    setCurrentThreadName("audioRender");
    while (true) {
        uint32_t seen = consumed_.load(std::memory_order_acquire);
        if (!renderRunning_.load(std::memory_order_acquire)) {
            break;
        }
        renderPass(0, true);
        consumed_.wait(seen, std::memory_order_acquire);
    }
}

void AudioEngine::OutputLog::restart()
{
    std::lock_guard lock(mutex);
    underruns.store(0, std::memory_order_relaxed);
    reported = 0;
    lastLine = {};
}

void AudioEngine::OutputLog::report(bool now)
{
    std::lock_guard lock(mutex);
    uint64_t count = underruns.load(std::memory_order_relaxed);
    if (count == reported) {
        return;
    }
    auto time = std::chrono::steady_clock::now();
    if (!now && time - lastLine < std::chrono::seconds(1)) {
        return;
    }
    reported = count;
    lastLine = time;
    logger.log(LogLevel::info, [&] {
        return stringPrintf("Audio output underruns since start: %llu", static_cast<unsigned long long>(count));
    });
}

} // namespace PlivonKit
