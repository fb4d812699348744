#pragma once
// The disc player: one AudioDisc played as one continuous stream of frames through the audio graph
// (player node -> varispeed -> main mixer), read ahead by an AudioBufferEngine.
//
// Lifecycle: made once per process (`shared()`, with the executors the application configured) or by tests with
// an environment of their own (`make`). A disc is inserted (stopped at the start of its sequence, optionally
// playing), played, paused, sought and slid through, and ejected; every change is reported synchronously through
// the on... callbacks.
//
// Threads: every operation and every callback runs on the main thread; the player holds no lock. The buffering
// engine's events arrive on its queues and are posted to the main executor, tagged with the disc they belong to and
// the engine's generation; events of another disc or of before the last reset are dropped there.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/TickClock.h"
#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/Platform/Uuid.h"
#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"
#include "PlivonKit/Playback/AudioDiscPlayerError.h"
#include "PlivonKit/Playback/BufferReserve.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

class AudioDisc;
class AudioEngine;
class CueSheet;
class MainExecutor;
class PlayerNode;
class SerialQueue;
class Trigger;
class Varispeed;

} // namespace PlivonKit

namespace PlivonTest {
struct AudioDiscPlayerTestAccess;
}

namespace PlivonKit {

class AudioDiscPlayer {
public:
    /// Transport state.
    enum class State { stopped, playing, paused };

    /// What follows the end of a track. Stored and shown by its raw text.
    class RepeatMode {
    public:
        enum Value {
            none,  ///< "None"
            track, ///< "Current Track"
            disc,  ///< "Entire Disc"
        };
        constexpr RepeatMode(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        /// Exact match of a raw text; absent otherwise (also for another case of letters).
        static std::optional<RepeatMode> fromRawValue(std::string_view rawValue);
        static constexpr std::array<Value, 3> allCases{none, track, disc};
        std::string rawValue() const;
        std::string id() const { return rawValue(); }

    private:
        Value value_;
    };

    /// Vinyl speed conversions. The player does not apply them; the rate control sets `playbackRate` to one.
    class PlaybackRatePreset {
    public:
        enum Value { newBeat, v45as33, v33as45, v45as78, v33as78, v78as45, v78as33 };
        constexpr PlaybackRatePreset(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static constexpr std::array<Value, 7> allCases{newBeat, v45as33, v33as45, v45as78, v33as78, v78as45, v78as33};
        std::string name() const;
        std::string id() const { return name(); }
        /// The exact single-precision rate; the application compares rates bit for bit.
        float rate() const;

    private:
        Value value_;
    };

    /// Why a requested frame was or was not changed before use.
    class SanitizationReason {
    public:
        enum Value { noDisc, outOfDiscRange, inDisabledBonusSection, snappedToBlock, notNeeded };
        constexpr SanitizationReason(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }
        /// The text in the position log line.
        std::string_view text() const;

    private:
        Value value_;
    };

    struct SanitizedFrame {
        int64_t requestedFrame = 0;
        int64_t frame = 0;
        SanitizationReason reason = SanitizationReason::notNeeded;
        bool operator==(const SanitizedFrame& other) const
        {
            return requestedFrame == other.requestedFrame && frame == other.frame && reason == other.reason;
        }
    };

    /// Peak levels of both channels.
    struct AudioLevel {
        double left = 0;
        double right = 0;
        bool operator==(const AudioLevel&) const = default;
    };

    static constexpr int audioLevelSteps = 20;
    static constexpr float minimumPlaybackRate = 0.25f;
    static constexpr float maximumPlaybackRate = 3.0f;

    /// What a player runs on.
    struct Environment {
        /// Where the player's operations run and where the buffering engine's events are posted. Required.
        std::shared_ptr<MainExecutor> mainExecutor{};
        /// The output, kept as it is; absent: the one AudioDevice::defaultChoice picks each time the output starts
        /// from stopped (the sound server whenever one answers, else PortAudio; the device PLIVON_AUDIO_DEVICE
        /// names).
        std::shared_ptr<AudioDevice> audioDevice{};
        /// The buffering engine's queues; absent: queues with threads of their own.
        std::shared_ptr<SerialQueue> ioQueue{};
        std::shared_ptr<SerialQueue> schedulingQueue{};
        /// The waits before each new try of a failed read; absent: the buffering engine's own (tests shorten them).
        std::optional<std::vector<std::chrono::milliseconds>> readRetryDelays{};
        /// How the output is chosen each time it starts from stopped, in place of audioDevice (tests).
        AudioDevice::Choice audioOutput{};
        /// The time the rules about time read (a run of rate changes restarts the output once, the output's log
        /// lines come at most once a second); null: the steady clock. Tests pass a ManualTickClock and move it.
        std::shared_ptr<const TickClock> clock = TickClock::steady();
    };

    /// A player of its own (tests, tools). Throws std::invalid_argument without a main executor.
    static std::shared_ptr<AudioDiscPlayer> make(Environment environment);
    /// Sets the environment of the shared player; only a call before its first use counts. Answers whether it did.
    static bool configureShared(Environment environment);
    /// The process's one player, made on first use (from any thread, once). Without a configured main executor it
    /// logs a fault and throws AudioDiscPlayerError::notConfigured (and is made by the first call after
    /// configureShared).
    static AudioDiscPlayer& shared();

    ~AudioDiscPlayer();
    AudioDiscPlayer(const AudioDiscPlayer&) = delete;
    AudioDiscPlayer& operator=(const AudioDiscPlayer&) = delete;

    // Disc and buffering settings.
    /// The loaded disc, shared; null when the drive is empty.
    const std::shared_ptr<const AudioDisc>& disc() const { return disc_; }
    BufferReserve bufferReserve() const { return bufferReserve_; }
    /// Takes effect at the next insertion.
    void setBufferReserve(BufferReserve reserve) { bufferReserve_ = reserve; }
    AudioBlock block() const { return block_; }
    /// Takes effect at the next insertion (and at once in block snapping).
    void setBlock(AudioBlock block) { block_ = block; }

    // Repeat, shuffle and bonus tracks.
    bool bonusTracksDisabled() const { return bonusTracksDisabled_; }
    /// Calls onBonusTracksDisabledToggle on every write.
    void setBonusTracksDisabled(bool disabled);
    RepeatMode repeatMode() const { return repeatMode_; }
    /// Calls onRepeatModeChanged on every write.
    void setRepeatMode(RepeatMode mode);
    bool shuffle() const { return shuffle_; }

    // Rate, volume, amplifier and levels.
    bool rateControlsEnabled() const { return rateControlsEnabled_; }
    /// Switching off returns the rate to 1.0.
    void setRateControlsEnabled(bool enabled);
    bool amplifierEnabled() const { return amplifierEnabled_; }
    /// Switching off returns the volume to 1.0.
    void setAmplifierEnabled(bool enabled);
    float volume() const;
    void setVolume(float volume);
    void toggleMute();
    void decreaseVolume();
    void increaseVolume();
    float volumeBeforeMute() const { return volumeBeforeMute_; }
    AudioLevel audioLevel() const { return audioLevel_; }
    AudioLevel discreteAudioLevel() const { return discreteAudioLevel_; }

    // Transport.
    State state() const { return state_; }

    // Position and cues.
    int64_t absolutePosition() const { return absolutePosition_; }
    bool isSliding() const { return sliding_.has_value(); }
    int currentCueIndex() const { return currentCueIndex_; }
    std::optional<int> nextCueIndex() const { return nextCueIndex_; }
    int64_t nextKeyFrame() const { return nextKeyFrame_; }

    /// The last error. The player sets audioUnreadable or audioEndsEarly itself (and stops where the sound ended)
    /// when frames cannot be read.
    const AudioDiscPlayerError& error() const { return error_; }
    /// Logs the error's description unless it is noError.
    void setError(AudioDiscPlayerError error);

    // Callbacks, all on the main thread, inside the operation that caused them.
    std::function<void(State state)> onPlayerStateChanged;
    std::function<void(std::optional<int> index, Trigger trigger)> onCurrentCueIndexChanged;
    std::function<void(std::optional<int64_t> absolutePosition, Trigger trigger)> onAbsolutePositionChanged;
    std::function<void()> onDiscInserted;
    std::function<void()> onDiscEjected;
    std::function<void()> onSequenceChanged;
    std::function<void(float rate)> onPlaybackRateChanged;
    std::function<void(double level, Timecode timecode)> onBufferingLevelChanged;
    std::function<void(float volume)> onVolumeChanged;
    std::function<void(double left, double right)> onAudioLevelChanged;
    std::function<void(RepeatMode mode)> onRepeatModeChanged;
    std::function<void(bool disabled)> onBonusTracksDisabledToggle;
    /// Playback waits for a read of the disc's files that has not returned (everything read before it has been
    /// heard, or playback cannot start without it): the file and since when. Absent once the read answers, or once
    /// a seek, a stop or another disc gives up the wait.
    std::function<void(std::optional<AudioBufferEngine::ReadStall> stall)> onReadStalled;

    // Loading.
    /// Reads the URL as a cue sheet, builds its disc and inserts it into this player. Errors of reading,
    /// parsing and building leave the player as it was.
    void insertDiscFromURL(const Url& url, bool autoplay);
    void insertDiscFromCueSheet(const CueSheet& cueSheet, bool autoplay);
    /// Inserts a disc, connects and starts the audio graph and configures the buffering engine. Throws the audio
    /// engine's start error, or the error of making the disc's frame stream (logged; the disc then plays nothing),
    /// after the disc has become the player's disc and without starting it. The disc that is in already (the same
    /// id) keeps the frame stream it plays through, with the readers it holds: its files are not opened again, so
    /// it plays on when its folder has been moved meanwhile.
    void insertDisc(std::shared_ptr<const AudioDisc> disc, bool autoplay);
    void insertDisc(const AudioDisc& disc, bool autoplay);
    void eject();
    void play();
    void togglePause();
    void stop();

    /// Silences the output at once, as a pause does but leaving the state as it is, and hands `then` the frame after
    /// the last one heard, to the frame: where playFromFrame goes on with nothing heard twice and nothing left out,
    /// as after the disc is inserted again for new buffering settings. The position is a buffer or more behind it (a
    /// buffer is reported once its last frame has been heard, and the report takes a moment to arrive); this asks the
    /// output, which knows it once it has stopped: a sound server a moment later, when it answers the cork
    /// (AudioEngine::pauseOutputAndTellPosition). So `then` runs later, posted to the main thread; nothing waits. It
    /// gets the position when stopped, or when the output cannot tell (nothing of the disc on its way to it). A
    /// command that moves playback meanwhile wins, and `then` never runs: play or pause, a stop, a seek or a slide,
    /// another disc or an eject, the output's loss, or another silenceAtHeardFrame.
    void silenceAtHeardFrame(std::function<void(int64_t position)> then);
    /// Whether a silenceAtHeardFrame waits for the output to say where it stopped.
    bool awaitsHeardFrame() const { return silence_.has_value(); }

    // Seeking and sliding.
    SanitizedFrame sanitizeFrame(int64_t frame, bool snapToBlock) const;
    void playFromFrame(int64_t frame, bool snapToBlock, bool paused);
    void beginSliding();
    /// The frame slid to; absent without a disc.
    std::optional<int64_t> slideToFrame(int64_t frame, bool snapToBlock);
    void endSliding();

    // Tracks and subdivisions.
    /// Two seconds of frames; 0 without a disc.
    int64_t previousTrackThreshold() const;
    void playSequenceIndex(int position, int subdivision, bool paused);
    void playTrack(int trackIndex, int subdivision, bool paused);
    void previousTrack();
    void nextTrack();
    std::optional<int> currentSubdivision() const;
    void previousSubdivision();
    void nextSubdivision();
    void toggleShuffle();
    /// Shuffle on with `order` as the sequence, drawn by an earlier shuffle of the loaded disc (the sequence read
    /// before the disc was inserted again): no new draw. Then as toggleShuffle: back to the sequence's start, still
    /// playing or paused from there. Nothing without a disc, or for an order that is not a permutation of the
    /// places in the disc's track list.
    void restoreShuffle(std::vector<int> order);

    // Rate.
    float playbackRate() const;
    void setPlaybackRate(float rate);
    void increasePlaybackRate(int hundredths);
    void decreasePlaybackRate(int hundredths);
    void resetPlaybackRate();

    // Sequence.
    /// Places in `disc()->tracks()` in playing order (not track indexes, which skip a sheet's track without index
    /// points).
    const std::vector<int>& sequence() const { return sequence_; }
    std::optional<int> nextSequenceIndex() const;
    std::optional<int> previousSequenceIndex() const;
    std::optional<int> sequenceIndexAfter(int position) const;
    std::optional<int> sequenceIndexBefore(int position) const;
    std::optional<int> sequenceIndexOfCue(int cueIndex) const;
    std::optional<int64_t> sequenceKeyFrame(int position) const;
    /// The index (`AudioTrack::index`) of the track at a sequence position; absent outside the sequence.
    std::optional<int64_t> trackIndexInSequence(int position) const;

    /// The graph and the engine, for tools and tests.
    const std::shared_ptr<AudioEngine>& audioEngine() const { return audioEngine_; }
    AudioBufferEngine& bufferEngine() const { return *bufferEngine_; }
    /// Seeds the shuffle's generator (tests).
    void seedShuffle(uint64_t seed) { random_.seed(seed); }

private:
    friend struct PlivonTest::AudioDiscPlayerTestAccess;

    explicit AudioDiscPlayer(Environment environment);

    // Transitions.
    /// Calls onPlayerStateChanged on a change.
    void setState(State state);
    /// Loads a disc into the model, or empties it; touches the audio graph only when emptying.
    void changeDisc(std::shared_ptr<const AudioDisc> newDisc);
    /// Calls onSequenceChanged when the list differs.
    void setSequence(std::vector<int> sequence);
    /// Stores a sanitised position, reports it, follows the cue and writes the position line.
    void setAbsolutePosition(int64_t requestedFrame, int64_t frame, SanitizationReason reason, const Trigger& trigger);
    /// After a position report of the buffering engine was stored: the end rules, or the report and the next cue.
    void handlePlaybackProgress();
    /// The end of the disc, or of the original section, was reached.
    void handleEndReached();
    /// The position reached nextKeyFrame.
    void handleCueReached();
    std::optional<int> computeNextCueIndex() const;
    int64_t computeNextKeyFrame() const;

    void rewindToSequenceStart(const Trigger& trigger);
    /// Stops as stop() does. `playOut`: where the audio runs out by a rule (the disc's end, a track that stops), the
    /// output plays out what it holds first, so that the last frames, reported heard by the output's estimate of its
    /// latency, are heard whole; Stop pressed silences at once.
    void stopPlayback(bool playOut);
    /// Switches shuffle on or off with the play order `order`, and rewinds as a change of shuffle does; `origin`
    /// ("New", "Restored") names the order in the log.
    void changeShuffle(bool on, std::vector<int> order, std::string_view origin);
    void resetBufferEngine(int64_t frame);
    /// The output said where it stopped for silence `number`: runs what waits for it, unless overtaken.
    void heardFrameTold(uint64_t number, std::optional<int64_t> position);
    /// Where the buffering engine's reading leaves the disc's order, by the rules in force.
    std::vector<AudioBufferEngine::Jump> plannedJumps() const;
    void updatePlannedJumps();
    void advanceCue();
    void zeroAudioLevel();
    void updateDiscreteAudioLevel();
    static AudioLevel peakLevels(const PcmBuffer& buffer);
    std::optional<int64_t> sampleRate() const;
    bool currentCueIsInBonusTrack() const;
    void logPosition(int64_t requestedFrame, int64_t frame, SanitizationReason reason, const Trigger& trigger,
                     std::optional<int> cueIndex) const;
    void logInfo(const std::string& message) const;

    // Relays: posted from the buffering engine's queues, run here on the main thread.
    bool isCurrent(const Uuid& discID, uint64_t generation) const;
    void relayedPosition(const Uuid& discID, uint64_t generation, int64_t position, std::optional<int64_t> jumpedTo);
    // The output device failed (the sound server went away, or its output): stop where the sound ended, and
    // connect again at the next Play.
    void watchOutput();
    void outputFailed(const AudioDevice::Failure& failure);
    void stopAfterOutputLoss(int64_t frame, const AudioDiscPlayerError& error);
    /// Stops at `frame`, where the sound ended, rather than rewinding, and says why.
    void stopWhereTheSoundEnded(int64_t frame, const AudioDiscPlayerError& error);
    /// Before playing at `frame`: starts the output again after a loss, and chooses it again when playing from
    /// stopped; stops with the error and answers false when it cannot.
    bool startOutput(int64_t frame, bool fromStopped);
    /// Whether a position report at `position` would start a cue, change the track or end playback.
    bool reachesARule(int64_t position) const;
    /// Applies a position report held back while paused.
    void applyHeldProgress();
    void relayedBufferingLevel(const Uuid& discID, uint64_t generation, double level, const Timecode& timecode);
    void relayedBufferConsumed(const Uuid& discID, uint64_t generation, const PcmBuffer& buffer);
    void relayedReadFailure(const Uuid& discID, uint64_t generation, const AudioBufferEngine::ReadFailure& failure);

    std::shared_ptr<MainExecutor> mainExecutor_;
    std::weak_ptr<AudioDiscPlayer> self_;

    std::shared_ptr<const AudioDisc> disc_;
    /// The frame stream the engine reads disc_ through; null without a disc or a stream.
    std::shared_ptr<AudioDiscData> playbackData_;
    std::shared_ptr<AudioEngine> audioEngine_;
    std::shared_ptr<PlayerNode> audioPlayerNode_;
    std::shared_ptr<Varispeed> audioVarispeedNode_;
    std::unique_ptr<AudioBufferEngine> bufferEngine_;
    std::vector<std::chrono::milliseconds> readRetryDelays_;
    /// The jumps last handed to the engine since it was configured; absent: none handed yet.
    std::optional<std::vector<AudioBufferEngine::Jump>> sentJumps_;
    /// While a position report is handled: where the audio goes on after it (a jump's target, or the report's
    /// frame).
    std::optional<int64_t> heardJump_;
    BufferReserve bufferReserve_ = BufferReserve::fifteenSeconds;
    AudioBlock block_ = AudioBlock::fiftyPerSecond;
    bool bonusTracksDisabled_ = false;
    RepeatMode repeatMode_ = RepeatMode::none;
    bool shuffle_ = false;
    bool rateControlsEnabled_ = false;
    bool amplifierEnabled_ = false;
    float volumeBeforeMute_ = 1.0f;
    AudioLevel audioLevel_;
    AudioLevel discreteAudioLevel_;
    State state_ = State::stopped;
    int64_t absolutePosition_ = 0;
    /// A slide (scrubbing) under way, which silenced the output as it began; endSliding plays from where it went,
    /// paused if the player was paused then.
    struct Sliding {
        State stateBefore;
    };
    std::optional<Sliding> sliding_;
    int currentCueIndex_ = 0;
    std::optional<int> nextCueIndex_;
    int64_t nextKeyFrame_ = 0;
    AudioDiscPlayerError error_;
    /// A position report that arrived while paused and would have acted on a rule; applied when play resumes.
    struct HeldProgress {
        Uuid discID;
        uint64_t generation;
        int64_t position;
        std::optional<int64_t> jumpedTo;
    };
    std::optional<HeldProgress> heldProgress_;
    /// The output failed, or could not be started, and is closed: the next playFromFrame starts it again.
    struct LostOutput {
        /// Where the next Play from stopped goes on (instead of the sequence's start): where the sound ended. Absent
        /// when nothing was playing, and once the position moved elsewhere.
        std::optional<int64_t> resumeFrame;
    };
    std::optional<LostOutput> lostOutput_;
    /// After audio that could not be read: where the next Play from stopped goes on (instead of the sequence's start),
    /// where the sound ended or past a file cut short; forgotten once the position moves elsewhere.
    std::optional<int64_t> unreadResumeFrame_;
    /// A silenceAtHeardFrame waiting for the output: its number, and what runs with the position. Dropped by any
    /// command that moves playback, so that the position, once told, is never applied after it.
    struct Silence {
        uint64_t number;
        std::function<void(int64_t position)> then;
    };
    std::optional<Silence> silence_;
    uint64_t silences_ = 0;
    std::vector<int> sequence_;
    std::mt19937_64 random_{std::random_device{}()};
};

/// Which event set a new position or cue.
class Trigger {
public:
    enum class Kind { shuffle, playback, cueChange, stop, seeking, sliding, discInsertion, discEjection };

    /// Shuffle toggled while the player was in `state`.
    static constexpr Trigger shuffle(AudioDiscPlayer::State state) { return Trigger(Kind::shuffle, state); }
    static const Trigger playback;
    static const Trigger cueChange;
    static const Trigger stop;
    static const Trigger seeking;
    static const Trigger sliding;
    static const Trigger discInsertion;
    static const Trigger discEjection;

    constexpr Kind kind() const { return kind_; }
    /// The state carried by `shuffle`; absent for the other cases.
    constexpr std::optional<AudioDiscPlayer::State> shuffleState() const
    {
        return kind_ == Kind::shuffle ? std::optional(state_) : std::nullopt;
    }
    /// The text in the position log line.
    std::string_view text() const;

    constexpr bool operator==(const Trigger& other) const
    {
        return kind_ == other.kind_ && (kind_ != Kind::shuffle || state_ == other.state_);
    }

private:
    constexpr explicit Trigger(Kind kind, AudioDiscPlayer::State state = AudioDiscPlayer::State::stopped)
        : kind_(kind), state_(state)
    {
    }
    Kind kind_;
    AudioDiscPlayer::State state_;
};

inline constexpr Trigger Trigger::playback{Trigger::Kind::playback};
inline constexpr Trigger Trigger::cueChange{Trigger::Kind::cueChange};
inline constexpr Trigger Trigger::stop{Trigger::Kind::stop};
inline constexpr Trigger Trigger::seeking{Trigger::Kind::seeking};
inline constexpr Trigger Trigger::sliding{Trigger::Kind::sliding};
inline constexpr Trigger Trigger::discInsertion{Trigger::Kind::discInsertion};
inline constexpr Trigger Trigger::discEjection{Trigger::Kind::discEjection};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioDiscPlayer::RepeatMode> {
    size_t operator()(PlivonKit::AudioDiscPlayer::RepeatMode mode) const noexcept
    {
        return std::hash<std::string>()(mode.rawValue());
    }
};
