#include "PlivonKit/Audio/PulseAudioDevice.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Audio/SinkBlock.h"

namespace PlivonKit {

namespace {

using Clock = std::chrono::steady_clock;

// A typical request of the server, in frames.
constexpr uint32_t framesPerRequest = 1024;
constexpr auto connectTimeout = std::chrono::seconds(5);
constexpr size_t frameBytes = 2 * sizeof(float);
// While the stream plays, the server is asked for its timing this often: what has been heard follows it, and a
// server that stops answering is noticed by it.
constexpr pa_usec_t tickUsec = 50'000;
// A write the ring could not fill is tried again this much later; a rewrite's, sooner.
constexpr pa_usec_t retryUsec = 5000;
constexpr pa_usec_t rewriteRetryUsec = 1000;
// A rewrite begins this far beyond the server's read index at least, and a block of the sink's when its blocks are
// longer: the sink may take one more block before the new frames reach the server. (PulseAudio's sinks take about
// 12 ms at a time; PipeWire's graph takes a quantum, 46 ms when Plivon plays alone.)
constexpr double rewriteMarginSeconds = 0.012;
constexpr auto rewriteMargin = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(rewriteMarginSeconds));
// How long frames of the old rate are held back for the new audio of a rewrite: the engine renders it at once, and
// one that does not (it stopped meanwhile) should not keep the server from the rest.
constexpr auto rewriteWaitLimit = std::chrono::milliseconds(200);

std::string pulseText(int error) { return std::string("PulseAudio: ") + pa_strerror(error); }

/// A rate the server takes: whole, positive and within its limit; else absent.
std::optional<uint32_t> serverRate(double rate)
{
    if (!std::isfinite(rate) || rate < 1 || rate > PA_RATE_MAX || rate != std::floor(rate)) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(rate);
}

/// Which output frames each write carried, as spans of the stream (frames from its start, as the server's read and
/// write indexes count them) and the output frames written there, oldest first. After a flush the server's write
/// index is not known until its next timing reply: the spans written meanwhile are kept from an unknown base and
/// placed when the reply comes.
class WriteRecord {
public:
    /// Nothing written yet, at stream frame `end` (a new stream: 0).
    void reset(int64_t end)
    {
        count_ = 0;
        placed_ = true;
        end_ = end;
    }
    /// The server dropped what it held (a flush): what comes next lands where it reads, which its next timing
    /// reply tells.
    void forget()
    {
        count_ = 0;
        placed_ = false;
        end_ = 0;
    }
    bool placed() const { return placed_; }
    /// Where the next write lands (placed: in the stream; else from the unknown base).
    int64_t end() const { return end_; }
    bool empty() const { return count_ == 0; }

    /// `frames` output frames from `firstFrame` were written at the end, or at stream frame `at` (an absolute seek:
    /// what lay from there on is replaced).
    void wrote(uint64_t firstFrame, uint64_t frames, std::optional<int64_t> at)
    {
        if (at) {
            while (count_ > 0 && span(count_ - 1).start >= *at) {
                --count_;
            }
            if (count_ > 0) {
                Span& last = span(count_ - 1);
                last.frames = std::min<uint64_t>(last.frames, static_cast<uint64_t>(*at - last.start));
            }
            end_ = *at;
        }
        if (count_ > 0) {
            Span& last = span(count_ - 1);
            if (last.start + static_cast<int64_t>(last.frames) == end_ && last.output + last.frames == firstFrame) {
                last.frames += frames;
                end_ += static_cast<int64_t>(frames);
                return;
            }
        }
        if (count_ == spans_.size()) {
            first_ = (first_ + 1) % spans_.size(); // the oldest goes
            --count_;
        }
        span(count_++) = Span{end_, firstFrame, frames};
        end_ += static_cast<int64_t>(frames);
    }

    /// The server says the writes so far end at stream frame `writeEnd`.
    void place(int64_t writeEnd)
    {
        if (placed_) {
            return;
        }
        const int64_t base = writeEnd - end_;
        for (size_t i = 0; i < count_; ++i) {
            span(i).start += base;
        }
        end_ = writeEnd;
        placed_ = true;
    }

    /// The output frame written at stream frame `position`: absent before the first span kept; past the end, the
    /// frame after the last one written.
    std::optional<uint64_t> outputAt(int64_t position) const
    {
        if (count_ == 0) {
            return std::nullopt;
        }
        for (size_t i = count_; i-- > 0;) {
            const Span& s = span(i);
            if (position >= s.start + static_cast<int64_t>(s.frames)) {
                return i + 1 == count_ ? std::optional(s.output + s.frames) : std::nullopt;
            }
            if (position >= s.start) {
                return s.output + static_cast<uint64_t>(position - s.start);
            }
        }
        return std::nullopt;
    }
    /// Where output frame `frame` was written; absent when no span kept holds it.
    std::optional<int64_t> streamAt(uint64_t frame) const
    {
        for (size_t i = count_; i-- > 0;) {
            const Span& s = span(i);
            if (frame >= s.output && frame < s.output + s.frames) {
                return s.start + static_cast<int64_t>(frame - s.output);
            }
        }
        return std::nullopt;
    }
    /// Forgets the spans that end before stream frame `position`, but the last.
    void forgetBefore(int64_t position)
    {
        while (count_ > 1 && span(0).start + static_cast<int64_t>(span(0).frames) < position) {
            first_ = (first_ + 1) % spans_.size();
            --count_;
        }
    }

private:
    struct Span {
        int64_t start = 0;
        uint64_t output = 0;
        uint64_t frames = 0;
    };
    Span& span(size_t i) { return spans_[(first_ + i) % spans_.size()]; }
    const Span& span(size_t i) const { return spans_[(first_ + i) % spans_.size()]; }

    std::array<Span, 256> spans_{};
    size_t first_ = 0;
    size_t count_ = 0;
    bool placed_ = true;
    int64_t end_ = 0;
};

} // namespace

struct PulseAudioDevice::Connection {
    explicit Connection(PulseAudioDevice* owner) : device(owner) {}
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
        armTick();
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
            auto state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state) ||
                   (!untilReady && state != PA_CONTEXT_CONNECTING && state != PA_CONTEXT_UNCONNECTED);
        };
        while (!settled() && !deadlineHit && !failed) {
            pa_threaded_mainloop_wait(loop);
        }
        if (deadline != nullptr) {
            pa_threaded_mainloop_get_api(loop)->time_free(deadline);
        }
        const auto state = pa_context_get_state(context);
        const int error = pa_context_errno(context);
        const bool connected =
            !failed && (untilReady ? state == PA_CONTEXT_READY : settled() && PA_CONTEXT_IS_GOOD(state));
        pa_threaded_mainloop_unlock(loop);
        if (!connected) {
            throw AudioEngineError::startFailed(
                !PA_CONTEXT_IS_GOOD(state) ? pulseText(error) : std::string("PulseAudio: the server did not answer in time"));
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

    // MARK: Requests and their answers

    /// Under the lock: a request was sent whose answer is awaited.
    void awaitAnswer()
    {
        if (awaiting++ == 0) {
            awaitingSince = Clock::now();
        }
    }
    /// Under the lock: the server answered a request; it still answers, whatever else waits.
    void answered()
    {
        awaiting = std::max(0, awaiting - 1);
        awaitingSince = Clock::now();
    }
    /// Under the lock: `operation` awaits its answer; its callback calls answered().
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
        pa_stream_set_write_callback(stream, &Connection::write, this);
        pa_stream_set_underflow_callback(stream, &Connection::underflow, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = targetBytes();
        // The server starts a stream (and starts it again after a flush, a seek) once it holds this much; a resume
        // writes the whole target at once.
        attributes.prebuf = 2 * framesPerRequest * frameBytes;
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        pa_cvolume gain = streamVolume();
        record.reset(0);
        flushed = true; // a new stream holds nothing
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
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            self->answered();
            self->armTick();
            if (!self->paused) {
                self->resumeStream();
            }
        } else if (!PA_STREAM_IS_GOOD(state)) {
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
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            const char* server = pa_context_get_server(context);
            self->serverName = server != nullptr ? server : "";
            self->answered();
            self->armTick();
            self->createStream();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->lost(pa_context_errno(context));
        }
        pa_threaded_mainloop_signal(self->loop, 0); // connect() waits for this
    }

    /// Owner's thread: the stream is wanted; it is made once the server has greeted us. Throws AudioEngineError when
    /// the server went away since open().
    void start(Client& output)
    {
        pa_threaded_mainloop_lock(loop);
        if (failed) {
            const AudioDevice::Failure failure = device->failure();
            pa_threaded_mainloop_unlock(loop);
            throw AudioEngineError::startFailed(failure.text);
        }
        client = &output;
        streamWanted = true;
        takenEnd = 0;
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            createStream();
        }
        pa_threaded_mainloop_unlock(loop);
    }

    // MARK: Commands of the owner: each takes the lock for a moment and waits for nothing.

    void pause()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        paused = true;
        if (streamReady()) {
            sent(pa_stream_cork(stream, 1, &Connection::corked, this));
        }
        pa_threaded_mainloop_unlock(loop);
    }

    void resume()
    {
        pa_threaded_mainloop_lock(loop);
        cancelDrain();
        paused = false;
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
        if (flushed) {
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
        if (!paused && streamReady()) {
            drainOperation = pa_stream_drain(stream, &Connection::drained, this);
            draining = drainOperation != nullptr;
        }
        const bool started = draining;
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

    /// While paused: the server drops what it holds of the stream.
    void flush()
    {
        pa_threaded_mainloop_lock(loop);
        flushLocked();
        pa_threaded_mainloop_unlock(loop);
    }

    void flushLocked()
    {
        if (streamReady()) {
            sent(pa_stream_flush(stream, &Connection::operationAnswered, this));
            flushed = true;
            record.forget();
            placing = false;
            rewriteAsked = false;
            rewriteAwaited.reset();
            rewriteCover = 0;
        }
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

    /// Under the lock: the engine renders again from output frame `frame`; until its frames come (Taken::replaces),
    /// nothing else it hands over is written, for it drops all that.
    void renderAgainFrom(uint64_t frame)
    {
        rewriteAwaited = frame;
        rewriteAwaitedSince = Clock::now();
        client->rewriteFrom(frame);
        armRetry(rewriteRetryUsec);
    }

    /// Under the lock: asks the server where it reads; the reply places the rewrite (placeRewrite).
    void askWhereTheServerReads()
    {
        rewriteAsked = true;
        sent(pa_stream_update_timing_info(stream, &Connection::rewriteTimingUpdated, this));
    }

    /// Asks the server where it reads; the reply places the rewrite (placeRewrite).
    void rewrite()
    {
        pa_threaded_mainloop_lock(loop);
        if (client != nullptr && !draining && !failed) {
            if (streamReady() && !record.empty()) {
                askWhereTheServerReads();
            } else {
                // The server holds nothing of ours: what is not taken yet is all there is to render again.
                renderAgainFrom(takenEnd);
            }
        }
        pa_threaded_mainloop_unlock(loop);
    }

    /// Under the lock, with the server's timing just read: the engine renders again from the output frame written a
    /// little beyond where the server reads (where it reads, when corked), and those frames are written over it.
    void placeRewrite()
    {
        rewriteAsked = false;
        if (client == nullptr || !timing || !record.placed()) {
            if (client != nullptr) {
                renderAgainFrom(takenEnd);
            }
            return;
        }
        if (paused) {
            if (timing->playing) {
                askWhereTheServerReads(); // a reply from before the cork took effect: the sink read on after it
                return;
            }
            // Nothing plays: the server drops what it holds, and the new audio goes in where it reads.
            const auto frame = record.outputAt(timing->read).value_or(takenEnd);
            flushLocked();
            renderAgainFrom(frame);
            return;
        }
        const auto margin = rewriteMarginFrames();
        const int64_t at = std::min(timing->read + margin, record.end());
        const auto frame = record.outputAt(at).value_or(takenEnd);
        rewriteCover = static_cast<uint64_t>(std::max<int64_t>(record.end() - at, 0));
        rewritePlacedAt = timing->at;
        renderAgainFrom(frame);
    }

    /// Under the lock: how far beyond the read index a rewrite begins: a block of the sink's (see sinkBlockFrames)
    /// and a millisecond, or the least margin when that is more; never more than half the server's target.
    int64_t rewriteMarginFrames() const
    {
        const size_t known = std::min(readStepCount, readSteps.size());
        const auto block = sinkBlockFrames(std::span<const int64_t>(readSteps.data(), known)).value_or(0);
        const double least = rewriteMarginSeconds * spec.rate;
        const double margin = std::max(least, static_cast<double>(block) + 0.001 * spec.rate);
        const double most = std::chrono::duration<double>(targetLatency).count() * spec.rate / 2;
        return static_cast<int64_t>(std::ceil(std::min(margin, most)));
    }

    // MARK: The main loop's thread from here on (and the owner's, under the lock, in resumeStream): copy out of the
    // engine's ring, keep the record, follow the server's timing.

    /// Writes up to `bytes` of what the engine has rendered. What it has not rendered yet stays requested: the
    /// server plays on from its own buffer, and a retry shortly after writes the rest.
    void fill(size_t bytes) noexcept
    {
        if (client == nullptr || !streamReady()) {
            return;
        }
        bytes = std::max<size_t>(bytes, static_cast<size_t>(rewriteCover) * frameBytes);
        uint64_t written = 0;
        bool shortOfFrames = false;
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size < frameBytes) {
                break;
            }
            const auto frames = static_cast<uint32_t>(std::min(size, bytes) / frameBytes);
            const Client::Taken taken = client->readAvailable(static_cast<float*>(data), frames);
            if (taken.frames == 0) {
                pa_stream_cancel_write(stream);
                shortOfFrames = true;
                break;
            }
            // The new audio of a rewrite goes where the frame it replaces was written.
            std::optional<int64_t> at;
            if (rewriteAwaited) {
                const bool theNewAudio = taken.replaces == rewriteAwaited;
                if (!theNewAudio && Clock::now() - rewriteAwaitedSince < rewriteWaitLimit) {
                    // Rendered before the engine took the rewrite (it drops them), or for an earlier one.
                    pa_stream_cancel_write(stream);
                    shortOfFrames = true;
                    break;
                }
                rewriteAwaited.reset();
                if (theNewAudio && record.placed()) {
                    at = record.streamAt(*taken.replaces);
                    // Held up longer than the least margin (a busy machine): the sink may have played past where the
                    // new audio goes, and a write there would leave out what lay between; and a frame that is no
                    // longer where the record says cannot be replaced. The server is asked again instead.
                    if ((at && Clock::now() - rewritePlacedAt > rewriteMargin) || (!at && *taken.replaces != takenEnd)) {
                        pa_stream_cancel_write(stream);
                        rewriteCover = 0;
                        askWhereTheServerReads();
                        break;
                    }
                }
            }
            const int64_t offset = at ? *at * static_cast<int64_t>(frameBytes) : 0;
            if (pa_stream_write(stream, data, taken.frames * frameBytes, nullptr, offset,
                                at ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE) < 0) {
                break;
            }
            if (taken.replaces) {
                rewriteCover = at ? static_cast<uint64_t>(std::max<int64_t>(record.end() - *at, 0)) : 0;
            }
            record.wrote(taken.firstFrame, taken.frames, at);
            rewriteCover -= std::min<uint64_t>(rewriteCover, taken.frames);
            takenEnd = taken.firstFrame + taken.frames;
            written += taken.frames;
            bytes -= taken.frames * frameBytes;
            if (taken.frames < frames) {
                shortOfFrames = true;
                break;
            }
        }
        if (written > 0) {
            flushed = false; // the server holds audio again: what it asks for is what it lacks
            if (!record.placed() && !placing) {
                // Where these frames landed is known from the next reply of the server.
                placing = true;
                sent(pa_stream_update_timing_info(stream, &Connection::timingUpdated, this));
            }
        }
        publishHeard();
        const bool rewriting = rewriteCover > 0 || rewriteAwaited.has_value();
        if (shortOfFrames && (bytes >= frameBytes || rewriting)) {
            armRetry(rewriting ? rewriteRetryUsec : retryUsec);
        }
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
        if (self->paused || self->draining || !self->streamReady()) {
            return;
        }
        const size_t writable = pa_stream_writable_size(self->stream);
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
    static void corked(pa_stream* stream, int, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->answered();
        if (self->streamReady()) {
            self->sent(pa_stream_update_timing_info(stream, &Connection::timingUpdated, self));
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
        self->sent(pa_stream_cork(stream, 1, &Connection::corked, self));
    }

    static void timingUpdated(pa_stream*, int success, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->answered();
        self->tookTiming(success != 0);
    }

    static void rewriteTimingUpdated(pa_stream*, int success, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        self->answered();
        self->tookTiming(success != 0);
        if (self->rewriteAsked) {
            self->placeRewrite();
        }
    }

    /// Notes what the server just said of its timing: where it reads and what its sink holds; places what was
    /// written since a flush.
    void tookTiming(bool success)
    {
        tickPending = false;
        const pa_timing_info* info = success && streamReady() ? pa_stream_get_timing_info(stream) : nullptr;
        if (info == nullptr) {
            return;
        }
        // libpulse counts our writes since the request into its write index, and marks a reply to a request older
        // than the last flush as not knowing it.
        if (!info->write_index_corrupt && !record.placed()) {
            record.place(info->write_index / static_cast<int64_t>(frameBytes));
        }
        placing = placing && !record.placed();
        if (!info->read_index_corrupt) {
            const Timing now{info->read_index / static_cast<int64_t>(frameBytes),
                             static_cast<double>(info->sink_usec) * spec.rate / 1e6, info->playing != 0, Clock::now()};
            if (timing && timing->playing && now.playing && now.read > timing->read) {
                readSteps[readStepCount++ % readSteps.size()] = now.read - timing->read;
            }
            timing = now;
        }
        publishHeard();
        if (client != nullptr) {
            client->latencyChanged(); // what has been heard moved, also while nothing is written
        }
    }

    /// Publishes the output frames heard by now: what the sink has taken, less what it holds, and what it has played
    /// since it said so (while the stream plays), as far as anything was written there.
    void publishHeard() noexcept
    {
        if (!timing || !record.placed() || record.empty()) {
            return;
        }
        double position = static_cast<double>(timing->read) - timing->sinkFrames;
        if (timing->playing && !paused) {
            // Not beyond what the sink had taken: a stream that ran dry meanwhile played nothing of ours.
            position += std::chrono::duration<double>(Clock::now() - timing->at).count() * spec.rate;
            position = std::min(position, static_cast<double>(timing->read));
        }
        position = std::min(position, static_cast<double>(record.end()));
        const auto heard = record.outputAt(static_cast<int64_t>(std::floor(std::max(position, 0.0))));
        if (heard && *heard > device->heardFrames_.load(std::memory_order_relaxed)) {
            device->heardFrames_.store(*heard, std::memory_order_release);
        }
        // Spans long heard are of no more use; a second of the stream is kept for a rewrite to look back on.
        record.forgetBefore(static_cast<int64_t>(position) - static_cast<int64_t>(spec.rate));
    }

    void armTick() noexcept { arm(tick, tickUsec, &Connection::tickDue); }

    /// Every tick: a request unanswered for too long is a server gone; while the stream plays, its timing is asked
    /// again (which also notices a server that hangs while nothing else is asked of it).
    static void tickDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) noexcept
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->failed) {
            return;
        }
        if (self->awaiting > 0 && Clock::now() - self->awaitingSince > answerTimeout) {
            self->lost(PA_ERR_TIMEOUT, false, true);
            return;
        }
        if (self->streamReady() && (!self->paused || self->draining) && !self->tickPending) {
            self->tickPending = true;
            self->sent(pa_stream_update_timing_info(self->stream, &Connection::timingUpdated, self));
        }
        self->publishHeard();
        self->armTick();
    }

    /// The server went away, dropped the stream (`outputGone`) or stopped answering: reported once, and nothing is
    /// written any more.
    void lost(int error, bool outputGone = false, bool stoppedAnswering = false) noexcept
    {
        if (failed) {
            return;
        }
        failed = true;
        paused = true;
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

    /// What the server last said of its timing.
    struct Timing {
        int64_t read = 0;      // stream frames the sink has taken
        double sinkFrames = 0; // what the sink held of them, not yet played
        bool playing = false;
        Clock::time_point at;
    };

    PulseAudioDevice* device;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr; // writes what a short fill left requested
    pa_time_event* tick = nullptr;  // asks the timing, watches for answers
    bool running = false;
    bool deadlineHit = false; // connect(): its deadline passed
    pa_sample_spec spec{};
    std::string serverName; // under the lock
    uint32_t rate = 44100;
    bool priorityAsked = false;
    // Under the lock.
    Client* client = nullptr;
    bool streamWanted = false; // start() was called: the stream is made once the server has greeted us
    bool failed = false;
    bool paused = false;   // corked: the write callback writes nothing
    bool flushed = false;  // the server dropped what it held (or holds nothing yet), and nothing has been written since
    bool draining = false; // playing out what the server holds: the write callback writes nothing
    pa_operation* drainOperation = nullptr; // the drain under way
    float volume = 1.0f;
    int awaiting = 0;                 // requests sent whose answer has not come
    Clock::time_point awaitingSince;  // the last answer, or the first request after none awaited
    bool tickPending = false;         // the tick's timing request has not been answered
    bool placing = false;             // a timing request that places the writes since a flush is on its way
    WriteRecord record;
    uint64_t takenEnd = 0;            // the output frame after the last one taken from the engine
    std::optional<Timing> timing;
    std::array<int64_t, 16> readSteps{}; // how far the read index moved between the last replies, while playing
    size_t readStepCount = 0;
    bool rewriteAsked = false;        // a rewrite waits for the server's timing
    std::optional<uint64_t> rewriteAwaited; // the engine was asked to render again from this output frame
    Clock::time_point rewriteAwaitedSince;
    uint64_t rewriteCover = 0;        // frames of a rewrite still to be written over what the server held
    Clock::time_point rewritePlacedAt; // when the server said where it read, for the rewrite under way
};

PulseAudioDevice::PulseAudioDevice() = default;

PulseAudioDevice::~PulseAudioDevice() { close(); }

bool PulseAudioDevice::serverAnswers(std::chrono::milliseconds timeout)
{
    try {
        Connection connection(nullptr);
        connection.connect(true, timeout);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PulseAudioDevice::serverListens()
{
    try {
        Connection connection(nullptr);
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
    auto connection = std::make_unique<Connection>(this);
    connection->connect(false, connectTimeout);
    // The server converts any whole rate to its sink's; a rate it cannot take is converted by the graph instead.
    connection->rate = serverRate(preferred.sampleRate).value_or(48000);
    connection->volume = volume_;
    failure_.store(0, std::memory_order_relaxed);
    outputGone_.store(false, std::memory_order_relaxed);
    stoppedAnswering_.store(false, std::memory_order_relaxed);
    heardFrames_.store(0, std::memory_order_relaxed);
    // The ring holds the server's whole target and a request more, so that a resume or a rewrite hands the server
    // all it wants at once.
    const auto target = static_cast<uint32_t>(std::ceil(static_cast<double>(connection->rate) *
                                                        std::chrono::duration<double>(targetLatency).count()));
    Configuration configuration{AudioFormat{static_cast<double>(connection->rate), 2}, framesPerRequest,
                                target + framesPerRequest};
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
                                  std::to_string(answerTimeout.count() / 1000) + " seconds"};
    }
    return Failure{outputGone_.load(std::memory_order_relaxed), pulseText(error)};
}

} // namespace PlivonKit
