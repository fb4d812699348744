/*
 * Plays the engine's audio through a PulseAudio-protocol server by driving libpulse's threaded
 * main loop. open() connects a Connection, picks a rate and keeps the Connection only once it is
 * ready; start() resets the counters and creates the stream. From then on, the loop thread calls
 * write() to pull frames from the Client and underflow() to count underruns, and both post into
 * the device's atomics. Every other step runs on the owner's thread, holding the loop's lock.
 * close() and the destructor drop the Connection, whose destructor shuts the stream, context and
 * loop in that order.
 */
#include "PlivonKit/Platform/PulseAudioDevice.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "PlivonKit/Platform/AudioEngineError.h"
#include "PlivonKit/Platform/RealtimePriority.h"

namespace PlivonKit {

namespace {

// A typical request of the server, in frames; sizes the engine's ring (four of them at least).
constexpr uint32_t framesPerRequest = 1024;
// Bounds both the wait for the context to connect in open() and the wait for the stream to start
// playing.
constexpr auto connectTimeout = std::chrono::seconds(5);
// One interleaved stereo float32 frame, 8 bytes; every size in the write callback is counted in
// these.
constexpr size_t frameBytes = 2 * sizeof(float);

std::string pulseText(int error) { return std::string("PulseAudio: ") + pa_strerror(error); }

/// Lets the main loop run until `done` holds or `timeout` passes; called and returning with the loop's lock held.
template <typename Done>
bool waitUnderLock(pa_threaded_mainloop* loop, Done done, std::chrono::milliseconds timeout)
{
    // The loop's thread needs the lock to dispatch the state changes being awaited, so the lock is
    // dropped between polls every 2 ms; holding it throughout would leave the state never
    // changing.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

/// A rate the server takes: whole, positive and within its limit; else absent.
std::optional<uint32_t> serverRate(double rate)
{
    // 44100.0 passes as 44100; 44100.5, 0, NaN or anything above PA_RATE_MAX give nothing, and
    // open() then falls back to 48000.
    if (!std::isfinite(rate) || rate < 1 || rate > PA_RATE_MAX || rate != std::floor(rate)) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(rate);
}

} // namespace

struct PulseAudioDevice::Connection {
    explicit Connection(PulseAudioDevice* owner) : device(owner) {}
    ~Connection() { shutDown(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Starts the main loop and connects to the server. Throws AudioEngineError.
    void connect(std::chrono::milliseconds timeout)
    {
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr) {
            throw AudioEngineError::startFailed("PulseAudio: the main loop could not be made");
        }
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Plivon");
        if (context == nullptr) {
            throw AudioEngineError::startFailed("PulseAudio: the connection could not be made");
        }
        // No autospawn: when no server runs, the connection fails instead of starting one.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            throw AudioEngineError::startFailed(pulseText(pa_context_errno(context)));
        }
        if (pa_threaded_mainloop_start(loop) < 0) {
            throw AudioEngineError::startFailed("PulseAudio: the main loop could not be started");
        }
        running = true;
        pa_threaded_mainloop_lock(loop);
        bool settled = waitUnderLock(
            loop,
            [&] {
                auto state = pa_context_get_state(context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            timeout);
        // State and errno are read before unlocking, while the loop cannot change them; a settled
        // but failed context reports the server's error, and one that never settled reports the
        // timeout.
        bool ready = pa_context_get_state(context) == PA_CONTEXT_READY;
        int error = pa_context_errno(context);
        if (ready) {
            // Only a ready context has a server name; name() shows an empty suffix otherwise.
            const char* server = pa_context_get_server(context);
            serverName = server != nullptr ? server : "";
        }
        pa_threaded_mainloop_unlock(loop);
        if (!ready) {
            throw AudioEngineError::startFailed(settled ? pulseText(error)
                                                        : std::string("PulseAudio: the server did not answer in time"));
        }
    }

    /// Creates the stream and waits until it plays. Throws AudioEngineError.
    void startStream(Client& output, uint32_t rate)
    {
        // The lock is held from creating the stream to seeing it play, so callbacks see client and
        // spec fully set.
        pa_threaded_mainloop_lock(loop);
        try {
            spec = pa_sample_spec{PA_SAMPLE_FLOAT32LE, rate, 2};
            pa_channel_map map;
            pa_channel_map_init_stereo(&map);
            stream = pa_stream_new(context, "Plivon", &spec, &map);
            if (stream == nullptr) {
                throw AudioEngineError::startFailed(pulseText(pa_context_errno(context)));
            }
            // Set before the stream connects, because write() may run as soon as it does.
            client = &output;
            pa_stream_set_write_callback(stream, &Connection::write, this);
            pa_stream_set_underflow_callback(stream, &Connection::underflow, this);
            pa_buffer_attr attributes{};
            // -1 leaves a field to the server; only tlength is chosen, e.g. 100 ms at 48000 Hz is
            // 4800 frames of 8 bytes, 38400 bytes.
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(
                static_cast<pa_usec_t>(std::chrono::microseconds(targetLatency).count()), &spec));
            attributes.prebuf = static_cast<uint32_t>(-1);
            attributes.minreq = static_cast<uint32_t>(-1);
            attributes.fragsize = static_cast<uint32_t>(-1);
            auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                        PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
                throw AudioEngineError::startFailed(pulseText(pa_context_errno(context)));
            }
            bool settled = waitUnderLock(
                loop,
                [&] {
                    auto state = pa_stream_get_state(stream);
                    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                },
                connectTimeout);
            if (pa_stream_get_state(stream) != PA_STREAM_READY) {
                throw AudioEngineError::startFailed(settled ? pulseText(pa_context_errno(context))
                                                            : std::string("PulseAudio: the stream did not start in time"));
            }
        } catch (...) {
            // A failed start leaves no half-made stream; it is torn down under the lock before the
            // lock is given back and the error passed on.
            closeStream();
            pa_threaded_mainloop_unlock(loop);
            throw;
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Under the lock: no callback of the stream runs after it.
    void closeStream() noexcept
    {
        // Callbacks are cleared before disconnecting, and the caller holds the lock, so the loop
        // thread cannot be inside write() or underflow() when stream and client go.
        if (stream != nullptr) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        client = nullptr;
    }

    void shutDown() noexcept
    {
        // running is true only after the loop thread started; before that, there is nothing to
        // lock against or stop.
        if (loop != nullptr && running) {
            pa_threaded_mainloop_lock(loop);
        }
        closeStream();
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop != nullptr) {
            if (running) {
                // The lock is released before the loop is stopped, since stopping waits for the
                // loop's thread.
                pa_threaded_mainloop_unlock(loop);
                pa_threaded_mainloop_stop(loop);
                running = false;
            }
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }

    // The main loop's thread: copy out of the engine's ring, note the latency, nothing else.
    static void write(pa_stream* stream, size_t bytes, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!self->priorityAsked) {
            // libpulse's thread feeds the server like a sound card's interrupt; given the right, it should not wait
            // behind busy threads. Asked once, from the thread itself (there is no other handle on it).
            self->priorityAsked = true;
            requestRealtimePriorityForThisThread();
        }
        // The server may hand out less than asked, so writing repeats: for 8192 bytes and a
        // 4096-byte buffer, 512 frames go out, then the remaining 4096 bytes take another pass.
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size < frameBytes) {
                break;
            }
            auto frames = static_cast<uint32_t>(std::min(size, bytes) / frameBytes);
            if (self->client != nullptr) {
                self->client->readOutput(static_cast<float*>(data), frames);
            } else {
                // With no client, for instance before the pointer is set or after closing, silence
                // is written so the request is still met.
                std::fill_n(static_cast<float*>(data), static_cast<size_t>(frames) * 2, 0.0f);
            }
            if (pa_stream_write(stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                break;
            }
            bytes -= frames * frameBytes;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            // Microseconds to frames at the stream's rate: 50000 µs at 48000 Hz gives 2400; a
            // negative latency counts as 0, and the 1e9 cap keeps the cast within uint32_t.
            double frames = negative ? 0.0 : static_cast<double>(latency) * self->spec.rate / 1e6;
            self->device->latencyFrames_.store(static_cast<uint32_t>(std::min(frames, 1e9)), std::memory_order_relaxed);
        }
    }

    static void underflow(pa_stream*, void* userdata) noexcept
    {
        // Counted from zero since the last start(), which resets the counter.
        static_cast<Connection*>(userdata)->device->underflows_.fetch_add(1, std::memory_order_relaxed);
    }

    PulseAudioDevice* device;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Whether the loop thread was started; shutDown() locks and stops only then.
    bool running = false;
    pa_sample_spec spec{};
    std::string serverName;
    Client* client = nullptr; // set under the lock before the stream connects
    uint32_t rate = 44100;
    // Read and written only on the loop's thread, inside write().
    bool priorityAsked = false;
};

PulseAudioDevice::PulseAudioDevice() = default;

PulseAudioDevice::~PulseAudioDevice() { close(); }

bool PulseAudioDevice::serverAnswers(std::chrono::milliseconds timeout)
{
    try {
        // No device: connect() never touches it, and the stream callbacks that do are never set;
        // leaving the scope disconnects.
        Connection connection(nullptr);
        connection.connect(timeout);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string PulseAudioDevice::name() const
{
    return connection_ ? "PulseAudio: " + connection_->serverName : std::string("PulseAudio");
}

AudioDevice::Configuration PulseAudioDevice::open(const AudioFormat& preferred)
{
    // A second open() drops the previous connection first; connection_ is set only after connect()
    // succeeds, so a failed open leaves the device closed.
    close();
    auto connection = std::make_unique<Connection>(this);
    connection->connect(connectTimeout);
    // The server converts any whole rate to its sink's; a rate it cannot take is converted by the graph instead.
    connection->rate = serverRate(preferred.sampleRate).value_or(48000);
    // Stereo always; the ring is sized from framesPerRequest, 1024 frames.
    Configuration configuration{AudioFormat{static_cast<double>(connection->rate), 2}, framesPerRequest};
    connection_ = std::move(connection);
    return configuration;
}

void PulseAudioDevice::start(Client& client)
{
    if (!connection_) {
        throw AudioEngineError::startFailed("PulseAudio: the output was not opened");
    }
    // Reset before the stream exists, so no callback of the new stream can be lost to the reset.
    underflows_.store(0, std::memory_order_relaxed);
    latencyFrames_.store(0, std::memory_order_relaxed);
    connection_->startStream(client, connection_->rate);
}

// Resetting runs the Connection's destructor, which shuts stream, context and loop under the
// loop's lock.
void PulseAudioDevice::close() noexcept { connection_.reset(); }

} // namespace PlivonKit
