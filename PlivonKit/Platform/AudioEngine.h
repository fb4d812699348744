#pragma once
// The audio graph: player node -> varispeed -> main mixer -> output device, fixed.
//
// Lifecycle: made with its device (stopped); connect() sets the format the node's buffers come in; start() opens
// the device and runs the graph (throws AudioEngineError); stop() closes the device. The node and the varispeed
// stay usable throughout; buffers scheduled while stopped play once the engine runs and the node plays.
//
// Threads:
// - the owner's thread (the main thread) calls connect/start/stop; controlMutex_ keeps a stray second caller safe;
// - the render thread ("audioRender", only for clock-paced devices) renders the graph ahead of the device into the
//   hand-over ring. It takes the node's mutex and hands completions to the notifier; it never runs them, never
//   calls the owner and never waits on anything but ring space;
// - the device's thread (PortAudio's real-time callback, the null device's timer) only copies frames out of the
//   ring: it never allocates, locks, logs or waits. Underruns are counted in an atomic and logged by the render
//   thread;
// - the notifier thread ("audioNotifier") runs the node's completions.
// A hand-paced (virtual) device renders on its driver's thread instead of a render thread.
//
// The main mixer maps the graph's channels to the device's: mono goes to both sides, stereo side to side, further
// channels are left out; a mono device gets the mean of left and right.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PlivonKit/Platform/AudioDevice.h"
#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/AudioRingBuffer.h"
#include "PlivonKit/Platform/CompletionNotifier.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/PlayerNode.h"
#include "PlivonKit/Platform/Varispeed.h"

namespace PlivonKit {

class AudioEngine final : private AudioDevice::Client, private Varispeed::Input {
public:
    /// A stopped engine playing through `device` (the environment's default device when none is given).
    explicit AudioEngine(std::shared_ptr<AudioDevice> device = AudioDevice::makeDefault());
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    /// The graph's source (shared, so a buffering engine can hold it).
    const std::shared_ptr<PlayerNode>& playerNode() const { return playerNode_; }
    /// The graph's rate stage.
    const std::shared_ptr<Varispeed>& varispeed() const { return varispeed_; }
    const std::shared_ptr<AudioDevice>& device() const { return device_; }

    /// Connects node -> varispeed -> main mixer in `format` (initially 44.1 kHz stereo). A change of format while
    /// running stops the engine; start() it again.
    void connect(const AudioFormat& format);
    AudioFormat format() const;

    /// Opens the device and runs the graph; does nothing when running. Throws AudioEngineError (with the
    /// backend's text) when the device cannot be opened or the connected format cannot be played.
    void start();
    /// Closes the device and halts the graph; the node keeps its schedule. Does nothing when stopped.
    void stop();
    bool isRunning() const;
    /// The device's format while running; absent otherwise.
    std::optional<AudioFormat> outputFormat() const;

    /// How often the device found the graph behind and played silence, since the last start.
    uint64_t underrunCount() const { return underruns_.load(std::memory_order_relaxed); }
    /// Waits until every completion of a buffer consumed so far has run (or been dropped by a stop). Not from a
    /// completion.
    void waitForCompletions();

private:
    // AudioDevice::Client
    void readOutput(float* interleaved, uint32_t frames) noexcept override;
    void renderGraph(uint32_t frames) override;
    // Varispeed::Input: the player node.
    void pull(float* interleaved, uint32_t frames) override;

    void stopLocked();
    /// One pass through the graph into the ring (at most maximumCycleFrames frames).
    void renderCycle(uint32_t frames);
    void renderLoop();
    void mix(const float* input, float* output, uint32_t frames) const;
    void reportUnderruns();

    static constexpr uint32_t maximumCycleFrames = 1024;

    const Logger logger_ = Logger::kit("AudioEngine");
    std::shared_ptr<AudioDevice> device_;
    std::shared_ptr<CompletionNotifier> notifier_;
    std::shared_ptr<PlayerNode> playerNode_;
    std::shared_ptr<Varispeed> varispeed_;

    mutable std::mutex controlMutex_; // protects format_, running_, outputFormat_ and the start/stop sequence
    AudioFormat format_;
    bool running_ = false;
    std::optional<AudioFormat> outputFormat_;

    // Render state: set up by start() before any renderer runs, then used only by the one renderer (the render
    // thread, or the hand-paced device's driver) until stop().
    uint32_t inputChannels_ = 2;
    uint32_t outputChannels_ = 2;
    double outputRate_ = 44100;
    std::unique_ptr<AudioRingBuffer> ring_;
    std::vector<float> graphScratch_; // varispeed output, graph channels
    std::vector<float> mixScratch_;   // mixer output, device channels
    uint64_t framesSinceUnderrunCheck_ = 0;
    uint64_t underrunsReported_ = 0;

    std::thread renderThread_;
    std::atomic<bool> renderRunning_{false};
    std::atomic<uint32_t> consumed_{0}; // bumped by each device read; the render thread waits on it for space
    std::atomic<uint64_t> underruns_{0};
};

} // namespace PlivonKit
