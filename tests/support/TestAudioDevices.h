#pragma once
// Clock-paced output devices for tests, unlike the lock-step virtual device: the engine renders ahead on its own
// render thread and the device reads from its ring as a sound card would.
// - ManualClockDevice: the test is the device's clock; each read() is one device callback, on the test's thread.
// - RecordingAudioDevice: a thread reads one period per tick of a steady clock, like the null device, and keeps
//   everything it read (storage made up front, so the reading thread never allocates).
// - HoldingAudioDevice: like a sound server, keeps a buffer of its own ahead of what it plays and reports a latency
//   short of it; it can drain. It records what it plays.
// - RewritingAudioDevice: a sound server in miniature: keeps a buffer of its own ahead of what it plays, knows which
//   output frame it plays, and rewrites what it holds beyond that for a new rate. It records what it plays.
// - RefusingAudioDevice: never opens.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/AudioEngineError.h"

namespace PlivonTest {

// Frames that name themselves and are never silent, exact in 16 bits: left = 1 + frame mod 30000, right =
// 1 + frame div 30000 (each over 32768), for frames below 30000 * 32766.
/// The frames one value of the right channel names.
constexpr int64_t indexedBlockFrames = 30000;
/// What one step of either channel's value is worth: 1 / indexedSteps.
constexpr double indexedSteps = 32768.0;
float indexedLeft(int64_t frame);
float indexedRight(int64_t frame);
/// The frame a played frame names; absent for silence.
std::optional<int64_t> indexedFrame(float left, float right);
/// The frames named by an interleaved stereo recording, in order, silence left out.
std::vector<int64_t> indexedFrames(const std::vector<float>& interleaved);
/// Where `frame` first lies in an interleaved stereo recording; absent when it is not there.
std::optional<size_t> positionOfIndexedFrame(const std::vector<float>& interleaved, int64_t frame);

class ManualClockDevice final : public PlivonKit::AudioDevice {
public:
    explicit ManualClockDevice(uint32_t framesPerPeriod = 256,
                               PlivonKit::Varispeed::Converter converter = PlivonKit::Varispeed::Converter::sinc)
        : framesPerPeriod_(framesPerPeriod), converter_(converter)
    {
    }

    std::string name() const override { return "manual clock"; }
    PlivonKit::Varispeed::Converter converter() const override { return converter_; }
    Configuration open(const PlivonKit::AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;
    uint32_t latencyFrames() const noexcept override
    {
        if (latencyProbe_) {
            latencyProbe_();
        }
        return latency_.load();
    }

    /// How often the engine paused it (like a device that cannot stop asking, it plays on regardless).
    uint64_t pauses() const { return pauses_.load(); }

    void setLatency(uint32_t frames) { latency_.store(frames); }
    /// Runs `probe` each time the engine asks the latency: once in every render pass, on the render side. Set it
    /// before the engine starts.
    void setLatencyProbe(std::function<void()> probe) { latencyProbe_ = std::move(probe); }
    /// Runs `probe` each time the engine pauses the device (a node stop does, before the output shows it stopped).
    /// Set it before the engine starts.
    void setPauseProbe(std::function<void()> probe) { pauseProbe_ = std::move(probe); }
    void pause() noexcept override
    {
        pauses_.fetch_add(1);
        if (pauseProbe_) {
            pauseProbe_();
        }
    }
    /// Wakes the engine's render thread, as a change of the device's latency does.
    void wakeRenderer()
    {
        if (Client* client = client_.load()) {
            client->latencyChanged();
        }
    }
    /// One device callback of `frames` frames; answers them interleaved (stereo).
    std::vector<float> read(uint32_t frames);
    /// Frames read so far, a read's frames counted from its start.
    uint64_t framesRead() const { return framesRead_.load(); }

private:
    uint32_t framesPerPeriod_;
    PlivonKit::Varispeed::Converter converter_;
    std::atomic<Client*> client_{nullptr};
    std::atomic<uint32_t> latency_{0};
    std::atomic<uint64_t> framesRead_{0};
    std::atomic<uint64_t> pauses_{0};
    std::function<void()> latencyProbe_;
    std::function<void()> pauseProbe_;
};

class RecordingAudioDevice final : public PlivonKit::AudioDevice {
public:
    /// Keeps up to `capacityFrames` stereo frames; reads `framesPerPeriod` frames per tick at the graph's rate.
    explicit RecordingAudioDevice(size_t capacityFrames, uint32_t framesPerPeriod = 512);
    ~RecordingAudioDevice() override;

    std::string name() const override { return "recording"; }
    Configuration open(const PlivonKit::AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;

    /// Frames recorded so far.
    size_t recordedFrames() const { return recorded_.load(std::memory_order_acquire); }
    /// A copy of the first recordedFrames() frames, interleaved stereo.
    std::vector<float> recording() const;
    /// Waits until at least `frames` frames have been recorded (or the storage is full).
    void waitForFrames(size_t frames) const;

private:
    void tick(Client& client);

    size_t capacityFrames_;
    uint32_t framesPerPeriod_;
    Configuration configuration_;
    std::vector<float> storage_;
    std::atomic<size_t> recorded_{0};
    mutable std::mutex mutex_; // protects stopping_
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};

class HoldingAudioDevice final : public PlivonKit::AudioDevice {
public:
    /// Plays `framesPerPeriod` frames per tick of a steady clock out of a buffer it keeps topped up to `heldFrames`
    /// from the engine, and says it holds `understatedFrames` fewer than it does (a server's estimate under load).
    HoldingAudioDevice(uint32_t heldFrames, uint32_t understatedFrames, uint32_t framesPerPeriod = 512,
                       PlivonKit::Varispeed::Converter converter = PlivonKit::Varispeed::Converter::sinc);
    ~HoldingAudioDevice() override;

    std::string name() const override { return "holding"; }
    PlivonKit::Varispeed::Converter converter() const override { return converter_; }
    Configuration open(const PlivonKit::AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;
    uint32_t latencyFrames() const noexcept override { return reportedLatency_.load(); }
    void pause() noexcept override;
    void resume() noexcept override;
    void flush() noexcept override;
    bool drain() noexcept override;

    /// What it has played, interleaved stereo (silence where it had nothing).
    std::vector<float> played() const;
    /// Paused (or drained), holding nothing.
    bool isIdle() const;
    bool isPaused() const;
    /// Ticks of its clock so far.
    uint64_t ticks() const { return ticks_.load(); }

private:
    void tick(Client& client);

    uint32_t heldFrames_;
    uint32_t understatedFrames_;
    uint32_t framesPerPeriod_;
    PlivonKit::Varispeed::Converter converter_;
    Configuration configuration_;
    std::atomic<uint32_t> reportedLatency_{0};
    std::atomic<uint64_t> ticks_{0};
    mutable std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::vector<float> held_; // interleaved stereo, oldest first
    std::vector<float> played_;
    bool paused_ = false;
    bool draining_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

class RewritingAudioDevice final : public PlivonKit::AudioDevice {
public:
    /// Plays `framesPerPeriod` frames per tick of a steady clock out of a buffer it keeps topped up to `heldFrames`;
    /// a rewrite replaces what it holds from `marginFrames` beyond the next frame it plays.
    RewritingAudioDevice(uint32_t heldFrames, uint32_t marginFrames, uint32_t framesPerPeriod = 512);
    ~RewritingAudioDevice() override;

    std::string name() const override { return "rewriting"; }
    Configuration open(const PlivonKit::AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;
    std::optional<uint64_t> heardFrames() const noexcept override { return heard_.load(); }
    void pause() noexcept override;
    void resume() noexcept override;
    void flush() noexcept override;
    bool canRewrite() const override { return true; }
    void rewrite() noexcept override;

    /// What it has played, interleaved stereo (silence where it had nothing).
    std::vector<float> played() const;
    /// Rewrites asked so far.
    int rewrites() const;

private:
    void tick(Client& client);

    uint32_t heldFrames_;
    uint32_t marginFrames_;
    uint32_t framesPerPeriod_;
    Configuration configuration_;
    std::atomic<uint64_t> heard_{0};
    mutable std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::vector<float> held_;           // interleaved stereo, oldest first
    std::vector<uint64_t> heldOutput_; // the output frame of each held frame
    std::vector<float> played_;
    bool paused_ = false;
    bool stopping_ = false;
    bool rewriteAsked_ = false;
    int rewrites_ = 0;
    std::thread thread_;
};

/// An output that never opens, as a sound card another program holds or a sound server that refuses: open() throws
/// `error`.
class RefusingAudioDevice final : public PlivonKit::AudioDevice {
public:
    explicit RefusingAudioDevice(
        PlivonKit::AudioEngineError error = PlivonKit::AudioEngineError::startFailed("refusing: the device is busy"))
        : error_(std::move(error))
    {
    }
    std::string name() const override { return "refusing"; }
    Configuration open(const PlivonKit::AudioFormat&) override { throw error_; }
    void start(Client&) override {}
    void close() noexcept override {}

private:
    PlivonKit::AudioEngineError error_;
};

} // namespace PlivonTest
