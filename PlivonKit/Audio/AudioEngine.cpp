#include "PlivonKit/Audio/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

namespace {
// The render thread tops the ring up in steps of at least this many frames.
constexpr uint32_t renderQuantumFrames = 256;
// The ring holds at least this many frames (about 46 ms at 44.1 kHz), and at least four device periods.
constexpr size_t minimumRingFrames = 2048;
// The render cycles kept to lead an output frame back to its node frame: at least this many.
constexpr size_t minimumCycleHistory = 256;
} // namespace

AudioEngine::AudioEngine(std::shared_ptr<AudioDevice> device, std::shared_ptr<const TickClock> clock)
    : AudioEngine(AudioDevice::fixedChoice(device), std::move(clock))
{
    std::lock_guard lock(controlMutex_);
    adoptDevice(std::move(device));
}

AudioEngine::AudioEngine(AudioDevice::Choice choice, std::shared_ptr<const TickClock> clock)
    : choice_(std::move(choice)), outputLog_(std::make_shared<OutputLog>(logger_, clock)),
      playerNode_(std::make_shared<PlayerNode>()), varispeed_(std::make_shared<Varispeed>()), clock_(std::move(clock))
{
    playerNode_->setFormat(format_);
    playHook_->engine = this;
    output_ = std::make_shared<Output>(logger_);
    positionHook_->engine = this;
    notifier_ = std::make_shared<CompletionNotifier>(
        [completions = playerNode_->completionService(), log = outputLog_, output = output_, hook = positionHook_] {
            completions();
            log->report(false);
            output->service();
            tellPositions(*output, *hook);
        });
    output_->notifier = notifier_;
    playerNode_->attachNotifier(notifier_);
    playerNode_->setTransportHooks(
        [hook = playHook_] {
            std::lock_guard lock(hook->mutex);
            if (hook->engine != nullptr) {
                hook->engine->renderOnPlay();
            }
        },
        [output = output_] { output->apply(AudioOutputState::Command::nodeStopped); });
}

AudioEngine::~AudioEngine()
{
    {
        std::lock_guard lock(playHook_->mutex); // a play that runs now finishes first
        playHook_->engine = nullptr;
    }
    {
        std::lock_guard lock(positionHook_->mutex); // and so does a position being found
        positionHook_->engine = nullptr;
    }
    stop();
    // The node may outlive the engine (a buffering engine holds it); what it would still complete is dropped.
    playerNode_->setTransportHooks({}, {});
    notifier_->shutDown();
    playerNode_->detachNotifier();
}

void AudioEngine::Output::wakeRenderer() noexcept
{
    renderDoorbell.fetch_add(1, std::memory_order_release);
    renderDoorbell.notify_one();
}

AudioOutputState::Effects AudioEngine::Output::applyLocked(const AudioOutputState::Event& event, const Restart& restart)
{
    const AudioOutputState::Effects effects = state.apply(event);
    // The device first, so that it takes nothing more; then the engine's own reads give silence. Playing, the other
    // way round.
    if (effects.pauseDevice) {
        pauseDevice();
    }
    bool flush = effects.flushDevice;
    if (effects.restart != AudioOutputState::Rewind::none) {
        // The device cannot say how much of what it took it still holds: it plays that out, and the audio at the new
        // rate goes on after it.
        pauseDevice();
        if (restart) {
            restart(effects.restart);
        }
    }
    if (flush) {
        device->flush();
    }
    const uint64_t published = state.renderView().packed();
    if (view.exchange(published, std::memory_order_acq_rel) != published) {
        wakeRenderer(); // to fill the ring for a new prime, or drop what it holds of the past
    }
    if (effects.drainDevice && !device->drain()) {
        applyLocked({AudioOutputState::Command::cannotDrain});
    }
    if (effects.resumeDevice) {
        device->resume();
    }
    if (effects.rewriteDevice) {
        device->rewrite();
    }
    return effects;
}

void AudioEngine::Output::pauseDevice()
{
    if (device->settlesPausesLater()) {
        // A report of an earlier pause is of no use: the device says again once this one has settled.
        deviceStopped = false;
        stoppedReport.store(false, std::memory_order_relaxed);
    }
    device->pause();
}

void AudioEngine::Output::ringIfWaiting()
{
    if (!positionWaiters.empty() || !positionAnswers.empty()) {
        if (auto rung = notifier.lock()) {
            rung->ring();
        }
    }
}

void AudioEngine::Output::apply(AudioOutputState::Command command)
{
    std::lock_guard lock(mutex);
    applyLocked({command});
    ringIfWaiting();
}

void AudioEngine::Output::applyVolumeLocked() noexcept
{
    engineGain.store(device->setVolume(volume) ? 1.0f : volume, std::memory_order_release);
}

void AudioEngine::Output::applyPrimedReport()
{
    if (uint64_t primed = primedReport.exchange(0, std::memory_order_acq_rel)) {
        std::lock_guard lock(mutex);
        applyLocked({AudioOutputState::Command::primed, static_cast<uint32_t>(primed - 1)});
    }
}

void AudioEngine::Output::service()
{
    applyPrimedReport();
    if (failedReport.exchange(false, std::memory_order_acq_rel)) {
        std::function<void(const AudioDevice::Failure&)> handler;
        std::shared_ptr<AudioDevice> failed;
        {
            std::lock_guard lock(mutex);
            if (!applyLocked({AudioOutputState::Command::fail}).reportFailure) {
                return;
            }
            handler = onFailed;
            failed = device;
        }
        const AudioDevice::Failure failure = failed->failure();
        logger.log(LogLevel::error, [&] { return "The audio output failed: " + failure.text; });
        if (handler) {
            handler(failure);
        }
    }
}

void AudioEngine::pauseOutput() { output_->apply(AudioOutputState::Command::pause); }

void AudioEngine::pauseOutputAndTellPosition(PositionHandler handler)
{
    std::lock_guard lock(output_->mutex);
    output_->applyLocked({AudioOutputState::Command::pause});
    output_->positionWaiters.push_back(std::move(handler));
    notifier_->ring(); // a device that knows where it stopped when it pauses is answered at once
}

void AudioEngine::tellPositions(Output& output, PositionHook& hook)
{
    std::vector<Output::Answer> due;
    std::vector<PositionHandler> waiting;
    {
        std::lock_guard lock(output.mutex);
        if (output.stoppedReport.exchange(false, std::memory_order_acq_rel)) {
            output.deviceStopped = true;
        }
        due.swap(output.positionAnswers);
        const AudioOutputState& state = output.state;
        // The device said where it stopped; or it never will: it failed, plays again, or was closed.
        if (output.deviceStopped || !state.silenceWanted() || state.hasFailed() ||
            state.phase() == AudioOutputState::Phase::closed) {
            waiting.swap(output.positionWaiters);
        }
    }
    if (!waiting.empty()) {
        // Found without the output's lock: positionBeingHeard() takes the control lock, which comes before it.
        std::optional<int64_t> position;
        {
            std::lock_guard engine(hook.mutex);
            if (hook.engine != nullptr) {
                position = hook.engine->positionBeingHeard();
            }
        }
        for (PositionHandler& handler : waiting) {
            due.push_back({std::move(handler), position});
        }
    }
    for (Output::Answer& answer : due) {
        if (answer.handler) {
            answer.handler(answer.position);
        }
    }
}

void AudioEngine::resumeOutput() { output_->apply(AudioOutputState::Command::play); }

void AudioEngine::drainOutput() { output_->apply(AudioOutputState::Command::drain); }

void AudioEngine::setRate(float rate)
{
    std::lock_guard control(controlMutex_);
    const float before = varispeed_->rate();
    varispeed_->setRate(rate);
    if (varispeed_->rate() == before) {
        return;
    }
    std::lock_guard lock(output_->mutex);
    output_->applyLocked({AudioOutputState::Command::newRate, 0, clock_->now(), playerNode_->isPlaying()},
                         [this](AudioOutputState::Rewind from) { restartRendering(from); });
}

void AudioEngine::restartRendering(AudioOutputState::Rewind from)
{
    // The device plays out all it took: the new rate goes on from there.
    const uint64_t taken = ring_->consumedFrames();
    PlayerNode& node = *playerNode_;
    while (!node.beginRender()) {
        std::this_thread::yield(); // a render pass or a stop holds the schedule for a moment
    }
    rewindAsked_ = true;
    rewindFrom_ = from == AudioOutputState::Rewind::fromFirstUnheard ? rewindFromStart : taken;
    node.endRender();
}

void AudioEngine::setVolume(float volume)
{
    if (std::isnan(volume)) {
        return;
    }
    std::lock_guard lock(output_->mutex);
    output_->volume = std::clamp(volume, 0.0f, 1.0f);
    if (output_->state.phase() != AudioOutputState::Phase::closed) {
        output_->applyVolumeLocked();
    }
}

float AudioEngine::volume() const
{
    std::lock_guard lock(output_->mutex);
    return output_->volume;
}

bool AudioEngine::isOutputPaused() const
{
    std::lock_guard lock(output_->mutex);
    return output_->state.silenceWanted();
}

AudioOutputState::Phase AudioEngine::outputPhase() const
{
    std::lock_guard lock(output_->mutex);
    return output_->state.phase();
}

void AudioEngine::setDeviceFailureHandler(std::function<void(const AudioDevice::Failure& failure)> handler)
{
    std::lock_guard lock(output_->mutex);
    output_->onFailed = std::move(handler);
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

size_t AudioEngine::renderedAheadFrames() const
{
    std::lock_guard lock(controlMutex_);
    return running_ && ring_ ? ring_->readableFrames() : 0;
}

std::optional<bool> AudioEngine::renderThreadIsRealtime() const
{
    std::lock_guard lock(controlMutex_);
    switch (renderPriority_.standing()) {
    case RealtimePriority::Standing::system:
    case RealtimePriority::Standing::desktop: return true;
    case RealtimePriority::Standing::normal: return false;
    case RealtimePriority::Standing::unasked:
    case RealtimePriority::Standing::pending:
    case RealtimePriority::Standing::withdrawn: return std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<AudioDevice> AudioEngine::device() const
{
    std::lock_guard lock(controlMutex_);
    return device_;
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
    startLocked(choice_(device_, false));
}

void AudioEngine::chooseOutputAgain()
{
    std::lock_guard lock(controlMutex_);
    if (!running_) {
        return;
    }
    auto chosen = choice_(device_, true);
    if (chosen == device_) {
        return;
    }
    stopLocked();
    startLocked(std::move(chosen));
}

void AudioEngine::adoptDevice(std::shared_ptr<AudioDevice> device)
{
    if (device == device_) {
        return;
    }
    device_ = device;
    std::lock_guard lock(output_->mutex);
    output_->device = std::move(device);
}

void AudioEngine::startLocked(std::shared_ptr<AudioDevice> device)
{
    adoptDevice(std::move(device));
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
            outputChannels_, std::max({minimumRingFrames, 4 * static_cast<size_t>(configuration.framesPerPeriod),
                                       static_cast<size_t>(configuration.ringFrames)}));
        wakeLeadFrames_ = static_cast<size_t>(std::ceil(outputRate_ * wakeLeadSeconds));
        // A device that rewrites names a frame it holds: at most about a ring's worth behind what the ring holds.
        cycles_.assign(std::max<size_t>(minimumCycleHistory, 2 * ring_->frameCapacity() / renderQuantumFrames + 4),
                       Cycle{});
        cycleCount_ = 0;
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
        reportedPrime_ = 0;
        stopAwaitsOutput_ = false;
        rewriteAsksTaken_ = rewriteAsks_.load(std::memory_order_acquire);
        rewriteMarkIndex_.store(noMark, std::memory_order_release);
        framesBeforeStop_ = 0;
        primedInputStart_.reset();
        heardRetention_ = device_->canRewrite() ? heardRetentionFrames : 0;
        output_->primedReport.store(0, std::memory_order_relaxed);
        output_->failedReport.store(false, std::memory_order_relaxed);
        // The device is told whether it starts playing; a clock-paced one waits until the ring holds the node's
        // audio.
        {
            std::lock_guard lock(output_->mutex);
            output_->applyLocked({.command = AudioOutputState::Command::open,
                                  .clockPaced = device_->pacing() == AudioDevice::Pacing::clock,
                                  .rewrites = device_->canRewrite()});
            output_->deviceStopped = true; // it has played nothing yet
        }
        if (device_->pacing() == AudioDevice::Pacing::clock) {
            // The ring's frames at the node's rate, at the fastest rate.
            double ahead = static_cast<double>(ring_->frameCapacity()) * format_.sampleRate / outputRate_ *
                           Varispeed::maximumRate;
            playerNode_->renderAhead_.store(static_cast<uint32_t>(std::min(ahead, 1e8)), std::memory_order_relaxed);
            // Fill the ring before the device first reads, so it starts without an underrun.
            renderPass(0, true);
            renderRunning_.store(true, std::memory_order_release);
            // Real-time from its first pass where the system grants it; where it refuses, the thread asks the desktop
            // as it starts, whose grant comes a moment later. A refusal is logged once for the process, not at every
            // start.
            renderPriority_ = RealtimePriority::shared()->request();
            renderThread_ = std::thread(&AudioEngine::renderLoop, this);
            renderPriority_.askFor(renderThread_);
        }
        // Under the output's lock, so that the notifier's resume of a primed device waits for the start.
        std::lock_guard lock(output_->mutex);
        output_->applyVolumeLocked();
        device_->start(*this);
    } catch (...) {
        renderPriority_.withdraw();
        if (renderThread_.joinable()) {
            renderRunning_.store(false, std::memory_order_release);
            output_->wakeRenderer();
            renderThread_.join();
        }
        renderPriority_ = {};
        {
            std::lock_guard lock(output_->mutex);
            device_->close();
            output_->applyLocked({AudioOutputState::Command::close});
        }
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
    // Handlers still waiting for where the output stopped are told the best position known, while it is.
    bool waiting = false;
    {
        std::lock_guard lock(output_->mutex);
        waiting = !output_->positionWaiters.empty();
    }
    const std::optional<int64_t> position = waiting ? positionBeingHeardLocked() : std::nullopt;
    {
        // Under the output's lock, which the node's stop hook and the notifier take to pause, flush or resume the
        // device: none of that runs while it closes. No device read runs after this.
        std::lock_guard lock(output_->mutex);
        device_->close();
        output_->applyLocked({AudioOutputState::Command::close});
        for (PositionHandler& handler : output_->positionWaiters) {
            output_->positionAnswers.push_back({std::move(handler), position});
        }
        output_->positionWaiters.clear();
        output_->ringIfWaiting();
    }
    // Before the thread ends: a grant still on its way must not land on a later thread with its id.
    renderPriority_.withdraw();
    if (renderThread_.joinable()) {
        renderRunning_.store(false, std::memory_order_release);
        output_->wakeRenderer();
        renderThread_.join();
    }
    renderPriority_ = {};
    playerNode_->renderAhead_.store(0, std::memory_order_relaxed);
    outputLog_->report(true);
    running_ = false;
    outputFormat_.reset();
    logger_.debug("Audio output stopped.");
}

void AudioEngine::waitForCompletions() { playerNode_->waitForCompletions(); }

void AudioEngine::readOutput(float* interleaved, uint32_t frames) noexcept
{
    if (output_->renderView().gated) {
        // Paused, or waiting for the new audio after a seek: silence, and the ring keeps what it holds.
        std::memset(interleaved, 0, static_cast<size_t>(frames) * outputChannels_ * sizeof(float));
        return;
    }
    size_t read = ring_->read(interleaved, frames);
    applyVolume(interleaved, read);
    if (read < frames) {
        std::memset(interleaved + read * outputChannels_, 0, (frames - read) * outputChannels_ * sizeof(float));
        outputLog_->underruns.fetch_add(1, std::memory_order_relaxed);
    }
    afterDeviceRead(read < frames);
}

void AudioEngine::applyVolume(float* interleaved, size_t frames) const noexcept
{
    const float gain = output_->engineGain.load(std::memory_order_acquire);
    if (gain == 1.0f) {
        return; // bit for bit
    }
    for (size_t i = 0, count = frames * outputChannels_; i < count; ++i) {
        interleaved[i] *= gain;
    }
}

AudioDevice::Client::Taken AudioEngine::readAvailable(float* interleaved, uint32_t frames) noexcept
{
    Taken taken;
    if (output_->renderView().gated) {
        return taken;
    }
    uint64_t first = 0;
    const size_t read = ring_->read(interleaved, frames, &first);
    applyVolume(interleaved, read);
    afterDeviceRead(read < frames);
    taken.frames = static_cast<uint32_t>(read);
    taken.firstFrame = first;
    if (read > 0 && rewriteMarkIndex_.load(std::memory_order_acquire) == first) {
        const uint64_t replaces = rewriteMarkReplaces_.load(std::memory_order_acquire);
        const uint64_t request = rewriteMarkRequest_.load(std::memory_order_acquire);
        if (rewriteMarkIndex_.load(std::memory_order_acquire) == first) {
            taken.replaces = replaces;
            taken.request = request;
        }
    }
    return taken;
}

uint64_t AudioEngine::rewriteFrom(uint64_t frame) noexcept
{
    rewriteFrame_.store(frame, std::memory_order_relaxed);
    const uint64_t request = rewriteAsks_.fetch_add(1, std::memory_order_release) + 1;
    output_->wakeRenderer();
    return request;
}

void AudioEngine::afterDeviceRead(bool short_) noexcept
{
    // Wakes the render thread once the ring is down to half, so that a deep ring is rendered half at a time rather
    // than one device period at a time: a wake-up for the render thread, the notifier and the scheduling queue costs
    // more than the rendering. A ring that holds less than wakeLeadFrames_ wakes it after every read, so a busy
    // machine never has it start late with little left ahead of the device; so does a short read. A futex wake only
    // when someone waits.
    const size_t ahead = ring_->readableFrames();
    if (short_ || ahead <= ring_->frameCapacity() / 2 || ahead < wakeLeadFrames_) {
        output_->wakeRenderer();
    }
}

void AudioEngine::latencyChanged() noexcept { output_->wakeRenderer(); }

void AudioEngine::pauseSettled() noexcept
{
    output_->stoppedReport.store(true, std::memory_order_release);
    notifier_->ring();
}

void AudioEngine::deviceFailed() noexcept
{
    output_->failedReport.store(true, std::memory_order_release);
    notifier_->ring();
}

void AudioEngine::renderGraph(uint32_t frames) noexcept { renderPass(frames, false); }

void AudioEngine::afterRead() noexcept { renderPass(0, false); }

void AudioEngine::pull(float* interleaved, uint32_t frames) noexcept
{
    const uint32_t audio = playerNode_->render(interleaved, frames);
    if (audio < frames) {
        // The node ran dry: the rest is its silence, which the converter takes as input all the same.
        const uint64_t start = inputTaken_ + audio;
        InputSilence* last = inputSilenceCount_ > 0 ? &inputSilences_[inputSilenceCount_ - 1] : nullptr;
        if (last != nullptr && last->start + last->frames == start) {
            last->frames += frames - audio;
        } else {
            if (inputSilenceCount_ == inputSilenceHistory) {
                inputSilenceRead_ += inputSilences_.front().frames;
                std::move(inputSilences_.begin() + 1, inputSilences_.end(), inputSilences_.begin());
                --inputSilenceCount_;
            }
            inputSilences_[inputSilenceCount_++] = InputSilence{start, frames - audio};
        }
    }
    inputTaken_ += frames;
}

void AudioEngine::anchorInput(uint64_t frame) noexcept
{
    inputTaken_ = frame;
    inputSilenceCount_ = 0;
    inputSilenceRead_ = 0;
}

uint64_t AudioEngine::inputSilenceBefore(double position) const noexcept
{
    uint64_t silence = inputSilenceRead_;
    for (size_t i = 0; i < inputSilenceCount_; ++i) {
        const InputSilence& stretch = inputSilences_[i];
        const double into = std::clamp(position - static_cast<double>(stretch.start), 0.0,
                                       static_cast<double>(stretch.frames));
        silence += static_cast<uint64_t>(into);
    }
    return silence;
}

uint64_t AudioEngine::playedOutFrames() const noexcept
{
    if (const auto heard = device_->heardFrames()) {
        return *heard;
    }
    uint64_t consumed = ring_->consumedFrames();
    uint64_t latency = device_->latencyFrames();
    return consumed > latency ? consumed - latency : 0;
}

uint64_t AudioEngine::heardFrames() const noexcept
{
    const uint64_t played = playedOutFrames();
    return played > heardRetention_ ? played - heardRetention_ : 0;
}

std::optional<int64_t> AudioEngine::positionBeingHeard()
{
    std::lock_guard control(controlMutex_);
    return positionBeingHeardLocked();
}

std::optional<int64_t> AudioEngine::positionBeingHeardLocked()
{
    if (!running_) {
        return std::nullopt;
    }
    PlayerNode& node = *playerNode_;
    while (!node.beginRender()) {
        std::this_thread::yield(); // a render pass or a stop holds the schedule for a moment
    }
    // The render cycles lead the output frame back to the node's frame, and the node's schedule that to its position.
    // After a stop the render side has not seen yet, nothing of the new schedule is rendered: it goes on at its start.
    const std::optional<int64_t> position = node.positionOfAudioFrame(audioFrameOf(playedOutFrames()));
    node.endRender();
    return position;
}

void AudioEngine::renderPass(uint32_t frames, bool topUp) noexcept
{
    if (!playerNode_->beginRender()) {
        // Another claim holds the schedule for a moment. The render thread is woken again when it is let go (a stop
        // or a rewind publishes a new view; a node that starts playing is rendered by its claim). A hand-paced
        // device, where only a stop ever claims besides its own renders, gets the silence it asked for.
        if (!topUp && !output_->renderView().gated) {
            ring_->writeSilence(frames);
        }
        return;
    }
    renderClaimed(frames, topUp);
}

void AudioEngine::renderOnPlay()
{
    // On the thread that told the node to play. An engine busy on the owner's thread (a start, a stop, a new rate)
    // leaves the work to the render thread, rather than have this thread wait for it; a render pass under way is
    // short, and is waited for.
    std::unique_lock control(controlMutex_, std::try_to_lock);
    if (!control.owns_lock() || !running_ || !renderThread_.joinable()) {
        output_->wakeRenderer();
        return;
    }
    while (!playerNode_->beginRender()) {
        std::this_thread::yield();
    }
    renderClaimed(0, true);
    output_->applyPrimedReport();
}

void AudioEngine::renderClaimed(uint32_t frames, bool topUp) noexcept
{
    PlayerNode& node = *playerNode_;
    Output& output = *output_;
    // Read under the claim: a view that awaits a filling of the ring comes after the stop or the rewind it awaits
    // the new audio of, which this claim then sees.
    const AudioOutputState::RenderView view = output.renderView();
    if (node.takeStopped()) {
        // Seen under the same claim that renders: what the stopped schedule left in the converter and the ring is
        // dropped, and nothing scheduled after the stop can be dropped with it.
        varispeed_->reset();
        ring_->discardUnread();
        rewindAsked_ = false;
        // The output takes the stop a moment after the node (the stopping thread pauses the device first); a view
        // read before then still plays, and until one says otherwise the stopped node's silence stays out of the
        // ring, where it would be heard before the new audio.
        stopAwaitsOutput_ = !view.gated;
        primeAtStop_ = view.prime;
        // A rewrite asked for the old schedule has nothing left to rewrite, and neither has one asked later from a
        // frame of it (the device takes the stop a moment after the node).
        rewriteAsksTaken_ = rewriteAsks_.load(std::memory_order_acquire);
        rewriteMarkIndex_.store(noMark, std::memory_order_release);
        framesBeforeStop_ = ring_->writtenFrames();
    } else if (rewindAsked_) {
        // A new rate: what was rendered after the frame being heard is rendered again at it.
        rewindAsked_ = false;
        rewindToOutputFrame(rewindFrom_);
    } else if (rewriteAsked()) {
        takeRewrite();
    }
    if (stopAwaitsOutput_ && (view.gated || view.prime != primeAtStop_)) {
        stopAwaitsOutput_ = false;
    }
    bool heard = node.markHeard(heardFrames());
    // While the output is paused or waits for new audio, only a playing node is rendered: silence in the ring would
    // be heard before the audio that follows it.
    const bool render = node.isPlaying() || (!view.gated && !stopAwaitsOutput_);
    bool primed = false;
    if (topUp) {
        if (render) {
            for (size_t writable = ring_->writableFrames(); writable >= renderQuantumFrames;
                 writable = ring_->writableFrames()) {
                if (rewriteAsked()) {
                    // Asked during the pass: taken before anything more is rendered at the old rate. The device
                    // drops what it reads until the new audio comes, which leaves room in the ring, so a pass that
                    // went on would render on as long as the device reads, and the frame it named would fall out
                    // of the cycles that lead back to its node frame.
                    takeRewrite();
                    continue;
                }
                renderCycle(static_cast<uint32_t>(std::min<size_t>(writable, maximumCycleFrames)));
            }
        }
        const uint64_t report = uint64_t{view.prime} + 1;
        if (node.isPlaying() && view.ringAwaited && reportedPrime_ != report &&
            ring_->writableFrames() < renderQuantumFrames) {
            reportedPrime_ = report;
            output.primedReport.store(report, std::memory_order_release);
            primed = true;
        }
    } else if (!view.gated) {
        // A hand-paced device reads what is rendered here at once; paused, it reads nothing, so nothing renders.
        while (frames > 0) {
            uint32_t count = std::min(frames, maximumCycleFrames);
            renderCycle(count);
            frames -= count;
        }
    }
    bool taken = node.publishTaken();
    uint64_t underruns = outputLog_->underruns.load(std::memory_order_relaxed);
    const bool ring = heard || taken || primed || underruns != underrunsRung_;
    underrunsRung_ = underruns;
    node.endRender(); // the render state above is the claim's, whichever thread holds it next
    if (ring) {
        notifier_->ring();
    }
}

void AudioEngine::takeRewrite() noexcept
{
    // A new rate on a device that rewrites: from the frame it named on, rendered again, and the first frame of the
    // new audio marked for it. A frame of the old schedule (asked before the device took a stop) has nothing left to
    // rewrite.
    const uint64_t asks = rewriteAsks_.load(std::memory_order_acquire);
    rewriteAsksTaken_ = asks;
    if (const uint64_t frame = rewriteFrame_.load(std::memory_order_relaxed); frame >= framesBeforeStop_) {
        rewindToOutputFrame(frame);
        rewriteMarkIndex_.store(noMark, std::memory_order_release);
        rewriteMarkReplaces_.store(frame, std::memory_order_release);
        rewriteMarkRequest_.store(asks, std::memory_order_release);
        rewriteMarkIndex_.store(ring_->writtenFrames(), std::memory_order_release);
    }
}

void AudioEngine::renderCycle(uint32_t frames) noexcept
{
    uint64_t start = ring_->writtenFrames();
    const uint64_t audioStart = playerNode_->audioFramesRendered();
    const bool converting = varispeed_->converting_;
    const size_t history = cycles_.size();
    const Cycle& previous = cycles_[(cycleCount_ + history - 1) % history];
    // A converter that runs on reads on from where the last cycle left it; a primed one from where its priming left
    // it; a fresh one from the node frame it starts on, from which its input is counted (a primed one's input is
    // counted from where its priming started).
    double inputStart = static_cast<double>(audioStart);
    if (primedInputStart_) {
        inputStart = *primedInputStart_;
        primedInputStart_.reset();
    } else if (converting && cycleCount_ > 0 && !previous.direct) {
        inputStart = previous.inputStart + previous.outputFrames * previous.step;
    } else {
        anchorInput(audioStart);
    }
    varispeed_->render(graphScratch_.data(), frames, *this);
    mix(graphScratch_.data(), mixScratch_.data(), frames);
    ring_->write(mixScratch_.data(), frames);
    playerNode_->finishCycle(start, frames, varispeed_->lastRenderWasDirect(), varispeed_->conversionDelay());

    Cycle& cycle = cycles_[cycleCount_ % history];
    cycle.outputStart = start;
    cycle.outputFrames = frames;
    cycle.direct = varispeed_->lastRenderWasDirect();
    cycle.audioStart = audioStart;
    cycle.audioEnd = playerNode_->audioFramesRendered();
    cycle.step = varispeed_->lastStep_;
    cycle.inputStart = inputStart;
    cycle.silence = inputSilenceBefore(cycle.inputStart);
    ++cycleCount_;
}

void AudioEngine::rewindToOutputFrame(uint64_t outputFrame) noexcept
{
    PlayerNode& node = *playerNode_;
    const uint64_t target = outputFrame == rewindFromStart ? 0 : audioFrameOf(outputFrame);
    const double step = varispeed_->step();
    const bool prime = varispeed_->filters() && step != 1.0;
    // The filter reaches some fifty input frames to either side (more when the step stretches it).
    const auto primeFrames = prime ? static_cast<uint64_t>(std::ceil(128.0 * std::max(1.0, step))) + 128 : 0;
    node.rewindTo(target > primeFrames ? target - primeFrames : 0);
    varispeed_->reset();
    ring_->discardUnread();
    primedInputStart_.reset();
    const uint64_t from = node.audioFramesRendered();
    if (!prime || from >= target) {
        return;
    }
    // The converter takes the frames before the target and its output of them is dropped: the first frame kept is
    // read at the target (or within a step after it).
    anchorInput(from);
    const auto outputs = static_cast<uint64_t>(std::ceil(static_cast<double>(target - from) / step));
    for (uint64_t left = outputs; left > 0;) {
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(left, maximumCycleFrames));
        varispeed_->render(graphScratch_.data(), count, *this);
        left -= count;
    }
    node.finishCycle(ring_->writtenFrames(), 0, false, varispeed_->conversionDelay());
    primedInputStart_ = static_cast<double>(from) + static_cast<double>(outputs) * step;
}

uint64_t AudioEngine::audioFrameOf(uint64_t outputFrame) const noexcept
{
    const size_t history = cycles_.size();
    for (uint64_t back = 1; back <= std::min<uint64_t>(cycleCount_, history); ++back) {
        const Cycle& cycle = cycles_[(cycleCount_ - back) % history];
        if (outputFrame < cycle.outputStart) {
            continue;
        }
        const uint64_t into = outputFrame - cycle.outputStart;
        if (into >= cycle.outputFrames) {
            return cycle.audioEnd; // everything rendered has been heard
        }
        if (cycle.direct) {
            return std::min(cycle.audioStart + into, cycle.audioEnd);
        }
        double frame = std::floor(cycle.inputStart + static_cast<double>(into) * cycle.step) -
                       static_cast<double>(cycle.silence);
        return std::min(static_cast<uint64_t>(std::max(frame, 0.0)), cycle.audioEnd);
    }
    return 0;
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
    renderPriority_.ask();
    std::atomic<uint32_t>& doorbell = output_->renderDoorbell;
    while (true) {
        uint32_t seen = doorbell.load(std::memory_order_acquire);
        if (!renderRunning_.load(std::memory_order_acquire)) {
            break;
        }
        renderPass(0, true);
        doorbell.wait(seen, std::memory_order_acquire);
    }
}

void AudioEngine::OutputLog::restart()
{
    std::lock_guard lock(mutex);
    underruns.store(0, std::memory_order_relaxed);
    reported = 0;
    lastLine.reset();
}

void AudioEngine::OutputLog::report(bool now)
{
    std::lock_guard lock(mutex);
    uint64_t count = underruns.load(std::memory_order_relaxed);
    if (count == reported) {
        return;
    }
    const auto time = clock->now();
    if (!now && lastLine && time - *lastLine < std::chrono::seconds(1)) {
        return;
    }
    reported = count;
    lastLine = time;
    logger.log(LogLevel::info, [&] {
        return stringPrintf("Audio output underruns since start: %llu", static_cast<unsigned long long>(count));
    });
}

} // namespace PlivonKit
