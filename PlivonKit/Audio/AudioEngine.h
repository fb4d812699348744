#pragma once
// The audio graph: player node -> varispeed -> main mixer -> output device, fixed.
//
// Lifecycle: made with its device (stopped); connect() sets the format the node's buffers come in; start() opens
// the device and runs the graph (throws AudioEngineError); stop() closes the device. The node and the varispeed
// stay usable throughout; buffers scheduled while stopped play once the engine runs and the node plays.
//
// Threads:
// - the owner's thread (the main thread) calls connect/start/stop; controlMutex_ keeps a stray second caller safe;
// - the render thread ("audioRender", only for clock-paced devices, at real-time priority where the system or the
//   desktop's RealtimeKit grants it: see RealtimePriority) renders the graph ahead of the device into the hand-over
//   ring and tells the node how far the device has played. It never allocates, locks, logs or waits on anything but
//   the device's next read; when the node's completions or the output's log lines are due it rings the notifier;
// - the thread that tells the node to play (the buffering engine's scheduling queue) renders the node's first audio
//   itself and lets a device that waited for it play, so a seek is heard without waiting for the render thread and
//   the notifier; it and the render thread take turns by the node's render claim;
// - the device's thread copies frames out of the ring through the Client calls, which never allocate, lock, log or
//   wait; underruns are counted in an atomic. What the device does around them is its own: PortAudio's callback and
//   the null device's timer do nothing more, while the sound server's loop thread (libpulse) runs every callback
//   under the loop's lock, which the engine's commands also take for a moment, and allocates what libpulse
//   allocates for a request. The render thread never waits on it. A sound server also makes Client calls from within
//   a command, on the thread that gives it (a resume writes what the ring holds, a rewrite asks to render again, and
//   either may report the server gone), and reports a failure from within start();
// - the notifier thread ("audioNotifier") runs the node's completions, writes the output's log lines, lets a device
//   that waited for the ring play, tells the owner of a device's failure and where the output stopped (see below).
// A hand-paced (virtual) device renders on its driver's thread instead of a render thread.
//
// A buffer counts as consumed once the device has played out its last frame: rendered, read from the ring and
// passed through the device's own latency. So what the owner hears about is what has been heard.
//
// The output's state - playing, waiting for the ring to hold the new audio, paused, draining, closed - is one
// AudioOutputState, changed in one place by the owner's commands, the node's stops, the render side's reports and the
// device's failure; see there for each phase. The owner's thread, the notifier and the thread that starts or stops
// the node playing change it under the output's lock and carry out on the device what each change asks; the render
// and device threads see only its RenderView.
//
// Pausing the output. pauseOutput() stops the sound at once and keeps everything not yet heard: the device stops
// taking frames (a sound server's stream is corked; a device that cannot stop asking gets silence), the ring keeps
// what the graph rendered and the node its schedule, so resumeOutput() plays on from the very next frame. A paused
// output costs nothing: nothing reads, so nothing renders. A node stop (a seek, a stop) drops what the device and the
// ring hold of the old schedule, and the device waits, paused, until the ring holds a ring's worth of the new
// schedule: the new audio then starts whole, with nothing of the old before it.
//
// Where the output stopped. A sound server learns which frame its stream stopped at only from its answer to the
// cork, a moment after pauseOutput(); until then positionBeingHeard() tells what it said at its last timing tick, up
// to a tick (43 to 55 ms) behind. pauseOutputAndTellPosition() pauses and tells its handler the position once the
// device has said (Client::pauseSettled), on the notifier thread, never making the owner's thread wait for the
// server: a device that knows when it pauses is answered at once, and a device that fails (a server that leaves the
// cork unanswered fails after ServerStreamState::answerTimeout), the output playing again, or stop() end the wait with
// the best position known then.
//
// Draining the output. At the end of the audio the last frames are reported heard by the device's latency, which a
// sound server under load reports short: a pause there would cut what the server still holds. drainOutput() silences
// like pauseOutput() as far as the graph goes, but lets the device play out what it holds before it pauses itself.
//
// Changing the rate. The rate stage sits before the ring and the device, so a new rate would be heard only after
// what they hold at the old one. Each render cycle notes which node frames it turned into which output frames, so an
// output frame leads back to its node frame. On a device that can rewrite what it holds (a sound server), setRate()
// with the node playing asks the device to rewrite: on its own thread it names the output frame just ahead of the one
// it plays (Client::rewriteFrom), the render side drops what the ring holds and renders again from that frame's node
// frame at the new rate (before it renders another cycle, also in the middle of filling the ring), and the device
// writes the new frames over what it holds from there. The sound goes on
// throughout. On another clock-paced device, setRate() pauses the device, drops what the ring holds and renders
// again from the frame after the last one the device took (the device plays out what it holds, which it cannot say
// exactly); the device waits, paused, for the ring as after a node stop, and a run of changes (a drag of the slider,
// by the engine's clock) restarts the output only once (see AudioOutputState::rateRunGap). Either way the converter starts on the frames before the new audio, so that its
// filter has the music to work on and no tick of its empty start is heard; nothing of the source is repeated or left
// out beyond what the filter smears.
//
// The main mixer maps the graph's channels to the device's: mono goes to both sides, stereo side to side, further
// channels are left out; a mono device gets the mean of left and right. The volume applies after the ring (see
// setVolume).

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/AudioOutputState.h"
#include "PlivonKit/Audio/AudioRingBuffer.h"
#include "PlivonKit/Audio/CompletionNotifier.h"
#include "PlivonKit/Audio/PlayerNode.h"
#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Audio/Varispeed.h"
#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

class AudioEngine final : private AudioDevice::Client, private Varispeed::Input {
public:
    /// A stopped engine that plays through the device `choice` gives each time it starts from stopped (the
    /// environment's choice when none is given: see AudioDevice::defaultChoice), keeping its rules about time by
    /// `clock`.
    explicit AudioEngine(AudioDevice::Choice choice = AudioDevice::defaultChoice(),
                         std::shared_ptr<const TickClock> clock = TickClock::steady());
    /// A stopped engine that plays through `device`, always.
    explicit AudioEngine(std::shared_ptr<AudioDevice> device,
                         std::shared_ptr<const TickClock> clock = TickClock::steady());
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    /// The graph's source (shared, so a buffering engine can hold it).
    const std::shared_ptr<PlayerNode>& playerNode() const { return playerNode_; }
    /// The graph's rate stage.
    const std::shared_ptr<Varispeed>& varispeed() const { return varispeed_; }
    /// The device it plays through, or played through last; absent before its first start when it chooses one.
    std::shared_ptr<AudioDevice> device() const;

    /// Sets the playback rate (clamped as Varispeed::setRate does); heard from the frame being heard, not after what
    /// the output holds at the old rate (see above). Owner's thread.
    void setRate(float rate);

    /// Connects node -> varispeed -> main mixer in `format` (initially 44.1 kHz stereo). A change of format while
    /// running stops the engine; start() it again.
    void connect(const AudioFormat& format);
    AudioFormat format() const;

    /// Chooses the device (see the constructor), opens it and runs the graph; does nothing when running. Throws
    /// AudioEngineError (with the backend's text) when the device cannot be opened or the connected format cannot be
    /// played.
    void start();
    /// While running, chooses the device again: when the choice is now another device (the sound server answers
    /// where PortAudio played), stops and starts again on it; the node keeps its schedule. Throws as start() does,
    /// and is then stopped. Owner's thread, while nothing needs to be heard (before a play from stopped).
    void chooseOutputAgain();
    /// Closes the device and halts the graph; the node keeps its schedule. Does nothing when stopped.
    void stop();
    bool isRunning() const;

    /// The output's gain, 0...1, initially 1. It applies after everything the graph has rendered ahead (at the
    /// device, where the device can apply it), so a change is heard at once.
    float volume() const;
    /// Sets the gain, clamped to 0...1; a value that is not a number is ignored. Owner's thread.
    void setVolume(float volume);

    /// Silences the output at once, keeping everything not yet heard; also before start(). Owner's thread.
    void pauseOutput();
    /// Plays on from the very next frame (once the ring holds the new audio after a node stop). Owner's thread.
    void resumeOutput();
    /// At the end of the audio: nothing more of the graph is played, the device plays out what it holds and then
    /// pauses, as after pauseOutput() (a device that cannot drain pauses at once). Owner's thread.
    void drainOutput();
    /// Whether the owner paused the output.
    bool isOutputPaused() const;
    /// The frame after the last one the device has played out, as the position the node's schedule gives it
    /// (PlayerNode::scheduleBuffer): to the frame, where a pause holds and resumeOutput() goes on, and from where the
    /// schedule can be made again with nothing heard twice or left out. Absent while stopped, when the buffer there
    /// has no position, or when nothing scheduled is left to hear. While the output plays it moves on at once.
    /// Owner's thread.
    std::optional<int64_t> positionBeingHeard();
    /// What pauseOutputAndTellPosition() tells: the position being heard once the output has stopped.
    using PositionHandler = std::function<void(std::optional<int64_t> position)>;
    /// Silences the output as pauseOutput() does, and tells `handler`, once, on the notifier thread,
    /// positionBeingHeard() as soon as the device has said where it stopped (see above); what it tells is absent as
    /// positionBeingHeard()'s is. Owner's thread; never waits.
    void pauseOutputAndTellPosition(PositionHandler handler);
    /// The output's phase now (diagnostics and tests).
    AudioOutputState::Phase outputPhase() const;
    /// Tells `handler`, on the notifier thread, when the device fails and plays no more (the sound server went
    /// away, or the output it played to), with what went wrong. The engine stays running in name until stop();
    /// start() tries again.
    void setDeviceFailureHandler(std::function<void(const AudioDevice::Failure& failure)> handler);
    /// The device's format while running; absent otherwise.
    std::optional<AudioFormat> outputFormat() const;

    /// How often the device found the graph behind and played silence, since the last start.
    uint64_t underrunCount() const { return outputLog_->underruns.load(std::memory_order_relaxed); }
    /// Waits until every completion of a buffer consumed so far has run (or been dropped by a stop). Not from a
    /// completion.
    void waitForCompletions();
    /// Frames the graph has rendered that the device has not read yet (diagnostics and tests); 0 while stopped.
    size_t renderedAheadFrames() const;
    /// Whether the render thread got real-time priority (from the system or from the desktop); absent while stopped,
    /// for hand-paced devices, and until the answer is known (the thread asks as it starts; the desktop, where asked,
    /// answers a moment later).
    std::optional<bool> renderThreadIsRealtime() const;

private:
    // AudioDevice::Client
    void readOutput(float* interleaved, uint32_t frames) noexcept override;
    void renderGraph(uint32_t frames) noexcept override;
    void afterRead() noexcept override;
    Taken readAvailable(float* interleaved, uint32_t frames) noexcept override;
    uint64_t rewriteFrom(uint64_t frame) noexcept override;
    void latencyChanged() noexcept override;
    void pauseSettled() noexcept override;
    void deviceFailed() noexcept override;
    // Varispeed::Input: the player node.
    void pull(float* interleaved, uint32_t frames) noexcept override;

    // The underrun count and its log line, shared with the notifier, which writes the line.
    struct OutputLog {
        OutputLog(Logger logger, std::shared_ptr<const TickClock> clock)
            : logger(std::move(logger)), clock(std::move(clock))
        {
        }
        const Logger logger;
        const std::shared_ptr<const TickClock> clock;
        std::atomic<uint64_t> underruns{0};
        std::mutex mutex; // protects the fields below; never taken on the render or device thread
        uint64_t reported = 0;
        std::optional<TickClock::TimePoint> lastLine;
        /// Writes the count if it moved since the last line, at most once a second unless `now`.
        void report(bool now);
        void restart();
    };

    // The output: its device and its state, shared with the node's transport hooks and the notifier (both may run
    // while the engine is being destroyed). The owner's and the notifier's threads change the state under `mutex`,
    // and carry out on the device what the change asks, in order; the render and device threads only read `view` and
    // report through the atomics after it.
    struct Output {
        explicit Output(Logger logger) : logger(std::move(logger)) {}
        const Logger logger;
        std::mutex mutex; // protects the fields below it; never taken on the render or device thread
        std::shared_ptr<AudioDevice> device; // the engine's, replaced only while stopped
        AudioOutputState state;
        float volume = 1.0f;
        std::function<void(const AudioDevice::Failure&)> onFailed;
        /// The state's RenderView, packed: published after the device paused and before it plays again.
        std::atomic<uint64_t> view{AudioOutputState().renderView().packed()};
        /// Render side: the ring was filled for this prime, plus one; 0 when there is nothing to report.
        std::atomic<uint64_t> primedReport{0};
        /// Device thread: the device failed.
        std::atomic<bool> failedReport{false};
        /// What the engine scales the device's reads by: 1 when the device applies the volume itself.
        std::atomic<float> engineGain{1.0f};
        /// The render thread waits on it; a device read that leaves room, a node that starts playing and a
        /// change of the device's latency ring it.
        std::atomic<uint32_t> renderDoorbell{0};
        /// The notifier, rung when handlers wait for a position and a command may have ended their wait.
        std::weak_ptr<CompletionNotifier> notifier;
        /// pauseOutputAndTellPosition's handlers, waiting for the device to say where it stopped.
        std::vector<PositionHandler> positionWaiters;
        /// Handlers due, with the position to tell them (a stop found it before it closed the device).
        struct Answer {
            PositionHandler handler;
            std::optional<int64_t> position;
        };
        std::vector<Answer> positionAnswers;
        /// Since the device last paused, it has said where it stopped (or it knows when it pauses, or has not played
        /// since it opened).
        bool deviceStopped = true;
        /// Device thread: it said where it stopped (Client::pauseSettled).
        std::atomic<bool> stoppedReport{false};

        void wakeRenderer() noexcept;
        AudioOutputState::RenderView renderView() const noexcept
        {
            return AudioOutputState::RenderView::unpacked(view.load(std::memory_order_acquire));
        }
        /// Applies `event` to the state and carries out what it asks of the device. `restart` does the engine's
        /// part of a restart for a new rate, once the device is paused. Answers what the change asked. Under mutex.
        using Restart = std::function<void(AudioOutputState::Rewind)>;
        AudioOutputState::Effects applyLocked(const AudioOutputState::Event& event, const Restart& restart = {});
        void apply(AudioOutputState::Command command);
        /// Hands the volume to the device, or to the engine's reads where the device cannot apply it. Under mutex.
        void applyVolumeLocked() noexcept;
        /// Lets the device play if the render side reported the ring filled for the prime awaited.
        void applyPrimedReport();
        /// Notifier thread: takes the render side's and the device's reports.
        void service();
        /// Pauses the device, noting whether it has yet to say where it stopped. Under mutex.
        void pauseDevice();
        /// Rings the notifier when handlers wait for a position, for it to see whether their wait has ended. Under
        /// mutex.
        void ringIfWaiting();
    };

    // How the notifier reaches the engine to find a position, only while the engine lives.
    struct PositionHook {
        std::mutex mutex; // protects engine; held while the position is found
        AudioEngine* engine = nullptr;
    };
    /// Notifier thread: tells the handlers whose wait has ended where the output stopped.
    static void tellPositions(Output& output, PositionHook& hook);
    /// positionBeingHeard() under controlMutex_.
    std::optional<int64_t> positionBeingHeardLocked();

    /// Makes `device` the engine's and the output's. Under controlMutex_, while stopped.
    void adoptDevice(std::shared_ptr<AudioDevice> device);
    /// start() with `device`, under controlMutex_.
    void startLocked(std::shared_ptr<AudioDevice> device);
    void stopLocked();
    /// A restart for a new rate, once the device is paused: asks the render side to render again from the frame
    /// after the last one the device took. Under controlMutex_ and the output's lock.
    void restartRendering(AudioOutputState::Rewind from);
    /// One claim of the node's render state: sees a stop, tells the node what has been heard, then renders
    /// `frames` frames (or, with `topUp`, until the ring is nearly full). Real-time safe.
    void renderPass(uint32_t frames, bool topUp) noexcept;
    /// renderPass() once the claim is held; lets it go.
    void renderClaimed(uint32_t frames, bool topUp) noexcept;
    /// The node started playing: renders its first audio on the calling thread and lets a device that waited for it
    /// play at once, rather than after a turn of the render thread and then of the notifier (a seek is heard that
    /// much sooner). Whatever renders holds the node's claim, so this thread and the render thread take turns. Not
    /// while the calling thread holds the claim.
    void renderOnPlay();
    /// One pass through the graph into the ring (at most maximumCycleFrames frames).
    void renderCycle(uint32_t frames) noexcept;
    /// Whether the device asked for a rewrite the render side has not taken yet.
    bool rewriteAsked() const noexcept
    {
        return rewriteAsks_.load(std::memory_order_acquire) != rewriteAsksTaken_;
    }
    /// Takes the device's newest ask for a rewrite: renders again from the frame it named on and marks where the new
    /// frames begin in the ring. Under the claim.
    void takeRewrite() noexcept;
    /// Renders again from the node frame output frame `outputFrame` was made of, dropping what the ring holds. The
    /// converter first takes the frames before it, without output, so that it starts with the music in its filter.
    void rewindToOutputFrame(uint64_t outputFrame) noexcept;
    void renderLoop() noexcept;
    /// After a device read: wakes the render thread when the ring needs more.
    void afterDeviceRead(bool short_) noexcept;
    /// Scales `frames` frames a device read by the volume, unless the device applies it.
    void applyVolume(float* interleaved, size_t frames) const noexcept;
    void mix(const float* input, float* output, uint32_t frames) const noexcept;
    /// The output frames the device has played out so far.
    uint64_t playedOutFrames() const noexcept;
    /// What the node is told has been heard: playedOutFrames(), less the retention for a rewind.
    uint64_t heardFrames() const noexcept;
    /// The node's audio frame (PlayerNode::audioFramesRendered) that output frame `outputFrame` was rendered from,
    /// by the cycles rendered lately; 0 for one older than them. Render side.
    uint64_t audioFrameOf(uint64_t outputFrame) const noexcept;
    /// The converter's input starts again at the node's audio frame `frame`.
    void anchorInput(uint64_t frame) noexcept;
    /// The node's silence the converter took before input position `position`.
    uint64_t inputSilenceBefore(double position) const noexcept;

    static constexpr uint32_t maximumCycleFrames = 1024;
    static constexpr uint64_t heardRetentionFrames = 1024;

    const Logger logger_ = Logger::kit("AudioEngine");
    const AudioDevice::Choice choice_;
    std::shared_ptr<AudioDevice> device_; // under controlMutex_; read by the render side while running
    std::shared_ptr<OutputLog> outputLog_;
    std::shared_ptr<PlayerNode> playerNode_;
    std::shared_ptr<CompletionNotifier> notifier_;
    std::shared_ptr<Varispeed> varispeed_;

    mutable std::mutex controlMutex_; // protects format_, running_, outputFormat_ and the start/stop sequence
    AudioFormat format_;
    bool running_ = false;
    std::optional<AudioFormat> outputFormat_;

    // Render state: set up by start() before any renderer runs, then used only under the node's render claim (by the
    // render thread, a thread that starts the node playing, or the hand-paced device's driver) until stop().
    uint32_t inputChannels_ = 2;
    uint32_t outputChannels_ = 2;
    double outputRate_ = 44100;
    std::unique_ptr<AudioRingBuffer> ring_;
    std::vector<float> graphScratch_; // varispeed output, graph channels
    std::vector<float> mixScratch_;   // mixer output, device channels
    uint64_t underrunsRung_ = 0;      // the count the notifier was last rung for
    // What each of the last cycles rendered: output frames from `outputStart` on, made of the node's audio frames
    // `audioStart`... (directly), or read at `inputStart` + step × k by the converter, whose input held `silence`
    // frames of the node's silence before that (no audio frame: the node ran dry).
    struct Cycle {
        uint64_t outputStart = 0;
        uint32_t outputFrames = 0;
        bool direct = true;
        uint64_t audioStart = 0;
        uint64_t audioEnd = 0;
        double inputStart = 0;
        double step = 1;
        uint64_t silence = 0;
    };
    // Sized by start() to reach back over all the ring and the device may hold (what a rewrite may name), for
    // cycles of the fewest frames a top-up renders; never resized while rendering.
    std::vector<Cycle> cycles_;
    uint64_t cycleCount_ = 0;
    // A rate change asks the render side, under the node's render claim, to render again from what output frame
    // `rewindFrom_` was made of (rewindFromStart: from the first buffer not yet heard).
    static constexpr uint64_t rewindFromStart = UINT64_MAX;
    bool rewindAsked_ = false;
    uint64_t rewindFrom_ = 0;
    // A rewrite: the device thread asks (the frame, then the count of asks, which numbers the request); the render
    // side takes the newest ask under its claim and marks where the new frames begin in the ring (the index, unset
    // while it changes, then the frame they replace and the request, then the index again), for the device's reads.
    std::atomic<uint64_t> rewriteFrame_{0};
    std::atomic<uint64_t> rewriteAsks_{0};
    uint64_t rewriteAsksTaken_ = 0;
    // The ring's first frame after the last node stop: a rewrite asked from a frame before it is of the old schedule.
    uint64_t framesBeforeStop_ = 0;
    static constexpr uint64_t noMark = UINT64_MAX;
    std::atomic<uint64_t> rewriteMarkIndex_{noMark};
    std::atomic<uint64_t> rewriteMarkReplaces_{0};
    std::atomic<uint64_t> rewriteMarkRequest_{0};
    // The converter's input position for the first cycle after a rewind that primed it.
    std::optional<double> primedInputStart_;
    // The converter's input since the cycles' inputStart was last set to a node frame: the position of the next
    // frame it takes, and where it took the node's silence, and how much (the oldest stretches added up, long read).
    struct InputSilence {
        uint64_t start = 0;
        uint64_t frames = 0;
    };
    static constexpr size_t inputSilenceHistory = 16;
    uint64_t inputTaken_ = 0;
    std::array<InputSilence, inputSilenceHistory> inputSilences_{};
    size_t inputSilenceCount_ = 0;
    uint64_t inputSilenceRead_ = 0;
    // What markHeard is told lags this far behind what the device has played, so that a rewind still finds the node
    // frames before the one it renders again from, to prime the converter with (set by start()).
    uint64_t heardRetention_ = 0;
    uint64_t reportedPrime_ = 0; // the last primedReport the render side made
    // A stop seen while the output still played (primeAtStop_ its view's prime), until a view shows it taken.
    bool stopAwaitsOutput_ = false;
    uint32_t primeAtStop_ = 0;

    std::thread renderThread_;
    // Made and withdrawn under controlMutex_; asked by the render thread as it starts.
    RealtimePriority::Request renderPriority_;
    std::atomic<bool> renderRunning_{false};
    std::shared_ptr<const TickClock> clock_;
    std::shared_ptr<Output> output_;
    // How the node's play hook reaches the engine, only while it lives.
    struct PlayHook {
        std::mutex mutex; // protects engine; held while the hook runs
        AudioEngine* engine = nullptr;
    };
    std::shared_ptr<PlayHook> playHook_ = std::make_shared<PlayHook>();
    std::shared_ptr<PositionHook> positionHook_ = std::make_shared<PositionHook>();
    // Below this much audio ahead of the device, every device read wakes the render thread (set by start()).
    static constexpr double wakeLeadSeconds = 0.1;
    size_t wakeLeadFrames_ = 0;
};

} // namespace PlivonKit
