#pragma once
// What the sound-server output knows of its stream at the server, and every rule it keeps about it, in one place: a
// plain value with no threads and no libpulse, changed only under the device's lock, with the time passed in by the
// caller (the engine's TickClock). PulseAudioDevice is a thin adapter: it hands this the owner's commands, the
// server's replies and the frames the engine renders, and carries out what each asks of the server (Requests; each
// Write through writeRendered, ServerBuffer.h, the one routine the tests' server in miniature shares). Tests drive it
// directly over timelines of their choosing.
//
// The stream. The server keeps a buffer of the stream and its sink reads from it; the record (WriteRecord) says which
// output frames each write carried, so a timing reply's read index and sink latency tell which frame is being heard.
// Paused, the stream is corked: the server keeps what it holds and nothing more is written. Once the server has
// answered the cork, its replies say where the stream stopped: at the read index alone. A sink that can rewind takes
// back what it had mixed and not played, and the read index with it; one that cannot (a pipe) plays out all it
// took. What the reply says the sink holds is then no audio of ours still to come (what follows in the sink's buffer
// is silence or other streams'): taken off the read index, as while playing, it heard again the 3 to 12 ms a pipe
// sink had in hand, and the 20 ms of a null sink's block. A flush drops what the server holds; what is written next
// lands where the server reads, which its next reply says.
//
// A new rate without a break (the rewrite). The engine renders again at the new rate from an output frame the device
// names, and the new frames go over what the server holds from where that frame was written. Its steps:
//   idle                        nothing under way;
//   askingWhereTheServerReads   the server's timing was asked; its reply places the new audio a margin beyond
//                               where the sink reads: the sink's block (SinkBlockEstimate) and `rewriteSlack`, the
//                               time the new audio is allowed to reach the server in;
//   awaitingTheNewAudio         the engine was asked to render again from `renderFrom`; until those frames come
//                               (Taken::replaces), frames of before are held back, for the engine drops them. The
//                               new audio is then gathered (the device keeps it aside) until it covers all the
//                               server held from its place, and goes out in one write: written a piece at a time,
//                               a piece late would leave the old audio beyond the last piece for the sink to play;
//   coveringWhatTheServerHeld   what the server held and the gathering could not take (more than the device keeps
//                               aside) is written over, though the server did not ask for it.
// New audio that comes later than its slack allows would land where the sink may have read already: it is not
// written there. The server is asked again, with twice the slack, and the new rate starts that much later; nothing
// is heard twice and nothing is left out. Paused, nothing plays: the server drops what it holds and the new audio
// goes in where it reads; a second change while paused starts from that same frame again.
//
// The server's answers. Every request sent is counted until answered; a server that leaves one unanswered for
// `answerTimeout` has stopped answering. From `writeHoldAfter` on, nothing more is written until it answers: what a
// hung server still has to read would otherwise be played when it wakes, after the player has given it up.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/SinkBlockEstimate.h"
#include "PlivonKit/Audio/WriteRecord.h"
#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

class ServerStreamState {
public:
    using TimePoint = TickClock::TimePoint;

    enum class Rewrite { idle, askingWhereTheServerReads, awaitingTheNewAudio, coveringWhatTheServerHeld };

    /// How long the server may leave a request unanswered before it counts as gone: longer than any stall a working
    /// server has (a sink being switched, a Bluetooth device waking), short enough to say so soon.
    static constexpr std::chrono::milliseconds answerTimeout{3000};
    /// An answer overdue this long holds back further writes until it comes.
    static constexpr std::chrono::milliseconds writeHoldAfter{250};
    /// Beyond the sink's block, how far ahead of where the sink reads a rewrite places the new audio: the time its
    /// frames have to reach the server. The engine renders them within a few milliseconds of the reply, also on a
    /// busy machine; the rest is for the server, which may be slower to read them than to answer.
    static constexpr std::chrono::milliseconds rewriteSlack{20};
    /// Of the slack, what is left for the server to take in the new audio once it is written.
    static constexpr std::chrono::milliseconds rewriteLanding{5};
    /// How long frames of before a rewrite are held back for its new audio: the engine renders it at once; when it
    /// never comes as the engine's frames say (their mark was lost), the server is asked again.
    static constexpr std::chrono::milliseconds newAudioWaitLimit{200};

    /// A timing reply of the server, as libpulse gives it.
    struct Timing {
        std::optional<int64_t> read;  ///< stream frames the sink has taken; absent when not known (a flush since)
        std::optional<int64_t> write; ///< the end of what was written, our writes since the request counted in
        double sinkFrames = 0;        ///< what the sink holds of what it took, not yet played
        bool playing = false;         ///< the sink plays the stream
        TimePoint at{};               ///< when the server said so
    };

    /// What a change asks of the server, carried out in this order. Nothing: every field false or absent.
    struct Requests {
        bool flush = false;                 ///< the server drops what it holds of the stream
        std::optional<uint64_t> renderFrom; ///< the engine renders again from this output frame (rewriteFrom; tell
                                            ///< renderRequested() the number it answers)
        bool askTiming = false;             ///< the server's timing is asked (pa_stream_update_timing_info)
        bool operator==(const Requests&) const = default;
    };

    /// What becomes of frames the engine handed over (offer()).
    struct Write {
        enum class Kind {
            drop,   ///< not written: held back for a rewrite's new audio, or new audio too late for its place
            append, ///< written at the end of what the server holds
            at,     ///< written at stream frame `position`, over what the server held from there, after the frames
                    ///< kept aside (`kept` of them)
            keep,   ///< kept aside, after the `kept` frames kept so far, to go out with the rest of the new audio
        };
        Kind kind = Kind::append;
        int64_t position = 0;
        uint32_t kept = 0;
        Requests requests;
        /// at: how long after the server said where it reads the new audio went to its place.
        TickClock::Duration sinceReply{};
        /// drop: the new audio came too late for its place; the server is asked again (requests.askTiming).
        bool late = false;
    };

    /// A stream at `rate`, on a device that can keep `keepableFrames` frames aside.
    explicit ServerStreamState(double rate = 44100, uint32_t keepableFrames = 1u << 20);

    // The server's answers.
    /// A request was sent whose answer is awaited.
    void sent(TimePoint now);
    /// The server answered a request: it still answers, whatever else waits.
    void answered(TimePoint now);
    bool awaitsAnswer() const { return awaiting_ > 0; }
    /// Whether a request has waited longer than answerTimeout.
    bool stoppedAnswering(TimePoint now) const;
    /// Whether writes wait for an overdue answer (writeHoldAfter).
    bool holdsWrites(TimePoint now) const { return awaiting_ > 0 && now - awaitingSince_ > writeHoldAfter; }

    // The stream's life and the owner's commands.
    /// A new stream: it holds nothing, and starts corked while paused() says so.
    void created();
    void pause();
    void resume();
    /// The server drops what it holds (the owner flushes while paused).
    void flush();
    void drainStarted() { draining_ = true; }
    /// A drain under way was cut short (a pause or play meanwhile), or it ended: then the stream idles corked.
    void drainEnded(bool playedOut);
    /// The server played all it held and found nothing more: the sink's read index stands.
    void ranDry() { block_.restart(); }
    /// The server answered the cork of this pause: its replies from now on were made with the stream stopped, and
    /// say where (the read index; see above).
    void corkAnswered() { corkAnswered_ = paused_; }
    bool paused() const { return paused_; }
    bool draining() const { return draining_; }
    /// Whether the server holds nothing of ours since a flush (or a new stream), with nothing written since.
    bool flushed() const { return flushed_; }
    /// Whether the stream plays at the server as far as we know: not paused, not idle after a drain.
    bool plays() const { return !paused_; }

    // The rewrite.
    /// A new rate: what the server holds from a little beyond where it reads is to be rewritten.
    Requests rewrite(TimePoint now);
    /// The engine numbered the request to render again (Requests::renderFrom) `request`: its new audio comes with it.
    void renderRequested(uint64_t request) { rewrite_.awaiting.request = request; }
    Rewrite rewriteStep() const { return rewrite_.step; }
    static std::string_view name(Rewrite step);

    // The server's timing.
    /// A timing reply came: the record is placed, the frame being heard and the sink's block are noted, and a rewrite
    /// that asked for it is placed.
    Requests timing(const Timing& reply, TimePoint now);

    // Writing.
    /// How many frames to take from the engine and write now, when the server asks for `requested`: none while
    /// paused, draining or holding writes back, and at least what a rewrite still has to cover.
    uint64_t framesToWrite(uint64_t requested, TimePoint now) const;
    /// Frames the engine handed over. Says what to do with them and notes it as done.
    Write offer(const AudioDevice::Client::Taken& taken, TimePoint now);
    /// The output frame after the last one written.
    uint64_t takenEnd() const { return takenEnd_; }
    /// Frames of new audio kept aside so far: the device takes no more at once than it can keep beside them.
    uint32_t keptFrames() const { return rewrite_.awaiting.kept; }

    /// The output frames heard by now: what the sink has taken, less what it holds, and what it has played since it
    /// said so while the stream plays; where the stream stopped, once a reply made after the cork took effect says
    /// so; as far as anything was written there; absent before a reply placed anything.
    std::optional<uint64_t> heardFrames(TimePoint now);

    /// How far beyond the read index a rewrite places the new audio now, in frames.
    int64_t rewriteMarginFrames() const;
    const WriteRecord& record() const { return record_; }
    const SinkBlockEstimate& sinkBlock() const { return block_; }

private:
    /// Asks the engine to render again from `frame`; its new audio goes to `at` (absent: at the end), placed by the
    /// server's reply made at `placedAt`.
    Requests renderAgainFrom(uint64_t frame, std::optional<int64_t> at, TimePoint placedAt, TimePoint now);
    /// Places the rewrite by the reply just noted.
    Requests placeRewrite(TimePoint now);
    /// Back to idle, with nothing of the rewrite left: the one place a rewrite ends (done, or the stream flushed or
    /// made anew).
    void endRewrite() { rewrite_ = {}; }
    /// Whether frames written now at stream frame `position` reach the server before the sink may read there.
    bool inTime(int64_t position, TimePoint now) const;
    double framesIn(TickClock::Duration duration) const;

    double rate_;
    uint32_t keepable_;

    // In every step of the rewrite.
    // The server's answers.
    int awaiting_ = 0;          // requests sent whose answer has not come
    TimePoint awaitingSince_{}; // the last answer, or the first request after none awaited
    // What the owner wants.
    bool paused_ = true;    // corked: the server plays nothing, nothing is written
    bool draining_ = false; // the server plays out what it holds: nothing is written
    bool corkAnswered_ = false; // paused, and the server has answered the cork
    // The stream at the server.
    bool flushed_ = true;   // the server holds nothing of ours, and nothing has been written since
    bool placing_ = false;  // a timing request that places what was written since a flush is on its way
    WriteRecord record_;
    uint64_t takenEnd_ = 0; // the output frame after the last one written
    std::optional<Timing> timing_; // the last reply that said where the sink reads
    bool stoppedAtRead_ = false;   // it was made with the stream corked, after the cork took effect
    SinkBlockEstimate block_;

    /// The rewrite: its step, and what holds in which. Each step is entered with its own fields new (a step's
    /// struct is replaced whole), so nothing of an earlier step or rewrite is read in a later one; idle is the
    /// value made by `{}`.
    struct RewriteUnderWay {
        Rewrite step = Rewrite::idle;
        /// askingWhereTheServerReads and awaitingTheNewAudio: the time the new audio has to reach its place (see
        /// rewriteSlack), doubled by each attempt that came too late.
        std::chrono::milliseconds slack = rewriteSlack;
        /// Frames of what the server held still to be written over, from where the new audio ends: set by the
        /// placing (awaitingTheNewAudio), counted down by the writes (coveringWhatTheServerHeld, and
        /// askingWhereTheServerReads when a new change comes while covering); 0 when idle.
        int64_t cover = 0;
        /// askingWhereTheServerReads only.
        struct Asking {
            bool holding = false; // asked again after new audio came too late: what comes until the next placing
                                  // does not follow what the server holds
            bool resumed = false; // asked while paused, and resumed before the reply
        } asking;
        /// awaitingTheNewAudio only.
        struct Awaiting {
            uint64_t renderFrom = 0;   // the newest frame the engine was asked to render again from
            uint64_t request = 0;      // and the request's number (renderRequested())
            std::optional<int64_t> at; // where its new audio goes; absent: at the end of what the server holds
            TimePoint askedAt{};       // when the engine was asked
            TimePoint placedAt{};      // when the server made the reply that placed it
            // The new audio gathered to go out in one write.
            uint32_t kept = 0;       // frames kept aside so far
            uint32_t keepFor = 0;    // how many go out in one write
            uint64_t keptFirst = 0;  // the output frame of the first one kept
        } awaiting;
    };
    RewriteUnderWay rewrite_;
};

} // namespace PlivonKit
