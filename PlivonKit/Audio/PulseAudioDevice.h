#pragma once
// Output through the desktop's sound server over its native protocol (libpulse): PulseAudio itself, or PipeWire
// through pipewire-pulse. Interleaved float32 stereo at the graph's rate (the server converts to the sink's).
//
// Threads. libpulse's threaded main loop ("the device's thread") is the only thread that waits on the server, and it
// waits on the loop's own events, woken by the server's replies, never by sleeping. Its callbacks copy frames out of
// the engine's ring (AudioDevice::Client::readAvailable), note what the server says of its timing, and keep a record
// of which output frames each write carried. The engine's threads hand it commands (start, pause, resume, flush,
// drain, volume, rewrite) under the loop's lock and go on at once: nothing they call waits for an answer, so a server
// that hangs never holds up the window. Only open() waits, for the socket to connect (a local matter, which tells a
// missing server at once).
//
// Pausing corks the stream and the volume is the stream's own at the server, so both are heard at once rather than
// after what the server holds. A resume writes what the engine has rendered before it uncorks, so that it reaches
// the server at once. The server keeps a buffer of its own, so a request the ring cannot fill is left partly open and
// written a few milliseconds later: the stream never carries silence that is not in the audio. At the end of the
// audio the stream drains instead: the server plays out what it holds, and the stream is corked once it has.
//
// What has been heard. Each timing reply of the server gives its read index (what the sink has taken) and the sink's
// latency; the record maps that place in the stream to the output frame written there, so the engine learns which
// frame is being heard from what the server says, not from an estimate that settles over seconds.
//
// A new rate without a break. rewrite() asks the server where it reads; a little beyond that (a block of the sink's,
// for what it takes meanwhile) the engine renders again at the new rate, and the new frames are written over what the
// server holds from there (an absolute seek in the stream). The stream plays on throughout: no silence, nothing left
// out, nothing repeated.
//
// A server that goes away is reported to the engine once (deviceFailed), and so is a stream the server drops while it
// still answers (its last sink went away), and a server that leaves a request unanswered for `answerTimeout`; a
// server is never spawned: a missing server is an error, and the default choice falls back to PortAudio.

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
    /// act at the server at once, so a deeper buffer costs nothing heard.
    static constexpr std::chrono::milliseconds targetLatency{150};
    /// How long the server may leave a request unanswered before it counts as gone: longer than any stall a
    /// working server has (a sink being switched, a Bluetooth device waking), short enough to say so soon.
    static constexpr std::chrono::milliseconds answerTimeout{3000};

    PulseAudioDevice();
    ~PulseAudioDevice() override;

    /// Whether a sound server answers on the default address (or $PULSE_SERVER) within `timeout`: connects and
    /// waits for the server's greeting.
    static bool serverAnswers(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    /// Whether a sound server listens on the default address (or $PULSE_SERVER): its socket takes a connection.
    /// Answers at once for a local server, whether or not the server is busy.
    static bool serverListens();

    std::string name() const override;
    Kind kind() const override { return Kind::soundServer; }
    /// Connects to the server; waits only for the socket. Throws AudioEngineError when no server listens.
    Configuration open(const AudioFormat& preferred) override;
    /// Creates the playback stream; it plays once the server has made it (corked until resume()). Never waits.
    void start(Client& client) override;
    void close() noexcept override;
    std::optional<uint64_t> heardFrames() const noexcept override;
    /// Corks the stream: the server stops playing it at once and keeps what it holds. Before start(), the stream
    /// starts corked.
    void pause() noexcept override;
    void resume() noexcept override;
    void flush() noexcept override;
    /// Writes nothing more; the server plays out what it holds (pa_stream_drain), then the stream is corked.
    bool drain() noexcept override;
    /// The stream's volume at the server, applied where it mixes: heard at once.
    bool setVolume(float volume) noexcept override;
    bool canRewrite() const override { return true; }
    void rewrite() noexcept override;
    Failure failure() const override;

    /// How often the server ran out of our audio and played silence, since the last start.
    uint64_t serverUnderflows() const { return underflows_.load(std::memory_order_relaxed); }

private:
    struct Connection; // main loop, context, stream and what the loop's thread keeps

    std::unique_ptr<Connection> connection_;
    std::atomic<uint64_t> heardFrames_{0};
    std::atomic<uint64_t> underflows_{0};
    std::atomic<int> failure_{0};            // the libpulse error once the server went away; 0 before
    std::atomic<bool> outputGone_{false};    // with failure_: the server still answers, but dropped the stream
    std::atomic<bool> stoppedAnswering_{false}; // with failure_: a request went unanswered for answerTimeout
    float volume_ = 1.0f;                    // owner's thread
};

} // namespace PlivonKit
