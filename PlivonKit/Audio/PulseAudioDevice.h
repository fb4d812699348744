#pragma once
// Output through the desktop's sound server over its native protocol (libpulse): PulseAudio itself, or PipeWire
// through pipewire-pulse. Interleaved float32 stereo at the graph's rate (the server converts to the sink's).
//
// Threads. libpulse's threaded main loop ("the device's thread") is the only thread that waits on the server, and it
// waits on the loop's own events, woken by the server's replies and its timers, never by sleeping. Every callback of
// libpulse runs on it under the loop's lock: copying frames out of the engine's ring (Client::readAvailable), taking
// the server's timing replies, and a tick that asks for the timing while the stream plays. The owner's thread and the
// engine's (its notifier, and the thread that starts the node playing) hand it commands - start, pause, resume,
// flush, drain, volume, rewrite - which take the loop's lock for a moment, send their request and go on at once:
// nothing they call waits for an answer, so a server that hangs never holds up the window. Only open() waits, for the
// socket to connect (a local matter, which tells a missing server at once). A resume writes what the engine has
// rendered on the calling thread, under the lock (so the engine's ring has one reader at a time, whichever thread
// it is on). So the device's thread does take a lock the other threads take, briefly, and allocates what libpulse
// allocates for each request (and, at the debug log level, its log lines); the engine's render thread never waits on
// it.
//
// The stream's state and every rule about it - what has been heard, where a rewrite goes, when writes wait - is one
// ServerStreamState, kept under the loop's lock with the time taken from the device's TickClock; this class is the
// adapter between it and libpulse.
//
// Pausing corks the stream and the volume is the stream's own at the server, so both are heard at once rather than
// after what the server holds. Where the stream stopped is known once the server has answered the cork: the timing
// asked then gives it, and the device tells the engine (Client::pauseSettled). A resume writes what the engine has rendered before it uncorks, so that it reaches
// the server at once. The server keeps a buffer of its own, so a request the ring cannot fill is left partly open and
// written a few milliseconds later: the stream never carries silence that is not in the audio. At the end of the
// audio the stream drains instead: the server plays out what it holds, and the stream is corked once it has.
//
// A new rate without a break: rewrite() has the engine render again at the new rate from a frame a little beyond the
// one the sink reads, and the new frames are written over what the server holds from there (an absolute seek in the
// stream); see ServerStreamState for the steps. The stream plays on throughout.
//
// A server that goes away is reported to the engine once (deviceFailed), and so is a stream the server drops while it
// still answers (its last sink went away), and a server that leaves a request unanswered for
// ServerStreamState::answerTimeout. The report comes from whichever thread finds the failure, under the loop's lock:
// mostly the device's thread, but also the thread of a resume() whose write the server refuses, or of a start() that
// cannot make the stream. A failure found before start() (from the moment open() connects) is kept, and start()
// throws it. A server is never spawned: a missing server is an error, and the default choice falls back to
// PortAudio.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

class PulseAudioDevice final : public AudioDevice {
public:
    /// The stream's target buffer at the server, as libpulse asks for it. A busy machine can keep the server from
    /// the stream for longer than a short buffer lasts; pause, stop, seeks, the volume and a new rate act at the
    /// server at once, so a deeper buffer costs nothing heard.
    static constexpr std::chrono::milliseconds targetLatency{150};

    /// A device keeping its rules about time by `clock`.
    explicit PulseAudioDevice(std::shared_ptr<const TickClock> clock = TickClock::steady());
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
    /// Where the stream stopped comes with the server's answer to the cork: the timing asked once it is answered.
    bool settlesPausesLater() const override { return true; }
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
    /// For each of the latest rewrites (up to 256) since open(), how long after the server said where it read its new
    /// audio was written to its place (diagnostics and benchmarks). Owner's thread.
    std::vector<TickClock::Duration> rewriteDelays() const;
    /// How often since open() a rewrite's new audio came too late for its place, and the server was asked again
    /// (diagnostics and benchmarks). Owner's thread.
    uint64_t lateRewrites() const;

private:
    struct Connection; // main loop, context, stream, and the stream's state

    const std::shared_ptr<const TickClock> clock_;
    // Made by open() and dropped by close() on the owner's thread; the commands read it on whichever thread calls
    // them, never during open() or close() (the engine keeps them apart: a closed output asks nothing of its device).
    std::unique_ptr<Connection> connection_;
    // Reset on the owner's thread by open() before the loop runs (underflows_ by start(), before the stream is made).
    // From then on written under the loop's lock, on the device's thread or on the calling thread of resume() (which
    // writes, so publishes heardFrames_) and of any command or start() that finds the server gone (the failure).
    // Read anywhere.
    std::atomic<uint64_t> heardFrames_{0};
    std::atomic<uint64_t> underflows_{0};
    std::atomic<int> failure_{0};               // the libpulse error once the server went away; 0 before
    std::atomic<bool> outputGone_{false};       // with failure_: the server still answers, but dropped the stream
    std::atomic<bool> stoppedAnswering_{false}; // with failure_: a request went unanswered for answerTimeout
    float volume_ = 1.0f;                       // owner's thread (setVolume(), open())
};

} // namespace PlivonKit
