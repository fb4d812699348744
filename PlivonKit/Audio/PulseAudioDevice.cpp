#include "PlivonKit/Audio/PulseAudioDevice.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/RealtimePriority.h"

namespace PlivonKit {

namespace {

// A typical request of the server, in frames; sizes the engine's ring (four of them at least).
constexpr uint32_t framesPerRequest = 1024;
constexpr auto connectTimeout = std::chrono::seconds(5);
constexpr size_t frameBytes = 2 * sizeof(float);

std::string pulseText(int error) { return std::string("PulseAudio: ") + pa_strerror(error); }

/// Lets the main loop run until `done` holds or `timeout` passes; called and returning with the loop's lock held.
template <typename Done>
bool waitUnderLock(pa_threaded_mainloop* loop, Done done, std::chrono::milliseconds timeout)
{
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
        bool ready = pa_context_get_state(context) == PA_CONTEXT_READY;
        int error = pa_context_errno(context);
        if (ready) {
            const char* server = pa_context_get_server(context);
            serverName = server != nullptr ? server : "";
            // From now on a connection that breaks is a server gone away.
            pa_context_set_state_callback(context, &Connection::contextStateChanged, this);
        }
        pa_threaded_mainloop_unlock(loop);
        if (!ready) {
            throw AudioEngineError::startFailed(settled ? pulseText(error)
                                                        : std::string("PulseAudio: the server did not answer in time"));
        }
    }

    /// Creates the stream (corked while paused) and waits until the server has it. Throws AudioEngineError.
    void startStream(Client& output, uint32_t rate)
    {
        pa_threaded_mainloop_lock(loop);
        try {
            spec = pa_sample_spec{PA_SAMPLE_FLOAT32LE, rate, 2};
            pa_channel_map map;
            pa_channel_map_init_stereo(&map);
            stream = pa_stream_new(context, "Plivon", &spec, &map);
            if (stream == nullptr) {
                throw AudioEngineError::startFailed(pulseText(pa_context_errno(context)));
            }
            client = &output;
            pa_stream_set_write_callback(stream, &Connection::write, this);
            pa_stream_set_underflow_callback(stream, &Connection::underflow, this);
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(
                static_cast<pa_usec_t>(std::chrono::microseconds(targetLatency).count()), &spec));
            // The server starts a stream (and starts it again after a flush, a seek) once it holds this much. Left at
            // its default, the whole target latency, it waited for a second write after the engine's ring (four
            // requests) had been written, some milliseconds later; half the ring is in the first write.
            attributes.prebuf = 2 * framesPerRequest * frameBytes;
            attributes.minreq = static_cast<uint32_t>(-1);
            attributes.fragsize = static_cast<uint32_t>(-1);
            auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                        PA_STREAM_AUTO_TIMING_UPDATE |
                                                        (paused ? PA_STREAM_START_CORKED : 0));
            pa_cvolume gain = streamVolume();
            if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, &gain, nullptr) < 0) {
                throw streamRefused();
            }
            bool settled = waitUnderLock(
                loop,
                [&] {
                    auto state = pa_stream_get_state(stream);
                    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                },
                connectTimeout);
            if (pa_stream_get_state(stream) != PA_STREAM_READY) {
                throw settled ? streamRefused()
                              : AudioEngineError::startFailed("PulseAudio: the stream did not start in time");
            }
            pa_stream_set_state_callback(stream, &Connection::streamStateChanged, this);
        } catch (...) {
            closeStream();
            pa_threaded_mainloop_unlock(loop);
            throw;
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Under the lock: why the server refused the stream. One that answers with no sink to play to (its last one
    /// went away) finds no such entity.
    AudioEngineError streamRefused() const
    {
        int error = pa_context_errno(context);
        if (error == PA_ERR_NOENTITY && pa_context_get_state(context) == PA_CONTEXT_READY) {
            return AudioEngineError::noOutput(pulseText(error));
        }
        return AudioEngineError::startFailed(pulseText(error));
    }

    /// Under the lock: no callback of the stream runs after it.
    void closeStream() noexcept
    {
        cancelDrain();
        if (retry != nullptr) {
            pa_threaded_mainloop_get_api(loop)->time_free(retry);
            retry = nullptr;
        }
        if (stream != nullptr) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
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
        if (loop != nullptr && running) {
            pa_threaded_mainloop_lock(loop);
        }
        closeStream();
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop != nullptr) {
            if (running) {
                pa_threaded_mainloop_unlock(loop);
                pa_threaded_mainloop_stop(loop);
                running = false;
            }
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }

    /// Owner's thread. Corks the stream: the server stops playing it at once and keeps what it holds.
    void pause()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        paused = true;
        if (stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY) {
            if (pa_operation* operation = pa_stream_cork(stream, 1, &Connection::corked, this)) {
                pa_operation_unref(operation);
            }
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Owner's thread. Corks, and waits until the server's timing after the cork is known and settled: the
    /// latency is then exactly what the stream holds unplayed. Answers false when the server did not tell in time.
    bool pauseExactly()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        paused = true;
        bool exact = false;
        if (stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY &&
            awaitOperation(pa_stream_cork(stream, 1, nullptr, nullptr))) {
            // What the sink took from the stream before the cork, less what it took back (a sink that can rewinds
            // its own buffer on a cork, in its thread, a moment later): the read index once two readings agree.
            // Not pa_stream_get_latency(): its smoothed estimate of the time played ran up to 10 ms either side
            // of the read index for seconds after a start or a seek.
            std::optional<int64_t> unplayed;
            for (int reading = 0; reading < maximumTimingReadings && !exact; ++reading) {
                auto now = awaitOperation(pa_stream_update_timing_info(stream, nullptr, nullptr))
                               ? unplayedBytes()
                               : std::nullopt;
                if (!now) {
                    break;
                }
                exact = unplayed == now;
                unplayed = now;
            }
            if (exact) {
                storeLatency(static_cast<double>(*unplayed / static_cast<int64_t>(frameBytes)));
            }
        }
        pa_threaded_mainloop_unlock(loop);
        return exact;
    }

    /// Under the lock, with the stream's timing up to date: the bytes written to it that the sink has not taken.
    std::optional<int64_t> unplayedBytes() const
    {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (timing == nullptr || timing->write_index_corrupt || timing->read_index_corrupt) {
            return std::nullopt;
        }
        return std::max<int64_t>(0, timing->write_index - timing->read_index);
    }

    /// Under the lock: waits for `operation` to finish (a few milliseconds); answers whether it did.
    bool awaitOperation(pa_operation* operation)
    {
        if (operation == nullptr) {
            return false;
        }
        bool done = waitUnderLock(
            loop, [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, connectTimeout);
        done = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        if (!done) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
        return done;
    }

    /// Owner's thread. Writes what the engine has rendered, then uncorks: the audio reaches the server with the
    /// uncork, not a turn of the main loop's thread later (which then answers the requests the server makes).
    void resume()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        paused = false;
        if (stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY) {
            size_t writable = pa_stream_writable_size(stream);
            writable = writable == static_cast<size_t>(-1) ? 0 : writable;
            if (flushed) {
                // The server holds nothing since the flush, but asks for its target only once the flush has reached
                // it: writing no more than it has asked for so far left the new audio behind that request.
                if (const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(stream)) {
                    writable = std::max<size_t>(writable, attributes->tlength);
                }
            }
            fill(writable);
            if (pa_operation* operation = pa_stream_cork(stream, 0, nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
            armRetry(0);
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Owner's thread. Writes nothing more; the server plays out what it holds, and the stream is corked once it
    /// has (drained). Answers false when the stream is corked already or cannot drain.
    bool drain()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        if (!paused && stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY) {
            drainOperation = pa_stream_drain(stream, &Connection::drained, this);
            draining = drainOperation != nullptr;
        }
        bool started = draining;
        pa_threaded_mainloop_unlock(loop);
        return started;
    }

    /// Under the lock: a drain under way ends here; its completion never runs.
    void cancelDrain() noexcept
    {
        if (drainOperation != nullptr) {
            pa_operation_cancel(drainOperation);
            pa_operation_unref(drainOperation);
            drainOperation = nullptr;
        }
        draining = false;
    }

    /// Owner's thread, while paused: the server drops what it holds of the stream.
    void flush()
    {
        pa_threaded_mainloop_lock(loop);
        if (stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY) {
            if (pa_operation* operation = pa_stream_flush(stream, nullptr, nullptr)) {
                pa_operation_unref(operation);
                flushed = true;
            }
        }
        pa_threaded_mainloop_unlock(loop);
    }

    void setVolume(float value)
    {
        pa_threaded_mainloop_lock(loop);
        volume = value;
        if (stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY) {
            pa_cvolume gain = streamVolume();
            if (pa_operation* operation = pa_context_set_sink_input_volume(context, pa_stream_get_index(stream), &gain,
                                                                           nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
        }
        pa_threaded_mainloop_unlock(loop);
    }

    pa_cvolume streamVolume() const
    {
        pa_cvolume gain;
        pa_cvolume_set(&gain, 2, pa_sw_volume_from_linear(static_cast<double>(volume)));
        return gain;
    }

    // The main loop's thread, from here on (and resume(), under the loop's lock): copy out of the engine's ring, note
    // the latency, nothing else.

    /// Writes up to `bytes` of what the engine has rendered. What it has not rendered yet stays requested: the
    /// server plays on from its own buffer, and a retry shortly after writes the rest.
    void fill(size_t bytes) noexcept
    {
        if (client == nullptr || stream == nullptr) {
            return;
        }
        // The frames written here are not heard before everything the server holds: they count as latency before
        // the engine sees them leave its ring, so it never thinks them heard too early.
        double base = static_cast<double>(device->latencyFrames_.load(std::memory_order_relaxed));
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            base = negative ? 0.0 : static_cast<double>(latency) * spec.rate / 1e6;
        }
        uint64_t written = 0;
        bool shortOfFrames = false;
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size < frameBytes) {
                break;
            }
            auto frames = static_cast<uint32_t>(std::min(size, bytes) / frameBytes);
            storeLatency(base + static_cast<double>(written + frames));
            uint32_t got = client->readAvailable(static_cast<float*>(data), frames);
            if (got == 0) {
                pa_stream_cancel_write(stream);
                shortOfFrames = true;
                break;
            }
            if (pa_stream_write(stream, data, got * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                break;
            }
            written += got;
            bytes -= got * frameBytes;
            if (got < frames) {
                shortOfFrames = true;
                break;
            }
        }
        storeLatency(base + static_cast<double>(written));
        if (written > 0) {
            flushed = false; // the server holds audio again: what it asks for is what it lacks
        }
        if (shortOfFrames && bytes >= frameBytes) {
            armRetry();
        }
    }

    void storeLatency(double frames) noexcept
    {
        device->latencyFrames_.store(static_cast<uint32_t>(std::clamp(frames, 0.0, 1e9)), std::memory_order_relaxed);
    }

    void armRetry(pa_usec_t delay = retryDelayUsec) noexcept
    {
        pa_usec_t when = pa_rtclock_now() + delay;
        if (retry == nullptr) {
            retry = pa_context_rttime_new(context, when, &Connection::retryDue, this);
        } else {
            pa_context_rttime_restart(context, retry, when);
        }
    }

    static void retryDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->paused || self->draining || self->stream == nullptr ||
            pa_stream_get_state(self->stream) != PA_STREAM_READY) {
            return;
        }
        size_t writable = pa_stream_writable_size(self->stream);
        if (writable != static_cast<size_t>(-1)) {
            self->fill(writable);
        }
    }

    static void write(pa_stream*, size_t bytes, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!self->priorityAsked) {
            // libpulse's thread feeds the server like a sound card's interrupt; given the right, it should not wait
            // behind busy threads. Asked once, from the thread itself (there is no other handle on it).
            self->priorityAsked = true;
            requestRealtimePriorityForThisThread();
        }
        if (!self->paused && !self->draining) {
            self->fill(bytes); // a corked stream keeps its buffer: nothing goes in until it plays again
        }
    }

    static void underflow(pa_stream*, void* userdata) noexcept
    {
        static_cast<Connection*>(userdata)->device->underflows_.fetch_add(1, std::memory_order_relaxed);
    }

    /// The cork took effect: what the server has played by now is final until it plays again.
    static void corked(pa_stream* stream, int success, void* userdata) noexcept
    {
        if (success) {
            if (pa_operation* operation = pa_stream_update_timing_info(stream, &Connection::timingUpdated, userdata)) {
                pa_operation_unref(operation);
            }
        }
    }

    /// The server has played out what the stream held: it idles corked from here, as paused.
    static void drained(pa_stream* stream, int /*success*/, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->drainOperation != nullptr) {
            pa_operation_unref(self->drainOperation);
            self->drainOperation = nullptr;
        }
        if (!self->draining) {
            return;
        }
        self->draining = false;
        self->paused = true;
        if (pa_operation* operation = pa_stream_cork(stream, 1, &Connection::corked, self)) {
            pa_operation_unref(operation);
        }
    }

    static void timingUpdated(pa_stream* stream, int success, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        pa_usec_t latency = 0;
        int negative = 0;
        if (success && self->client != nullptr && pa_stream_get_latency(stream, &latency, &negative) == 0) {
            self->storeLatency(negative ? 0.0 : static_cast<double>(latency) * self->spec.rate / 1e6);
            self->client->latencyChanged();
        }
    }

    static void contextStateChanged(pa_context* context, void* userdata) noexcept
    {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            static_cast<Connection*>(userdata)->lost(pa_context_errno(context));
        }
    }

    static void streamStateChanged(pa_stream* stream, void* userdata) noexcept
    {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            auto* self = static_cast<Connection*>(userdata);
            // A server that went away fails the connection first; one that still answers dropped the stream itself,
            // which it does when the output it played to went away and no other is left to move it to.
            bool answers = PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context));
            self->lost(pa_context_errno(self->context), answers);
        }
    }

    /// The server went away, or dropped the stream (`outputGone`): reported once, and nothing is written any more.
    void lost(int error, bool outputGone = false) noexcept
    {
        if (device == nullptr || device->failure_.load(std::memory_order_relaxed) != 0) {
            return;
        }
        device->outputGone_.store(outputGone, std::memory_order_relaxed);
        device->failure_.store(error != 0 ? error : PA_ERR_CONNECTIONTERMINATED, std::memory_order_release);
        paused = true;
        if (client != nullptr) {
            client->deviceFailed();
        }
    }

    static constexpr pa_usec_t retryDelayUsec = 5000;
    /// Readings of the stream's timing after a cork, until two agree.
    static constexpr int maximumTimingReadings = 4;

    PulseAudioDevice* device;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr; // writes what a short fill left requested
    bool running = false;
    pa_sample_spec spec{};
    std::string serverName;
    Client* client = nullptr; // set under the lock before the stream connects
    uint32_t rate = 44100;
    bool priorityAsked = false;
    // Under the lock.
    bool paused = false; // corked: the write callback writes nothing
    bool flushed = false; // the server dropped what it held, and nothing has been written since
    bool draining = false; // playing out what the server holds: the write callback writes nothing
    pa_operation* drainOperation = nullptr; // the drain under way
    float volume = 1.0f;
};

PulseAudioDevice::PulseAudioDevice() = default;

PulseAudioDevice::~PulseAudioDevice() { close(); }

bool PulseAudioDevice::serverAnswers(std::chrono::milliseconds timeout)
{
    try {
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
    close();
    auto connection = std::make_unique<Connection>(this);
    connection->connect(connectTimeout);
    // The server converts any whole rate to its sink's; a rate it cannot take is converted by the graph instead.
    connection->rate = serverRate(preferred.sampleRate).value_or(48000);
    connection->volume = volume_;
    failure_.store(0, std::memory_order_relaxed);
    Configuration configuration{AudioFormat{static_cast<double>(connection->rate), 2}, framesPerRequest};
    connection_ = std::move(connection);
    return configuration;
}

void PulseAudioDevice::start(Client& client)
{
    if (!connection_) {
        throw AudioEngineError::startFailed("PulseAudio: the output was not opened");
    }
    underflows_.store(0, std::memory_order_relaxed);
    latencyFrames_.store(0, std::memory_order_relaxed);
    connection_->startStream(client, connection_->rate);
}

void PulseAudioDevice::close() noexcept { connection_.reset(); }

void PulseAudioDevice::pause() noexcept
{
    if (connection_) {
        connection_->pause();
    }
}

void PulseAudioDevice::resume() noexcept
{
    if (connection_) {
        connection_->resume();
    }
}

bool PulseAudioDevice::pauseExactly() noexcept { return connection_ && connection_->pauseExactly(); }

bool PulseAudioDevice::drain() noexcept { return connection_ && connection_->drain(); }

void PulseAudioDevice::flush() noexcept
{
    if (connection_) {
        connection_->flush();
    }
}

bool PulseAudioDevice::setVolume(float volume) noexcept
{
    volume_ = volume;
    if (connection_) {
        connection_->setVolume(volume);
    }
    return true;
}

AudioDevice::Failure PulseAudioDevice::failure() const
{
    int error = failure_.load(std::memory_order_acquire);
    if (error == 0) {
        return {};
    }
    return Failure{outputGone_.load(std::memory_order_relaxed), pulseText(error)};
}

} // namespace PlivonKit
