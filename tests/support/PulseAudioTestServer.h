#pragma once
// A PulseAudio server of a test's own, in user space: a private runtime folder and socket, no default script, and a
// pipe sink paced by the clock like a sound card that writes everything it plays (float32le stereo) into a FIFO,
// which this object reads from the start. While it lives, PULSE_SERVER names it, so libpulse clients of the process
// (and ALSA's pulse plugin) play into it. Used by the tests and benchmarks of the sound-server output.
// The server can be killed and started again (same address, same sink, the recording goes on), as a desktop's sound
// server that crashes and is restarted. A null sink beside it can be recorded too, through its monitor.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/Audio/RealtimePriority.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

class PulseAudioTestServer {
public:
    /// The server program, found on PATH; absent when PulseAudio is not installed.
    static std::optional<std::string> program();

    /// What the sink plays: float32 takes 512 frames at a time (a pipe's 4 KiB), 16 bits 1024, as a sound card's
    /// sink of that format does.
    enum class SinkFormat { float32, s16 };
    struct Options {
        uint32_t sampleRate = 44100;
        SinkFormat format = SinkFormat::float32;
        /// The server's threads at real-time priority, as a desktop runs them (where this process may grant it);
        /// false: at normal priority, as some servers run.
        bool realtime = true;
    };

    /// Starts the server and waits until it answers (or throws std::runtime_error with its log).
    explicit PulseAudioTestServer(uint32_t sampleRate = 44100);
    explicit PulseAudioTestServer(const Options& options);
    /// Ends the server (SIGTERM, then SIGKILL), stops reading and restores PULSE_SERVER.
    ~PulseAudioTestServer();
    PulseAudioTestServer(const PulseAudioTestServer&) = delete;
    PulseAudioTestServer& operator=(const PulseAudioTestServer&) = delete;

    /// "unix:<socket>"
    const std::string& address() const { return address_; }
    /// Frames the sink has played so far.
    size_t playedFrames() const;
    /// Everything the sink has played so far, interleaved stereo (16-bit samples as n / 32768).
    std::vector<float> played() const;
    /// Waits until the sink has played at least `frames` frames, or `seconds` pass; answers whether it had.
    bool waitForFrames(size_t frames, double seconds) const;
    /// Waits until the sink has played the self-naming frame `frame` (see indexedLeft), or `seconds` pass; answers
    /// whether it had. The sink plays silence while no client plays, so a count of frames says nothing of a client's.
    bool waitForIndexedFrame(int64_t frame, double seconds) const;
    /// When the sink's frame `frame` came out of it (read from the FIFO); absent when it has not yet.
    std::optional<std::chrono::steady_clock::time_point> arrivalOfFrame(size_t frame) const;

    /// A playback stream as the server sees it.
    struct SinkInput {
        uint32_t index = 0;
        std::string sinkName;
        bool corked = false;
        double volume = 1; ///< linear, of the first channel
    };
    /// The server's playback streams now.
    std::vector<SinkInput> sinkInputs() const;
    /// Suspends the test sink, or lets it play again, as a desktop does to an idle or busy sound card.
    void suspendSink(bool suspended) const;
    /// Adds a sink that plays into nothing, named `name`.
    void addNullSink(const std::string& name) const;
    /// Adds a sink that plays into nothing, named `name`, in the test sink's format, that rewinds nothing, and
    /// records what it plays through its monitor (with parec). A null sink that rewinds passes its monitor the
    /// frames it renders before it knows whether a rewind takes them back (at a cork or an uncork), so its monitor
    /// is no record of what it played to the frame; this one plays every frame it mixed, as the test sink does.
    /// Streams made from then on play to it (it is the default sink). Once per server.
    void addRecordedNullSink(const std::string& name);
    /// Everything the recorded null sink has played so far, interleaved stereo; empty without one.
    std::vector<float> playedOnTheNullSink() const;
    /// Moves every playback stream to the sink named `name`.
    void moveStreamsTo(const std::string& name) const;
    /// Removes the test sink while the server goes on answering, as a desktop does when its last sound card goes
    /// away; with no other sink, the server drops the streams that played to it.
    void removeSink() const;
    /// Adds the test sink again after removeSink(); the recording goes on where it was.
    void restoreSink() const;

    /// Stops the server where it is (SIGSTOP), as a server that hangs: it keeps its clients connected and answers
    /// nothing, and its sink plays nothing, until thaw().
    void freeze();
    /// Lets a frozen server go on (SIGCONT).
    void thaw();
    /// Ends the server at once (SIGKILL), as a crash would; the recording stays.
    void kill();
    /// Starts the server again after kill(), at the same address with the same sink, and waits until it answers
    /// (or throws std::runtime_error with its log). The recording goes on where it was.
    void restart();
    bool isRunning() const { return pid_ > 0; }

private:
    /// Above the player's render thread, as a desktop's sound server is.
    static constexpr int serverRealtimePriority = 15;
    static int maximumPipeBytes();
    void raiseServerThreads() const;
    void launch();
    /// The sink's module with its arguments, as the server loads it.
    std::string sinkModule() const;
    /// Runs pactl with `command` against this server and answers what it printed (throws std::runtime_error when it
    /// fails).
    std::string control(const std::vector<std::string>& command) const;
    void readSink();
    void endServer(int signal) noexcept;
    void stop() noexcept;
    std::string log() const;
    /// Starts the client program `arguments` names (found on PATH) with clientEnvironment(), its standard output a
    /// pipe; answers its process and the pipe's end to read, or -1 and -1 when it cannot be started.
    std::pair<pid_t, int> spawnClient(std::vector<std::string> arguments) const;
    /// Environment entries for a client program of this server (pactl, parec).
    std::vector<std::string> clientEnvironment() const;
    void readNullSink();

    /// The sink's frame in bytes.
    size_t frameBytes() const { return options_.format == SinkFormat::s16 ? 4 : 8; }
    /// The frame that starts at `bytes`.
    void frameAt(const uint8_t* bytes, float* samples) const;

    TempDir folder_;
    Options options_;
    std::string fifo_;
    std::string address_;
    pid_t pid_ = -1;
    bool frozen_ = false;
    std::optional<std::string> previousServer_;
    int fifoDescriptor_ = -1;
    std::atomic<bool> reading_{true};
    PlivonKit::RealtimePriority::Request readerPriority_; // asked by the reader as it starts
    std::thread reader_;
    mutable std::mutex mutex_; // protects bytes_ and arrivals_
    std::vector<uint8_t> bytes_;
    /// For each read from the FIFO: the frames read so far after it, and when.
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> arrivals_;
    // The recorded null sink: parec, and what it has written so far (under mutex_).
    pid_t recorder_ = -1;
    int recorderOutput_ = -1;
    std::thread recorderReader_;
    std::vector<uint8_t> nullSinkBytes_;
};

} // namespace PlivonTest
