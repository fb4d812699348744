#pragma once
// Clock-paced output devices for tests, unlike the lock-step virtual device: the engine renders ahead on its own
// render thread and the device reads from its ring as a sound card would.
// - ManualClockDevice: the test is the device's clock; each read() is one device callback, on the test's thread.
// - RecordingAudioDevice: a thread reads one period per tick of a steady clock, like the null device, and keeps
//   everything it read (storage made up front, so the reading thread never allocates).
// - HoldingAudioDevice: like a sound server, keeps a buffer of its own ahead of what it plays and reports a latency
//   short of it; it can drain. It records what it plays.
// - RewritingAudioDevice: a sound server in miniature, driven by the test, with the sound-server output's own rules
//   and write routine (ServerStreamState, writeRendered): rewrites what it holds for a new rate, keeping what a
//   rewrite does not cover, as a server does. It records what it plays.
// - RefusingAudioDevice: never opens.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/ServerBuffer.h"
#include "PlivonKit/Audio/ServerStreamState.h"
#include "PlivonKit/Platform/TickClock.h"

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
    /// How many times it was flushed, and how many frames it had played at the last.
    std::pair<uint64_t, size_t> flushes() const;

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
    uint64_t flushes_ = 0;
    size_t playedAtLastFlush_ = 0;
    bool paused_ = false;
    bool draining_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

/// A sound server in miniature with the sound-server output's own rules, driven by the test. The server keeps a
/// buffer of the stream (`heldFrames` ahead of its sink, topped up from the engine); its sink takes it `blockFrames`
/// at a time ahead of what it plays. As a server's, a write goes where the last one ended or, with a seek, over what
/// the buffer holds from a place; what lies beyond the frames written stays there, and the sink plays it unless it is
/// written over too; a write at a place the sink has taken already loses what it covers there. What to write where,
/// and when to ask the server's timing, is decided by ServerStreamState and carried out by writeRendered() as in
/// PulseAudioDevice, on `clock`, which moves only with what the sink plays: how fast the engine renders on its own
/// thread changes nothing of what is heard, only how long the test waits for it. It keeps up to `keepableFrames` of a
/// rewrite's new audio aside for one write (0: the engine's ring, as PulseAudioDevice does), and asks the engine for a
/// ring of `ringFrames` (0: what the server keeps and a read more). A pause corks the stream: its sink stops at once
/// and gives back to the stream what it took and did not play, as a sink that rewinds does; the server answers the
/// cork when the test says (answer(), or play()), and then, as PulseAudioDevice, the device asks the server's timing
/// and tells the engine where the stream stopped (Client::pauseSettled).
class RewritingAudioDevice final : public PlivonKit::AudioDevice, private PlivonKit::ServerBuffer {
public:
    RewritingAudioDevice(uint32_t heldFrames, uint32_t blockFrames, std::shared_ptr<PlivonKit::ManualTickClock> clock,
                         uint32_t keepableFrames = 0, uint32_t ringFrames = 0);
    ~RewritingAudioDevice() override;

    std::string name() const override { return "rewriting"; }
    Configuration open(const PlivonKit::AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;
    std::optional<uint64_t> heardFrames() const noexcept override
    {
        if (heardProbe_) {
            heardProbe_();
        }
        return heard_.load();
    }
    /// Runs `probe` each time the engine asks what has been heard: once in every render pass, on the render side,
    /// after the pass took what was asked of it and before it renders. Set it before the engine starts.
    void setHeardProbe(std::function<void()> probe) { heardProbe_ = std::move(probe); }
    /// Wakes the engine's render thread, as news of what has been heard does.
    void wakeRenderer();
    void pause() noexcept override;
    bool settlesPausesLater() const override { return true; }
    void resume() noexcept override;
    void flush() noexcept override;
    bool canRewrite() const override { return true; }
    void rewrite() noexcept override;

    /// With `topUp`, the server answers what was asked of it and the stream is written up to what the server keeps,
    /// waiting for the engine to render it (answers false if it did not within seconds); then its sink plays
    /// `frames` frames (silence where the stream ran dry), the clock moves by as much and, with `tick`, the device's
    /// tick asks the server's timing and has it answered. Test's thread.
    bool play(uint32_t frames, bool topUp = true, bool tick = true);
    /// The server answers what was asked of it (a cork, a timing request), and nothing else moves.
    void answer();
    /// Whether a cork awaits the server's answer.
    bool corkAwaitsAnswer() const;
    /// The server goes away: the device tells the engine it failed.
    void fail();
    /// The server asks for what it keeps once, as its write request does, and the device writes what the engine has
    /// rendered as the stream's state says, without waiting for more; nothing else moves.
    void writeOnce();
    /// Frames the device took from the engine and dropped (held back for a rewrite's new audio, or too late).
    uint64_t framesDropped() const;
    /// What the sink has played, interleaved stereo.
    std::vector<float> played() const;
    /// Whether the engine has it paused (corked): its sink plays nothing.
    bool isPaused() const;
    /// Rewrites asked so far.
    int rewrites() const;
    /// Frames of writes that landed where the sink had taken already, and were lost.
    uint64_t framesLostBehindTheSink() const;

private:
    /// Under mutex_: writes what the engine has rendered as the stream's state says; answers whether the server
    /// now holds what it keeps (or the state holds writes back).
    bool topUpLocked();
    void answerLocked();
    void carryOutLocked(const PlivonKit::ServerStreamState::Requests& requests);
    void publishHeardLocked();
    /// The server drops what it holds beyond what its sink took.
    void flushLocked();

    // ServerBuffer, under mutex_: the server's buffer.
    float* beginWrite(uint32_t& frames) noexcept override;
    void cancelWrite() noexcept override {}
    bool write(const float* data, uint32_t frames, std::optional<int64_t> position) noexcept override;
    void carriedOut(const PlivonKit::ServerStreamState::Write& write, uint32_t frames) noexcept override;

    uint32_t heldFrames_;
    uint32_t blockFrames_;
    std::shared_ptr<PlivonKit::ManualTickClock> clock_;
    uint32_t keepableFrames_;
    uint32_t ringFrames_;
    std::function<void()> heardProbe_;
    Configuration configuration_;
    std::atomic<uint64_t> heard_{0};
    mutable std::mutex mutex_; // protects the fields below
    Client* client_ = nullptr;
    PlivonKit::ServerStreamState state_;
    std::vector<float> stream_;   // interleaved stereo: what the server holds, from stream frame streamBase_ on (also
                                  // beyond writeIndex_: what a write at a place did not cover)
    int64_t streamBase_ = 0;      // == taken_: what the sink has not taken yet
    int64_t writeIndex_ = 0;      // where the next write lands unless placed: the end of the last write
    std::vector<float> sinkHeld_; // what the sink took and has not played, interleaved
    int64_t taken_ = 0;           // the read index: stream frames the sink has taken
    std::vector<float> played_;
    std::vector<float> room_;     // what beginWrite() hands out
    std::vector<float> kept_;     // the new audio kept aside for one write, made by start()
    bool corked_ = true;
    int corksAsked_ = 0;          // corks not answered yet
    int timingAsked_ = 0;         // timing requests not answered yet
    bool stopAsked_ = false;      // the timing asked once a cork was answered, not answered yet
    int rewrites_ = 0;
    uint64_t lost_ = 0;
    uint64_t dropped_ = 0;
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
