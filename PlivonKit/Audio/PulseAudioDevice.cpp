#include "PlivonKit/Audio/PulseAudioDevice.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Audio/ServerBuffer.h"
#include "PlivonKit/Audio/ServerStreamState.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

namespace {

// A typical request of the server, in frames.
constexpr uint32_t framesPerRequest = 1024;
constexpr auto connectTimeout = std::chrono::seconds(5);
constexpr size_t frameBytes = 2 * sizeof(float);
// While the stream plays, the server is asked for its timing about this often: what has been heard follows it and
// the sink's block is learnt from it; while an answer is awaited, the tick only watches for it, so that a server that
// stops answering is noticed. The pace wavers between 43 and 55 ms, so that the replies fall at every phase of a sink
// whose block divides 50 ms.
constexpr pa_usec_t tickUsec = 43'000;
constexpr pa_usec_t tickWaverUsec = 1'000;
constexpr unsigned tickWaverSteps = 13;
// A write the ring could not fill is tried again this much later; a rewrite's, sooner.
constexpr pa_usec_t retryUsec = 5000;
constexpr pa_usec_t rewriteRetryUsec = 1000;
// The rewrite delays kept for diagnostics.
constexpr size_t keptRewriteDelays = 256;

std::string pulseText(int error) { return std::string("PulseAudio: ") + pa_strerror(error); }

/// The engine's ring, in frames at `rate`: the stream's target at the server and a request more, so that a resume
/// or a rewrite hands the server all it wants at once. New audio kept aside for one write is never more.
uint32_t ringFrames(uint32_t rate)
{
    return static_cast<uint32_t>(std::ceil(static_cast<double>(rate) *
                                           std::chrono::duration<double>(PulseAudioDevice::targetLatency).count())) +
           framesPerRequest;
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

// The connection to the server: libpulse's main loop, context and stream, and the adapter between libpulse's
// callbacks and the stream's state (ServerStreamState), which keeps every rule. Threads: the loop's thread runs every
// callback below under the loop's lock; the owner's and the engine's threads call the commands (pause, resume, flush,
// drain, volume, rewrite, start), which take the lock for a moment and wait for nothing. Fields are marked by who
// may touch them.
struct PulseAudioDevice::Connection final : ServerBuffer {
    Connection(PulseAudioDevice* owner, std::shared_ptr<const TickClock> tickClock, uint32_t streamRate)
        : device(owner), clock(std::move(tickClock)), rate(streamRate),
          kept(device != nullptr ? 2 * static_cast<size_t>(ringFrames(streamRate)) : 0),
          state(streamRate, static_cast<uint32_t>(kept.size() / 2))
    {
    }
    ~Connection() { shutDown(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Starts the main loop and connects to the server, waiting until the socket has connected (`untilReady`: until
    /// the server has greeted us) or `timeout` passes. Throws AudioEngineError.
    void connect(bool untilReady, std::chrono::milliseconds timeout)
    {
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr) {
            throw AudioEngineError::startFailed("PulseAudio: the main loop could not be made");
        }
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Plivon");
        if (context == nullptr) {
            throw AudioEngineError::startFailed("PulseAudio: the connection could not be made");
        }
        pa_context_set_state_callback(context, &Connection::contextStateChanged, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            throw AudioEngineError::startFailed(pulseText(pa_context_errno(context)));
        }
        awaitAnswer(); // the server's greeting; before the loop's thread can take it
        if (pa_threaded_mainloop_start(loop) < 0) {
            throw AudioEngineError::startFailed("PulseAudio: the main loop could not be started");
        }
        running = true;
        pa_threaded_mainloop_lock(loop);
        deadlineHit = false;
        pa_time_event* deadline = pa_context_rttime_new(
            context, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000, &Connection::deadlinePassed,
            this);
        auto settled = [&] {
            auto contextState = pa_context_get_state(context);
            return contextState == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState) ||
                   (!untilReady && contextState != PA_CONTEXT_CONNECTING && contextState != PA_CONTEXT_UNCONNECTED);
        };
        while (!settled() && !deadlineHit && !failed) {
            pa_threaded_mainloop_wait(loop);
        }
        if (deadline != nullptr) {
            pa_threaded_mainloop_get_api(loop)->time_free(deadline);
        }
        const auto contextState = pa_context_get_state(context);
        const int error = pa_context_errno(context);
        const bool connected = !failed && (untilReady ? contextState == PA_CONTEXT_READY
                                                      : settled() && PA_CONTEXT_IS_GOOD(contextState));
        pa_threaded_mainloop_unlock(loop);
        if (!connected) {
            throw AudioEngineError::startFailed(!PA_CONTEXT_IS_GOOD(contextState)
                                                    ? pulseText(error)
                                                    : std::string("PulseAudio: the server did not answer in time"));
        }
    }

    static void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->deadlineHit = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    void shutDown() noexcept
    {
        // Before the loop's thread ends, so that a grant still on its way never lands on a thread that reuses its id;
        // not under the loop's lock, which the thread may want meanwhile.
        priority.withdraw();
        if (loop != nullptr && running) {
            pa_threaded_mainloop_lock(loop);
        }
        closeStream();
        for (pa_time_event** event : {&tick, &retry}) {
            if (*event != nullptr && loop != nullptr) {
                pa_threaded_mainloop_get_api(loop)->time_free(*event);
                *event = nullptr;
            }
        }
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

    /// Under the lock: no callback of the stream runs after it.
    void closeStream() noexcept
    {
        cancelDrain();
        if (stream != nullptr) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        client = nullptr;
        streamWanted = false;
    }

    bool streamReady() const { return stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY; }

    /// Owner's thread: the server's address, once it has greeted us; empty before.
    std::string server() const
    {
        pa_threaded_mainloop_lock(loop);
        std::string name = serverName;
        pa_threaded_mainloop_unlock(loop);
        return name;
    }

    // MARK: Requests and their answers (under the lock)

    /// A request was sent whose answer is awaited: the tick watches for it.
    void awaitAnswer()
    {
        state.sent(clock->now());
        armTick();
    }
    /// The server answered a request; writes that waited for it go on.
    void answered()
    {
        state.answered(clock->now());
        if (writesHeld && context != nullptr) {
            writesHeld = false;
            armRetry(0);
        }
    }
    /// `operation` awaits its answer; its callback calls answered().
    void sent(pa_operation* operation)
    {
        if (operation != nullptr) {
            awaitAnswer();
            pa_operation_unref(operation);
        }
    }

    static void operationAnswered(pa_stream*, int, void* userdata) noexcept
    {
        static_cast<Connection*>(userdata)->answered();
    }
    static void contextOperationAnswered(pa_context*, int, void* userdata) noexcept
    {
        static_cast<Connection*>(userdata)->answered();
    }

    /// Carries out what the stream's state asked of the server, in order.
    void carryOut(const ServerStreamState::Requests& requests)
    {
        if (requests.flush && streamReady()) {
            sent(pa_stream_flush(stream, &Connection::operationAnswered, this));
        }
        if (requests.renderFrom && client != nullptr) {
            const uint64_t request = client->rewriteFrom(*requests.renderFrom);
            state.renderRequested(request);
            logger.log(LogLevel::debug, [&] {
                return "Rewrite " + std::to_string(request) + ": rendering again from output frame " +
                       std::to_string(*requests.renderFrom) + ", " + std::to_string(state.rewriteMarginFrames()) +
                       " frames beyond where the sink reads (its block " + std::to_string(state.sinkBlock().bound()) +
                       ")" + (requests.flush ? ", paused" : "");
            });
            armRetry(rewriteRetryUsec); // to find its new audio among what the engine hands over
        }
        if (requests.askTiming && streamReady()) {
            sent(pa_stream_update_timing_info(stream, &Connection::timingUpdated, this));
        }
    }

    // MARK: The stream

    /// Under the lock, once the context is ready and start() asked for it: creates the stream, corked.
    void createStream()
    {
        if (stream != nullptr || client == nullptr || !streamWanted || failed) {
            return;
        }
        spec = pa_sample_spec{PA_SAMPLE_FLOAT32LE, rate, 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        stream = pa_stream_new(context, "Plivon", &spec, &map);
        if (stream == nullptr) {
            lost(pa_context_errno(context));
            return;
        }
        pa_stream_set_state_callback(stream, &Connection::streamStateChanged, this);
        pa_stream_set_write_callback(stream, &Connection::requested, this);
        pa_stream_set_underflow_callback(stream, &Connection::underflow, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = targetBytes();
        // The server starts a stream (and starts it again after a flush, a seek) once it holds this much; a resume
        // after a flush writes the whole target at once.
        attributes.prebuf = 2 * framesPerRequest * frameBytes;
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        pa_cvolume gain = streamVolume();
        state.created();
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, &gain, nullptr) < 0) {
            lost(pa_context_errno(context));
            return;
        }
        awaitAnswer(); // the stream's creation
    }

    uint32_t targetBytes() const
    {
        return static_cast<uint32_t>(
            pa_usec_to_bytes(static_cast<pa_usec_t>(std::chrono::microseconds(targetLatency).count()), &spec));
    }

    static void streamStateChanged(pa_stream* stream, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        const auto streamState = pa_stream_get_state(stream);
        if (streamState == PA_STREAM_READY) {
            self->answered();
            self->armTick();
            if (!self->state.paused()) {
                self->resumeStream();
            }
        } else if (!PA_STREAM_IS_GOOD(streamState)) {
            // A server that went away fails the connection first; one that still answers dropped the stream itself,
            // which it does when the output it played to went away and no other is left to move it to.
            const int error = pa_context_errno(self->context);
            const bool answers = PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context));
            self->lost(error, answers && (error == PA_ERR_NOENTITY || error == PA_ERR_KILLED));
        }
    }

    static void contextStateChanged(pa_context* context, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        const auto contextState = pa_context_get_state(context);
        if (contextState == PA_CONTEXT_READY) {
            const char* server = pa_context_get_server(context);
            self->serverName = server != nullptr ? server : "";
            self->answered();
            self->createStream();
        } else if (!PA_CONTEXT_IS_GOOD(contextState)) {
            self->lost(pa_context_errno(context));
        }
        pa_threaded_mainloop_signal(self->loop, 0); // connect() waits for this
    }

    /// Owner's thread: the stream is wanted; it is made once the server has greeted us. Throws AudioEngineError when
    /// the server went away since open().
    void start(Client& output)
    {
        priority = RealtimePriority::shared()->request(); // before the stream: its first request asks it
        pa_threaded_mainloop_lock(loop);
        if (failed) {
            const AudioDevice::Failure failure = device->failure();
            pa_threaded_mainloop_unlock(loop);
            throw AudioEngineError::startFailed(failure.text);
        }
        client = &output;
        streamWanted = true;
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            createStream();
        }
        pa_threaded_mainloop_unlock(loop);
    }

    // MARK: Commands of the owner and the engine: each takes the lock for a moment and waits for nothing.

    void pause()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        state.pause();
        if (streamReady()) {
            cork();
        } else if (client != nullptr) {
            client->pauseSettled(); // no stream plays yet (or none will): nothing more was heard
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Under the lock: corks the stream; its answer asks where it stopped.
    void cork()
    {
        ++corksSent;
        sent(pa_stream_cork(stream, 1, &Connection::corked, this));
    }

    void resume()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        state.resume();
        if (streamReady()) {
            resumeStream();
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Under the lock: writes what the engine has rendered, then uncorks: the audio reaches the server with the
    /// uncork, not a turn of the loop later.
    void resumeStream()
    {
        size_t writable = pa_stream_writable_size(stream);
        writable = writable == static_cast<size_t>(-1) ? 0 : writable;
        if (state.flushed()) {
            // The server holds nothing since the flush, but asks for its target only once the flush has reached it:
            // writing no more than it has asked for so far left the new audio behind that request.
            writable = std::max<size_t>(writable, targetBytes());
        }
        fill(writable);
        sent(pa_stream_cork(stream, 0, &Connection::operationAnswered, this));
        armRetry(0);
    }

    bool drain()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        if (!state.paused() && streamReady()) {
            drainOperation = pa_stream_drain(stream, &Connection::drained, this);
            if (drainOperation != nullptr) {
                state.drainStarted();
                armTick();
            }
        }
        const bool started = state.draining();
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
        state.drainEnded(false);
    }

    /// While paused: the server drops what it holds of the stream.
    void flush()
    {
        pa_threaded_mainloop_lock(loop);
        if (streamReady()) {
            sent(pa_stream_flush(stream, &Connection::operationAnswered, this));
            state.flush();
        }
        pa_threaded_mainloop_unlock(loop);
    }

    void setVolume(float value)
    {
        pa_threaded_mainloop_lock(loop);
        volume = value;
        if (streamReady()) {
            pa_cvolume gain = streamVolume();
            sent(pa_context_set_sink_input_volume(context, pa_stream_get_index(stream), &gain,
                                                  &Connection::contextOperationAnswered, this));
        }
        pa_threaded_mainloop_unlock(loop);
    }

    pa_cvolume streamVolume() const
    {
        pa_cvolume gain;
        pa_cvolume_set(&gain, 2, pa_sw_volume_from_linear(static_cast<double>(volume)));
        return gain;
    }

    /// A new rate: the stream's state says how (ServerStreamState::rewrite).
    void rewrite()
    {
        pa_threaded_mainloop_lock(loop);
        if (client != nullptr && !failed) {
            carryOut(state.rewrite(clock->now()));
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Owner's thread: how long after the server said where it reads the rewrites' new audio went to its place.
    std::vector<TickClock::Duration> rewriteDelays() const
    {
        pa_threaded_mainloop_lock(loop);
        std::vector<TickClock::Duration> delays(rewriteDelaysKept.begin(),
                                                rewriteDelaysKept.begin() +
                                                    static_cast<ptrdiff_t>(std::min(rewriteCount, keptRewriteDelays)));
        pa_threaded_mainloop_unlock(loop);
        return delays;
    }

    /// Owner's thread: how often a rewrite's new audio came too late for its place.
    uint64_t lateRewriteCount() const
    {
        pa_threaded_mainloop_lock(loop);
        const uint64_t count = lateRewrites;
        pa_threaded_mainloop_unlock(loop);
        return count;
    }

    // MARK: The main loop's thread from here on (and, under the lock, the thread of a resume(), whose resumeStream
    // fills): copy out of the engine's ring, follow the server's timing.

    /// Writes up to `bytes` of what the engine has rendered, as the stream's state says (writeRendered). What it has
    /// not rendered yet stays requested: the server plays on from its own buffer, and a retry shortly after writes the
    /// rest.
    void fill(size_t bytes) noexcept
    {
        if (client == nullptr || !streamReady() || failed) {
            return;
        }
        writesHeld = writesHeld || state.holdsWrites(clock->now());
        const RenderedWrites written = writeRendered(state, *client, *this, kept, bytes / frameBytes, *clock);
        if (written.refused) {
            // Only a stream that no longer plays refuses a write: what the state noted will never be heard.
            lost(pa_context_errno(context));
        }
        publishHeard();
        const bool rewriting = state.rewriteStep() != ServerStreamState::Rewrite::idle;
        if (written.shortOfFrames && (written.unwritten > 0 || rewriting)) {
            armRetry(rewriting ? rewriteRetryUsec : retryUsec);
        }
    }

    // The server's buffer as writeRendered() writes into it: libpulse's stream, under the lock.

    float* beginWrite(uint32_t& frames) noexcept override
    {
        void* data = nullptr;
        size_t size = static_cast<size_t>(frames) * frameBytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size < frameBytes) {
            return nullptr;
        }
        frames = static_cast<uint32_t>(std::min<size_t>(frames, size / frameBytes));
        return static_cast<float*>(data);
    }

    void cancelWrite() noexcept override { pa_stream_cancel_write(stream); }

    bool write(const float* data, uint32_t frames, std::optional<int64_t> position) noexcept override
    {
        return pa_stream_write(stream, data, static_cast<size_t>(frames) * frameBytes, nullptr,
                               position ? *position * static_cast<int64_t>(frameBytes) : 0,
                               position ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE) >= 0;
    }

    void carriedOut(const ServerStreamState::Write& write, uint32_t frames) noexcept override
    {
        if (write.late) {
            ++lateRewrites;
            logger.log(LogLevel::debug, [&] {
                return std::string("Rewrite: the new audio came too late for its place; the server is asked again");
            });
        }
        if (write.kind == ServerStreamState::Write::Kind::at) {
            rewriteDelaysKept[rewriteCount++ % keptRewriteDelays] = write.sinceReply;
            logger.log(LogLevel::debug, [&] {
                return "Rewrite: " + std::to_string(write.kept + frames) + " frames of new audio written at " +
                       std::to_string(write.position) + ", " +
                       std::to_string(std::chrono::duration<double, std::milli>(write.sinceReply).count()) +
                       " ms after the server said where it read";
            });
        }
        carryOut(write.requests);
    }

    void armRetry(pa_usec_t delay) noexcept { arm(retry, delay, &Connection::retryDue); }

    /// Under the lock: `event` fires `due` after `delay` (again, if it was armed before).
    void arm(pa_time_event*& event, pa_usec_t delay, pa_time_event_cb_t due) noexcept
    {
        const pa_usec_t when = pa_rtclock_now() + delay;
        if (event == nullptr) {
            event = pa_context_rttime_new(context, when, due, this);
        } else {
            pa_context_rttime_restart(context, event, when);
        }
    }

    static void retryDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!self->streamReady()) {
            return;
        }
        const size_t writable = pa_stream_writable_size(self->stream);
        if (writable != static_cast<size_t>(-1)) {
            self->fill(writable);
        }
    }

    /// The server asks for `bytes` more.
    static void requested(pa_stream*, size_t bytes, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!self->priorityAsked) {
            // libpulse's thread feeds the server like a sound card's interrupt; given the right, it should not wait
            // behind busy threads. Asked once, from the thread itself (there is no other handle on it), which waits
            // for nothing: the desktop, where asked, answers on a thread of its own.
            self->priorityAsked = true;
            self->priority.ask();
        }
        self->fill(bytes); // a corked stream keeps its buffer: nothing goes in until it plays again
    }

    static void underflow(pa_stream*, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->device->underflows_.fetch_add(1, std::memory_order_relaxed);
        self->state.ranDry();
    }

    /// The cork took effect: what the server has played by now is final until it plays again, and the replies from
    /// here on say where it stopped.
    static void corked(pa_stream* stream, int, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->answered();
        ++self->corksAnswered;
        self->state.corkAnswered();
        if (self->streamReady()) {
            self->sent(pa_stream_update_timing_info(stream, &Connection::timingAfterCork, self));
        } else {
            self->stopped(false);
        }
    }

    /// The reply asked once a cork was answered: where the stream stopped.
    static void timingAfterCork(pa_stream*, int success, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->answered();
        self->tookTiming(success != 0);
        self->stopped(success != 0);
    }

    /// Under the lock, once the last cork has been answered and the reply asked then came (`replied`) or never will:
    /// publishes where the stream stopped as the reply says, also behind what was published while it played (an
    /// estimate), and tells the engine. Not after a resume, nor while a later cork awaits its answer.
    void stopped(bool replied) noexcept
    {
        if (client == nullptr || !state.paused() || corksAnswered != corksSent) {
            return;
        }
        if (const auto heard = replied ? state.heardFrames(clock->now()) : std::nullopt) {
            device->heardFrames_.store(*heard, std::memory_order_release);
        }
        client->pauseSettled();
    }

    /// The server has played out what the stream held: it idles corked from here, as paused.
    static void drained(pa_stream*, int /*success*/, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->drainOperation != nullptr) {
            pa_operation_unref(self->drainOperation);
            self->drainOperation = nullptr;
        }
        if (!self->state.draining()) {
            return;
        }
        self->state.drainEnded(true);
        if (self->streamReady()) {
            self->cork();
        }
    }

    static void timingUpdated(pa_stream*, int success, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->answered();
        self->tookTiming(success != 0);
    }

    /// Hands the stream's state what the server just said of its timing.
    void tookTiming(bool success)
    {
        tickPending = false;
        const pa_timing_info* info = success && streamReady() ? pa_stream_get_timing_info(stream) : nullptr;
        if (info == nullptr) {
            return;
        }
        const auto now = clock->now();
        // The server's own time of the reply, on our clock: a reply that waited for the loop says where the sink read
        // when it was made. A server on another machine, or a time that makes no sense, counts as now.
        const auto age = std::chrono::microseconds(
            std::min<pa_usec_t>(info->synchronized_clocks ? pa_timeval_age(&info->timestamp) : 0, 1'000'000));
        ServerStreamState::Timing timing;
        if (!info->read_index_corrupt) {
            timing.read = info->read_index / static_cast<int64_t>(frameBytes);
        }
        if (!info->write_index_corrupt) {
            timing.write = info->write_index / static_cast<int64_t>(frameBytes);
        }
        timing.sinkFrames = static_cast<double>(info->sink_usec) * spec.rate / 1e6;
        timing.playing = info->playing != 0;
        timing.at = now - std::chrono::duration_cast<TickClock::Duration>(age);
        carryOut(state.timing(timing, now));
        publishHeard();
        if (client != nullptr) {
            client->latencyChanged(); // what has been heard moved, also while nothing is written
        }
    }

    /// Publishes the output frames heard by now, as the stream's state tells them.
    void publishHeard() noexcept
    {
        const auto heard = state.heardFrames(clock->now());
        if (heard && *heard > device->heardFrames_.load(std::memory_order_relaxed)) {
            device->heardFrames_.store(*heard, std::memory_order_release);
        }
    }

    /// The tick runs while the stream plays or drains, or an answer is awaited; paused and answered, the player
    /// sleeps.
    void armTick() noexcept
    {
        if (!tickArmed && context != nullptr) {
            tickArmed = true;
            arm(tick, tickUsec + tickWaverUsec * (tickCount++ * 7 % tickWaverSteps), &Connection::tickDue);
        }
    }

    /// Every tick: a request unanswered for too long is a server gone; while the stream plays, its timing is asked
    /// again (which also notices a server that hangs while nothing else is asked of it).
    static void tickDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->tickArmed = false;
        if (self->failed) {
            return;
        }
        if (self->state.stoppedAnswering(self->clock->now())) {
            self->lost(PA_ERR_TIMEOUT, false, true);
            return;
        }
        const bool plays = self->streamReady() && (self->state.plays() || self->state.draining());
        if (plays && !self->tickPending) {
            self->tickPending = true;
            self->sent(pa_stream_update_timing_info(self->stream, &Connection::timingUpdated, self));
        }
        self->publishHeard();
        if (plays || self->state.awaitsAnswer()) {
            self->armTick();
        }
    }

    /// The server went away, dropped the stream (`outputGone`) or stopped answering: reported once, and nothing is
    /// written any more. Under the lock, on whichever thread found it (the loop's, or a command's or start()'s).
    void lost(int error, bool outputGone = false, bool stoppedAnswering = false) noexcept
    {
        if (failed) {
            return;
        }
        failed = true;
        pa_threaded_mainloop_signal(loop, 0);
        if (device == nullptr) {
            return; // a probe: connect() says so
        }
        device->outputGone_.store(outputGone, std::memory_order_relaxed);
        device->stoppedAnswering_.store(stoppedAnswering, std::memory_order_relaxed);
        device->failure_.store(error != 0 ? error : PA_ERR_CONNECTIONTERMINATED, std::memory_order_release);
        if (client != nullptr && streamWanted) {
            client->deviceFailed(); // before start(), start() throws it
        }
    }

    // Set before the loop runs, then read-only.
    const Logger logger = Logger::kit("PulseAudio");
    PulseAudioDevice* const device; // null for a probe (serverAnswers, serverListens)
    const std::shared_ptr<const TickClock> clock;
    const uint32_t rate;
    pa_threaded_mainloop* loop = nullptr;
    bool running = false; // connect() and shutDown() only
    // Under the loop's lock (every callback holds it; commands take it).
    std::vector<float> kept; // the new audio of a rewrite gathered for one write (fill): the ring's size, made up
                             // front
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr;          // writes what a short fill left requested
    pa_time_event* tick = nullptr;           // asks the timing, watches for answers
    bool tickArmed = false;
    unsigned tickCount = 0;                  // wavers the tick's pace
    bool deadlineHit = false;                // connect(): its deadline passed
    pa_sample_spec spec{};
    std::string serverName;
    bool priorityAsked = false;              // the loop's thread asked for real-time priority
    RealtimePriority::Request priority;      // made by start() before the stream, withdrawn by shutDown()
    Client* client = nullptr;                // the engine, between start() and close()
    bool streamWanted = false;               // start() was called: the stream is made once the server has greeted us
    bool failed = false;                     // lost(): nothing is written any more
    pa_operation* drainOperation = nullptr;  // the drain under way
    float volume = 1.0f;
    bool tickPending = false;                // the tick's timing request has not been answered
    uint64_t corksSent = 0;                  // corks asked of the server
    uint64_t corksAnswered = 0;              // and answered
    bool writesHeld = false;                 // a fill found writes waiting for an overdue answer
    ServerStreamState state;                 // every rule about the stream
    std::array<TickClock::Duration, keptRewriteDelays> rewriteDelaysKept{};
    size_t rewriteCount = 0;
    uint64_t lateRewrites = 0;               // new audio that came too late for its place
};

PulseAudioDevice::PulseAudioDevice(std::shared_ptr<const TickClock> clock) : clock_(std::move(clock)) {}

PulseAudioDevice::~PulseAudioDevice() { close(); }

bool PulseAudioDevice::serverAnswers(std::chrono::milliseconds timeout)
{
    try {
        Connection connection(nullptr, TickClock::steady(), 48000);
        connection.connect(true, timeout);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PulseAudioDevice::serverListens()
{
    try {
        Connection connection(nullptr, TickClock::steady(), 48000);
        connection.connect(false, std::chrono::milliseconds(1000));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string PulseAudioDevice::name() const
{
    const std::string server = connection_ ? connection_->server() : std::string();
    return server.empty() ? std::string("PulseAudio") : "PulseAudio: " + server;
}

AudioDevice::Configuration PulseAudioDevice::open(const AudioFormat& preferred)
{
    close();
    // Before the loop runs: a failure it finds from the moment it connects, also before open() returns, is kept for
    // start() to throw.
    failure_.store(0, std::memory_order_relaxed);
    outputGone_.store(false, std::memory_order_relaxed);
    stoppedAnswering_.store(false, std::memory_order_relaxed);
    heardFrames_.store(0, std::memory_order_relaxed);
    // The server converts any whole rate to its sink's; a rate it cannot take is converted by the graph instead.
    auto connection = std::make_unique<Connection>(this, clock_, serverRate(preferred.sampleRate).value_or(48000));
    connection->volume = volume_;
    connection->connect(false, connectTimeout);
    Configuration configuration{AudioFormat{static_cast<double>(connection->rate), 2}, framesPerRequest,
                                ringFrames(connection->rate)};
    connection_ = std::move(connection);
    return configuration;
}

void PulseAudioDevice::start(Client& client)
{
    if (!connection_) {
        throw AudioEngineError::startFailed("PulseAudio: the output was not opened");
    }
    underflows_.store(0, std::memory_order_relaxed);
    connection_->start(client);
}

void PulseAudioDevice::close() noexcept { connection_.reset(); }

std::optional<uint64_t> PulseAudioDevice::heardFrames() const noexcept
{
    // Nothing counts as heard before the server has said so.
    return heardFrames_.load(std::memory_order_acquire);
}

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

bool PulseAudioDevice::drain() noexcept { return connection_ && connection_->drain(); }

void PulseAudioDevice::flush() noexcept
{
    if (connection_) {
        connection_->flush();
    }
}

void PulseAudioDevice::rewrite() noexcept
{
    if (connection_) {
        connection_->rewrite();
    }
}

std::vector<TickClock::Duration> PulseAudioDevice::rewriteDelays() const
{
    return connection_ ? connection_->rewriteDelays() : std::vector<TickClock::Duration>{};
}

uint64_t PulseAudioDevice::lateRewrites() const { return connection_ ? connection_->lateRewriteCount() : 0; }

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
    if (stoppedAnswering_.load(std::memory_order_relaxed)) {
        return Failure{false, "PulseAudio: the server did not answer for " +
                                  std::to_string(ServerStreamState::answerTimeout.count() / 1000) + " seconds"};
    }
    return Failure{outputGone_.load(std::memory_order_relaxed), pulseText(error)};
}

} // namespace PlivonKit
