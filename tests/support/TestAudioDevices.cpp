/*
 * Implements the self-indexing frame code and the test output devices. The indexed helpers map a
 * frame number to a left/right pair and back, so a recording shows which frames were played and in
 * what order. ManualClockDevice and RewritingAudioDevice pull audio on the test's thread.
 * RecordingAudioDevice and HoldingAudioDevice pull it on a thread of their own, paced by a steady
 * clock; start() spawns that thread, and close() sets stopping_ under the mutex, notifies and
 * joins. RewritingAudioDevice models a server buffer and sink, and leaves what to write, and
 * where, to ServerStreamState through writeRendered(), with itself as the ServerBuffer written
 * into.
 */
#include "tests/support/TestAudioDevices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace PlivonKit;

namespace PlivonTest {

float indexedLeft(int64_t frame)
{
    // Left counts 1 to 30000 within each block of 30000 frames, so it is never zero: frame 30005
    // gives (1 + 5) / 32768.
    return static_cast<float>(static_cast<double>(1 + frame % indexedBlockFrames) / indexedSteps);
}

float indexedRight(int64_t frame)
{
    // Right counts the block, starting at 1: frame 30005 lies in block 1 and gives (1 + 1) /
    // 32768.
    return static_cast<float>(static_cast<double>(1 + frame / indexedBlockFrames) / indexedSteps);
}

std::optional<int64_t> indexedFrame(float left, float right)
{
    // Rounding to the nearest step absorbs the error of a 16-bit round trip. Tracing frame 30005:
    // l = 6 and r = 2, so the result is (2 - 1) * 30000 + (6 - 1) = 30005.
    auto l = std::lround(static_cast<double>(left) * indexedSteps);
    auto r = std::lround(static_cast<double>(right) * indexedSteps);
    // Only both channels at zero count as silence, since an encoded frame has neither channel at
    // zero.
    if (l == 0 && r == 0) {
        return std::nullopt;
    }
    return (r - 1) * indexedBlockFrames + (l - 1);
}

std::vector<int64_t> indexedFrames(const std::vector<float>& interleaved)
{
    std::vector<int64_t> frames;
    // Steps one stereo frame at a time; a trailing odd sample is ignored.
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
        // A silent frame gives nullopt, which never equals a frame number, so silence is skipped.
        // The answer is a frame position, not a sample index.
        if (indexedFrame(interleaved[i], interleaved[i + 1]) == frame) {
            return i / 2;
        }
    }
    return std::nullopt;
}

AudioDevice::Configuration ManualClockDevice::open(const AudioFormat& preferred)
{
    // The answer is always stereo at the preferred rate with this device's period; the preferred
    // channel count is ignored.
    return Configuration{AudioFormat{preferred.sampleRate, 2}, framesPerPeriod_};
}

void ManualClockDevice::start(Client& client) { client_.store(&client); }

// After close(), read() answers silence and counts nothing.
void ManualClockDevice::close() noexcept { client_.store(nullptr); }

std::vector<float> ManualClockDevice::read(uint32_t frames)
{
    // The buffer starts zeroed, so a read without a client answers silence of the asked length.
    std::vector<float> output(static_cast<size_t>(frames) * 2, 0.0f);
    if (Client* client = client_.load()) {
        // Counted as the read begins: the engine sees the frames leave its ring while the read is still running.
        framesRead_.fetch_add(frames);
        client->readOutput(output.data(), frames);
    }
    return output;
}

// Storage has one period beyond the capacity because tick() writes a whole period at recorded_.
// With capacity 1000 and period 512, the second write covers frames 512 to 1024, and recorded_ is
// then capped at 1000.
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
    // Joining any earlier thread first keeps at most one tick thread running. stopping_ is cleared
    // before the new thread can wait on it.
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
    // The period's length comes from configuration_, which open() sets, so open() must come before
    // start(). For example, 512 frames at 48000 Hz gives about 10.7 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerPeriod_ / configuration_.format.sampleRate));
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    // The wait answers true only once stopping_ is set, so each pass sleeps until the next
    // deadline and the loop ends soon after close(). The mutex is dropped around the engine call.
    while (!changed_.wait_until(lock, next, [this] { return stopping_; })) {
        lock.unlock();
        // Only this thread stores recorded_. Its release store publishes the samples in storage_
        // to the acquire load in recordedFrames().
        size_t done = recorded_.load(std::memory_order_relaxed);
        if (done < capacityFrames_) {
            client.readOutput(storage_.data() + done * 2, framesPerPeriod_);
            recorded_.store(std::min(done + framesPerPeriod_, capacityFrames_), std::memory_order_release);
        } else {
            // Once full, the device still consumes a period per tick, in 512-frame chunks into a
            // stack buffer, so the engine keeps seeing a steady clock.
            float scratch[2 * 512];
            for (uint32_t left = framesPerPeriod_; left > 0;) {
                uint32_t count = std::min<uint32_t>(left, 512);
                client.readOutput(scratch, count);
                left -= count;
            }
        }
        lock.lock();
        // Wakes waitForFrames(), which checks its condition under this mutex.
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
    // Copies only the frames already published; the thread may still be writing beyond them.
    return std::vector<float>(storage_.begin(), storage_.begin() + static_cast<ptrdiff_t>(frames * 2));
}

void RecordingAudioDevice::waitForFrames(size_t frames) const
{
    std::unique_lock lock(mutex_);
    // The target is capped at the capacity, so asking for more than fits returns once storage is
    // full instead of waiting forever.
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
        // A restart drops what was held and any drain, but keeps paused_, played_ and the flush
        // count.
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
    // Pausing also cancels a drain. tick() then neither reads nor plays, and held_ keeps its
    // frames for resume().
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
    ++flushes_;
    // Recording the played count lets a test split played() into what came before and after the
    // last flush.
    playedAtLastFlush_ = played_.size() / 2;
}

std::pair<uint64_t, size_t> HoldingAudioDevice::flushes() const
{
    std::lock_guard lock(mutex_);
    return {flushes_, playedAtLastFlush_};
}

bool HoldingAudioDevice::drain() noexcept
{
    std::lock_guard lock(mutex_);
    // A drain only starts while playing: when paused, it answers false and changes nothing.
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
            // While draining, the device takes nothing more from the engine. Otherwise it tops
            // held_ up to heldFrames_ frames, at most a period per request, and stops early when
            // the engine has fewer frames than asked.
            while (!draining_ && held_.size() < static_cast<size_t>(heldFrames_) * 2) {
                // With heldFrames 2000 and 1800 frames held, want = min(512, 2000 - 1800) = 200.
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
            // The reported latency is what is held less the understatement, clamped at zero: 1488
            // held with 1000 understated reports 488.
            reportedLatency_.store(holding > understatedFrames_ ? holding - understatedFrames_ : 0);
            // Once drained empty, the device pauses itself, so isIdle() turns true.
            if (draining_ && held_.empty()) {
                draining_ = false;
                paused_ = true; // played out: idle from here
            }
        }
        // Ticks are counted while paused too.
        ticks_.fetch_add(1);
        next += period;
        if (Clock::now() - next > 8 * period) {
            next = Clock::now(); // held up (a loaded machine): go on from now instead of racing
        }
    }
}

RewritingAudioDevice::RewritingAudioDevice(uint32_t heldFrames, uint32_t blockFrames,
                                           std::shared_ptr<ManualTickClock> clock, uint32_t keepableFrames,
                                           uint32_t ringFrames)
    : heldFrames_(heldFrames), blockFrames_(blockFrames), clock_(std::move(clock)), keepableFrames_(keepableFrames),
      ringFrames_(ringFrames > 0 ? ringFrames : heldFrames + 1024), room_(1024 * 2)
{
}

RewritingAudioDevice::~RewritingAudioDevice() { close(); }

AudioDevice::Configuration RewritingAudioDevice::open(const AudioFormat& preferred)
{
    // The period is 512 frames. start() reads ringFrames back from this configuration to cap the
    // keepable frames.
    configuration_ = Configuration{AudioFormat{preferred.sampleRate, 2}, 512, ringFrames_};
    return configuration_;
}

void RewritingAudioDevice::start(Client& client)
{
    std::lock_guard lock(mutex_);
    client_ = &client;
    // Whether the new stream starts corked follows the state left from before.
    const bool paused = state_.paused();
    const uint32_t keepable =
        keepableFrames_ > 0 ? std::min(keepableFrames_, configuration_.ringFrames) : configuration_.ringFrames;
    state_ = ServerStreamState(configuration_.format.sampleRate, keepable);
    if (!paused) {
        state_.resume();
    }
    state_.created();
    corked_ = paused;
    corksAsked_ = 0;
    stopAsked_ = false;
    stream_.clear();
    sinkHeld_.clear();
    streamBase_ = 0;
    writeIndex_ = 0;
    taken_ = 0;
    // kept_ is sized to the keepable frames once here, for the state's rewrites to use.
    kept_.assign(static_cast<size_t>(keepable) * 2, 0.0f);
    timingAsked_ = 0;
    heard_.store(0);
}

void RewritingAudioDevice::close() noexcept
{
    std::lock_guard lock(mutex_);
    // Only detaches the client; the modelled buffers stay until the next start().
    client_ = nullptr;
}

void RewritingAudioDevice::pause() noexcept
{
    std::lock_guard lock(mutex_);
    state_.pause();
    corked_ = true;
    if (client_ == nullptr) {
        return; // the stream starts corked
    }
    // The sink gives back what it took and has not played, and the read index goes back with it.
    stream_.insert(stream_.begin(), sinkHeld_.begin(), sinkHeld_.end());
    // With 3 frames in sinkHeld_ and taken_ at 100, the 3 frames go back to the front of the
    // stream, and taken_ and streamBase_ both become 97.
    taken_ -= static_cast<int64_t>(sinkHeld_.size() / 2);
    streamBase_ = taken_;
    sinkHeld_.clear();
    // Counted so that answerLocked() answers the cork later. Before start() there is nothing to
    // give back and nothing to answer.
    ++corksAsked_;
}

void RewritingAudioDevice::resume() noexcept
{
    std::lock_guard lock(mutex_);
    state_.resume();
    corked_ = false;
}

void RewritingAudioDevice::flush() noexcept
{
    std::lock_guard lock(mutex_);
    state_.flush();
    flushLocked();
}

void RewritingAudioDevice::flushLocked()
{
    stream_.clear(); // what the sink took it plays out
    // The next unplaced write lands right after what the sink has taken.
    writeIndex_ = streamBase_;
}

void RewritingAudioDevice::rewrite() noexcept
{
    std::lock_guard lock(mutex_);
    // A rewrite is counted even without a client, but the state's requests are carried out only
    // while started.
    ++rewrites_;
    if (client_ != nullptr) {
        carryOutLocked(state_.rewrite(clock_->now()));
    }
}

void RewritingAudioDevice::carryOutLocked(const ServerStreamState::Requests& requests)
{
    // Any flush comes before the engine is asked to render again from *renderFrom. A timing
    // request is only queued here, for answerLocked().
    if (requests.flush) {
        flushLocked();
    }
    if (requests.renderFrom && client_ != nullptr) {
        state_.renderRequested(client_->rewriteFrom(*requests.renderFrom));
    }
    if (requests.askTiming) {
        ++timingAsked_;
    }
}

void RewritingAudioDevice::answerLocked()
{
    if (corksAsked_ > 0) {
        // As PulseAudioDevice: the cork's answer, then the timing asked with it says where the stream stopped.
        corksAsked_ = 0;
        state_.corkAnswered();
        ++timingAsked_;
        stopAsked_ = true;
    }
    // Each answer reports the sink's taken frames, the end of the last write and the sink's
    // unplayed frames. Carrying out an answer may queue more timing requests, which this loop
    // answers too.
    while (timingAsked_ > 0) {
        --timingAsked_;
        ServerStreamState::Timing timing;
        timing.read = taken_;
        timing.write = writeIndex_;
        timing.sinkFrames = static_cast<double>(sinkHeld_.size() / 2);
        timing.playing = !corked_;
        timing.at = clock_->now();
        carryOutLocked(state_.timing(timing, clock_->now()));
    }
    publishHeardLocked();
    // std::exchange clears stopAsked_ in any case. pauseSettled() is called only if the stream is
    // still paused; heard_ is stored first without the rise check of publishHeardLocked().
    if (std::exchange(stopAsked_, false) && state_.paused() && client_ != nullptr) {
        if (const auto heard = state_.heardFrames(clock_->now())) {
            heard_.store(*heard);
        }
        client_->pauseSettled();
    }
}

bool RewritingAudioDevice::corkAwaitsAnswer() const
{
    std::lock_guard lock(mutex_);
    return corksAsked_ > 0;
}

void RewritingAudioDevice::publishHeardLocked()
{
    // heard_ only rises here, and the engine is woken only when it does.
    if (const auto heard = state_.heardFrames(clock_->now()); heard && *heard > heard_.load()) {
        heard_.store(*heard);
        if (client_ != nullptr) {
            client_->latencyChanged();
        }
    }
}

void RewritingAudioDevice::answer()
{
    std::lock_guard lock(mutex_);
    answerLocked();
}

bool RewritingAudioDevice::topUpLocked()
{
    // Detached or corked counts as topped up, so play() does not wait for the engine.
    if (client_ == nullptr || corked_) {
        return true;
    }
    // As a server asks: for what it keeps, less what lies between its read and write indexes.
    const int64_t held = std::max<int64_t>(writeIndex_ - streamBase_, 0);
    const auto written = writeRendered(state_, *client_, *this, kept_,
                                       static_cast<uint64_t>(std::max<int64_t>(heldFrames_ - held, 0)), *clock_);
    publishHeardLocked();
    return !written.shortOfFrames;
}

float* RewritingAudioDevice::beginWrite(uint32_t& frames) noexcept
{
    // The grant is capped at room_'s 1024 frames and handed back through `frames`.
    frames = std::min<uint32_t>(frames, static_cast<uint32_t>(room_.size() / 2));
    return room_.data();
}

bool RewritingAudioDevice::write(const float* data, uint32_t frames, std::optional<int64_t> position) noexcept
{
    int64_t at = position.value_or(writeIndex_);
    // An unplaced write follows writeIndex_. A placed one moves writeIndex_ to its own end, even
    // backwards.
    writeIndex_ = at + frames;
    if (at < streamBase_) {
        // The sink took that part already: a server loses what is written there.
        const auto behind = static_cast<uint32_t>(std::min<int64_t>(streamBase_ - at, frames));
        lost_ += behind;
        data += static_cast<size_t>(behind) * 2;
        frames -= behind;
        at += behind;
        if (frames == 0) {
            return true;
        }
    }
    // Over what the server holds from there; what it holds beyond stays.
    const auto offset = static_cast<size_t>(at - streamBase_) * 2;
    const size_t samples = static_cast<size_t>(frames) * 2;
    if (stream_.size() < offset + samples) {
        // The stream is zero-filled out to the write's end; samples past it are left as they were.
        stream_.resize(offset + samples, 0.0f);
    }
    std::copy_n(data, samples, stream_.begin() + static_cast<ptrdiff_t>(offset));
    return true;
}

void RewritingAudioDevice::carriedOut(const ServerStreamState::Write& write, uint32_t frames) noexcept
{
    if (write.kind == ServerStreamState::Write::Kind::drop) {
        // Only drops are counted here; any requests that come with the write are still carried
        // out.
        dropped_ += frames;
    }
    carryOutLocked(write.requests);
}

void RewritingAudioDevice::wakeRenderer()
{
    std::lock_guard lock(mutex_);
    if (client_ != nullptr) {
        client_->latencyChanged();
    }
}

void RewritingAudioDevice::writeOnce()
{
    std::lock_guard lock(mutex_);
    answerLocked();
    topUpLocked();
}

uint64_t RewritingAudioDevice::framesDropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool RewritingAudioDevice::play(uint32_t frames, bool topUp, bool tick)
{
    // The stream is written up to what the server keeps before its sink goes on, as a resume writes before it
    // uncorks. The engine renders on its own thread: this waits for it without the lock (its notifier may pause or
    // resume this device meanwhile), while the clock stands still.
    bool toppedUp = !topUp;
    // After 20 s of real time it gives up topping up; the sink still plays, and play() answers
    // false.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!toppedUp && std::chrono::steady_clock::now() < giveUp) {
        {
            std::lock_guard lock(mutex_);
            answerLocked();
            toppedUp = topUpLocked();
        }
        if (!toppedUp) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::lock_guard lock(mutex_);
    // While corked nothing plays, yet the clock still advances by all `frames`.
    for (uint32_t i = 0; i < frames && !corked_; ++i) {
        if (sinkHeld_.empty()) {
            // The sink takes a block of the stream, or what there is of it.
            const auto block = std::min<size_t>(blockFrames_, stream_.size() / 2);
            sinkHeld_.assign(stream_.begin(), stream_.begin() + static_cast<ptrdiff_t>(block) * 2);
            stream_.erase(stream_.begin(), stream_.begin() + static_cast<ptrdiff_t>(block) * 2);
            // taken_ advances by the whole block at once, so the read index runs ahead of what is
            // played by sinkHeld_'s size.
            taken_ += static_cast<int64_t>(block);
            streamBase_ = taken_;
        }
        if (sinkHeld_.empty()) {
            played_.insert(played_.end(), {0.0f, 0.0f}); // ran dry
            // The state is told of each silent frame.
            state_.ranDry();
        } else {
            played_.insert(played_.end(), sinkHeld_.begin(), sinkHeld_.begin() + 2);
            sinkHeld_.erase(sinkHeld_.begin(), sinkHeld_.begin() + 2);
        }
    }
    clock_->advance(std::chrono::duration_cast<TickClock::Duration>(
        std::chrono::duration<double>(frames / configuration_.format.sampleRate)));
    if (tick) {
        // The device's tick: the server's timing, asked and answered.
        ++timingAsked_;
        answerLocked();
    }
    return toppedUp;
}

void RewritingAudioDevice::fail()
{
    std::lock_guard lock(mutex_);
    if (client_ != nullptr) {
        client_->deviceFailed();
    }
}

std::vector<float> RewritingAudioDevice::played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

bool RewritingAudioDevice::isPaused() const
{
    std::lock_guard lock(mutex_);
    return corked_;
}

int RewritingAudioDevice::rewrites() const
{
    std::lock_guard lock(mutex_);
    return rewrites_;
}

uint64_t RewritingAudioDevice::framesLostBehindTheSink() const
{
    std::lock_guard lock(mutex_);
    return lost_;
}

} // namespace PlivonTest
