#pragma once
// Output through the desktop's sound server over its native protocol (libpulse): PulseAudio itself, or PipeWire
// through pipewire-pulse. Interleaved float32 stereo at the graph's rate (the server converts to the sink's).
//
// Threads: libpulse's threaded main loop ("the device's thread") asks for data in its write callback, which only
// copies frames out of the engine's ring (AudioDevice::Client::readAvailable) and notes the stream's latency in an
// atomic; everything else (connecting, starting, pausing, closing) runs on the engine's threads under the main loop's
// lock, and a resume writes what the engine has rendered before it uncorks, so that it reaches the server at once. The server keeps a buffer of its own, so a request the ring cannot fill is left partly open and written a
// few milliseconds later: the stream never carries silence that is not in the audio. Pausing corks the stream, and
// the volume is the stream's own at the server, so both are heard at once rather than after what the server holds.
// At the end of the audio the stream drains instead: the server plays out what it holds, and the stream is corked once
// it has.
// A server that goes away is reported to the engine once (deviceFailed), and so is a stream the server drops while
// it still answers (its last sink went away); a server is never spawned: a missing server is an error, and the
// default choice falls back to PortAudio.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "PlivonKit/Audio/AudioDevice.h"

namespace PlivonKit {

class PulseAudioDevice final : public AudioDevice {
public:
    /// The stream's target buffer at the server, as libpulse asks for it. A busy machine can keep the server from
    /// the stream for more than the 100 ms a stream of 100 ms leaves it; pause, stop, seeks, the volume and a new rate
    /// act at the server at once (a new rate drops what the stream holds), so a deeper buffer costs nothing heard.
    static constexpr std::chrono::milliseconds targetLatency{150};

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
    /// Corks the stream: the server stops playing it at once and keeps what it holds. Before start(), the stream
    /// starts corked.
    void pause() noexcept override;
    void resume() noexcept override;
    /// Corks the stream and waits (a few round trips to the server) until its timing after the cork has settled:
    /// the latency is then what the stream holds that the sink has not taken.
    bool pauseExactly() noexcept override;
    void flush() noexcept override;
    /// Writes nothing more; the server plays out what it holds (pa_stream_drain), then the stream is corked.
    bool drain() noexcept override;
    /// The stream's volume at the server, applied where it mixes: heard at once.
    bool setVolume(float volume) noexcept override;
    Failure failure() const override;

    /// How often the server ran out of our audio and played silence, since the last start.
    uint64_t serverUnderflows() const { return underflows_.load(std::memory_order_relaxed); }

private:
    struct Connection; // main loop, context and stream

    std::unique_ptr<Connection> connection_;
    std::atomic<uint32_t> latencyFrames_{0};
    std::atomic<uint64_t> underflows_{0};
    std::atomic<int> failure_{0}; // the libpulse error once the server went away; 0 before
    std::atomic<bool> outputGone_{false}; // with failure_: the server still answers, but dropped the stream
    float volume_ = 1.0f;         // owner's thread
};

} // namespace PlivonKit
