#pragma once
// Output through the desktop's sound server over its native protocol (libpulse): PulseAudio itself, or PipeWire
// through pipewire-pulse. Interleaved float32 stereo at the graph's rate (the server converts to the sink's).
//
// Threads: libpulse's threaded main loop ("the device's thread") asks for data in its write callback, which only
// copies frames out of the engine's ring (AudioDevice::Client::readOutput) and notes the stream's latency in an
// atomic; everything else (connecting, starting, closing) runs on the owner's thread under the main loop's lock.
// The server is never spawned: a missing server is an error, and the default device falls back to PortAudio.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "PlivonKit/Platform/AudioDevice.h"

namespace PlivonKit {

class PulseAudioDevice final : public AudioDevice {
public:
    /// The stream's target buffer at the server, as libpulse asks for it.
    static constexpr std::chrono::milliseconds targetLatency{100};

    PulseAudioDevice();
    ~PulseAudioDevice() override;

    /// Whether a sound server answers on the default address (or $PULSE_SERVER) within `timeout`.
    static bool serverAnswers(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    std::string name() const override;
    /// Connects to the server. Throws AudioEngineError with the server's text when none answers.
    Configuration open(const AudioFormat& preferred) override;
    /// Creates the playback stream and starts it. Throws AudioEngineError.
    void start(Client& client) override;
    void close() noexcept override;
    uint32_t latencyFrames() const noexcept override { return latencyFrames_.load(std::memory_order_relaxed); }

    /// How often the server ran out of our audio and played silence, since the last start.
    uint64_t serverUnderflows() const { return underflows_.load(std::memory_order_relaxed); }

private:
    struct Connection; // main loop, context and stream

    std::unique_ptr<Connection> connection_;
    std::atomic<uint32_t> latencyFrames_{0};
    std::atomic<uint64_t> underflows_{0};
};

} // namespace PlivonKit
