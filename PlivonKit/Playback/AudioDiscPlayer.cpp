/*
 * Drives playback of a loaded disc on the main thread: it keeps the transport state, the position
 * and the current cue, and feeds an AudioBufferEngine that reads the disc and plays it on the
 * audio engine's player node. Loading tears the buffer engine down, configures it with relays that
 * post each engine event to the main executor tagged with the disc's id and the engine's
 * generation, and rewinds to the first frame of the sequence. Seeks, stops and the end of a slide
 * go through sanitizeFrame, reset the buffer engine and then report the new position, in that
 * order. handlePlaybackProgress turns the current position into cue changes, track changes chosen
 * by the playback rules, or a stop. A process-wide player is made lazily from an environment set
 * once by configureShared.
 */
#include "PlivonKit/Playback/AudioDiscPlayer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/PeakMagnitude.h"
#include "PlivonKit/Audio/PlayerNode.h"
#include "PlivonKit/Audio/Varispeed.h"
#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"
#include "PlivonKit/Playback/AudioDiscPlayerSupport.h"
#include "PlivonKit/Playback/PlaybackRules.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace PlivonKit {

using namespace AudioDiscPlayerSupport;

namespace {

// Holds the process-wide player and the environment it is to be made from. The mutex guards
// environment and player; made is written once, after player, with release order, so that shared()
// can read it with acquire order and skip the lock on every later call.
struct SharedPlayer {
    std::mutex mutex; // protects environment and player; held while the player is made, so it is made once
    std::optional<AudioDiscPlayer::Environment> environment;
    std::shared_ptr<AudioDiscPlayer> player;
    std::atomic<AudioDiscPlayer*> made{nullptr}; // the player, once made: later calls take no lock
};

// Picks the output in order: an explicit audio output (moved out of the environment, which is left
// without it), then a chosen device, then the default device; a missing clock falls back to the
// steady clock.
std::shared_ptr<AudioEngine> makeAudioEngine(AudioDiscPlayer::Environment& environment)
{
    auto clock = environment.clock ? environment.clock : TickClock::steady();
    if (environment.audioOutput) {
        return std::make_shared<AudioEngine>(std::move(environment.audioOutput), std::move(clock));
    }
    if (environment.audioDevice) {
        return std::make_shared<AudioEngine>(environment.audioDevice, std::move(clock));
    }
    return std::make_shared<AudioEngine>(AudioDevice::defaultChoice(), std::move(clock));
}

SharedPlayer& sharedPlayer()
{
    // Never destroyed: the process's player lives until exit, and tearing down its threads during static
    // destruction could meet a logger that is already gone.
    static SharedPlayer* shared = new SharedPlayer;
    return *shared;
}

} // namespace

// MARK: - Construction

std::shared_ptr<AudioDiscPlayer> AudioDiscPlayer::make(Environment environment)
{
    // Making a player without an executor throws before anything is built.
    if (!environment.mainExecutor) {
        throw std::invalid_argument("AudioDiscPlayer needs a main executor");
    }
    std::shared_ptr<AudioDiscPlayer> player(new AudioDiscPlayer(std::move(environment)));
    // self_ is set before watchOutput runs, so what that sets up can already reach the player
    // through it; the relays made on insertion take their weak hold from it too.
    player->self_ = player;
    player->watchOutput();
    return player;
}

bool AudioDiscPlayer::configureShared(Environment environment)
{
    auto& shared = sharedPlayer();
    std::lock_guard lock(shared.mutex);
    // Only the first configuration counts: once an environment is stored or the player is made,
    // later calls return false and change nothing.
    if (shared.player || shared.environment) {
        return false;
    }
    shared.environment = std::move(environment);
    return true;
}

AudioDiscPlayer& AudioDiscPlayer::shared()
{
    auto& shared = sharedPlayer();
    // Fast path: once made, the player is returned without the lock; the acquire load pairs with
    // the release store below, so the player it points to is seen fully built.
    if (AudioDiscPlayer* player = shared.made.load(std::memory_order_acquire)) {
        return *player;
    }
    // Not std::call_once: libstdc++'s does not survive a throw from its function (later calls hang), and an
    // unconfigured first use throws, leaving the player to be made by a later call.
    std::lock_guard lock(shared.mutex);
    // Checked again under the lock, so two threads that both missed the fast path make the player
    // once.
    if (!shared.player) {
        if (!shared.environment || !shared.environment->mainExecutor) {
            // Without an executor that somebody drives, the engine's events would pile up unread for ever.
            playerLogger().fault("The shared player was used before configureShared() gave it a main executor.");
            // The throw leaves environment and player untouched; when no environment was stored
            // yet, a call after configureShared() can still make the player.
            throw AudioDiscPlayerError(AudioDiscPlayerError::notConfigured);
        }
        // make takes a copy of the stored environment, which stays behind; the store after it
        // publishes the player to the fast path.
        shared.player = make(*shared.environment);
        shared.made.store(shared.player.get(), std::memory_order_release);
    }
    return *shared.player;
}

AudioDiscPlayer::AudioDiscPlayer(Environment environment)
    : mainExecutor_(std::move(environment.mainExecutor)),
      audioEngine_(makeAudioEngine(environment)),
      audioPlayerNode_(audioEngine_->playerNode()), audioVarispeedNode_(audioEngine_->varispeed()),
      readRetryDelays_(environment.readRetryDelays.value_or(AudioBufferEngine::defaultReadRetryDelays()))
{
    // Queues from the environment are used only when both are given; the empty IOQueueMaker then
    // keeps runs after an abandoned read on the same input queue. Otherwise the engine makes its
    // own two queues.
    if (environment.ioQueue && environment.schedulingQueue) {
        bufferEngine_ = std::make_unique<AudioBufferEngine>(environment.ioQueue, environment.schedulingQueue,
                                                            AudioBufferEngine::IOQueueMaker{}, environment.clock);
    } else {
        bufferEngine_ = std::make_unique<AudioBufferEngine>(environment.clock);
    }
}

AudioDiscPlayer::~AudioDiscPlayer()
{
    // The disc is torn down first, so the node stops and the stream is let go; destroying the
    // engine then waits for its scheduling queue, so no task of it touches the node after the
    // audio engine stops below.
    bufferEngine_->tearDown();
    bufferEngine_.reset();
    audioEngine_->stop();
}

// MARK: - Settings

void AudioDiscPlayer::setBonusTracksDisabled(bool disabled)
{
    bonusTracksDisabled_ = disabled;
    // The planned jumps are recomputed before listeners hear of the change.
    updatePlannedJumps();
    notify(onBonusTracksDisabledToggle, disabled);
}

void AudioDiscPlayer::setRepeatMode(RepeatMode mode)
{
    repeatMode_ = mode;
    updatePlannedJumps();
    notify(onRepeatModeChanged, mode);
}

void AudioDiscPlayer::setState(State state)
{
    // Setting the same state again does nothing, so listeners hear only real changes.
    if (state == state_) {
        return;
    }
    state_ = state;
    notify(onPlayerStateChanged, state);
}

void AudioDiscPlayer::setError(AudioDiscPlayerError error)
{
    error_ = error;
    // Only errors other than noError are logged.
    if (error_ != AudioDiscPlayerError::noError) {
        playerLogger().log(LogLevel::error, [&] { return error_.localizedDescription(); });
    }
}

void AudioDiscPlayer::setSequence(std::vector<int> sequence)
{
    // Compared before the move empties sequence. The planned jumps are refreshed even without a
    // change, but listeners hear only of a change.
    bool changed = sequence != sequence_;
    sequence_ = std::move(sequence);
    updatePlannedJumps();
    if (changed) {
        notify(onSequenceChanged);
    }
}

void AudioDiscPlayer::logInfo(const std::string& message) const
{
    playerLogger().info(message);
}

std::optional<int64_t> AudioDiscPlayer::sampleRate() const
{
    // Absent without a disc or when its rate is not usable as an integer; logPosition then counts
    // the rate as 1.
    return disc_ ? PlaybackRules::integerSampleRate(disc_->sampleRate()) : std::nullopt;
}

// MARK: - Loading and transport

void AudioDiscPlayer::changeDisc(std::shared_ptr<const AudioDisc> newDisc)
{
    // Output pauses and the state goes to stopped before anything else, so nothing more of the old
    // disc is heard; shuffle is cleared before the sequence is set, so the planned jumps follow
    // disc order.
    audioEngine_->pauseOutput();
    setState(State::stopped);
    error_ = AudioDiscPlayerError::noError;
    shuffle_ = false;
    zeroAudioLevel();
    if (newDisc) {
        // Torn down before disc_ changes, so the engine stops reading the old disc's files;
        // insertDisc configures it for the new disc afterwards.
        bufferEngine_->tearDown();
        disc_ = std::move(newDisc);
        // A new disc plays its tracks in disc order: three tracks give the sequence 0, 1, 2.
        std::vector<int> order(disc_->tracks().size());
        std::iota(order.begin(), order.end(), 0);
        setSequence(std::move(order));
        rewindToSequenceStart(Trigger::discInsertion);
        notify(onDiscInserted);
    } else {
        // On ejection the audio engine stops too, and playbackData_ is dropped so the player no
        // longer holds the disc's stream.
        audioEngine_->stop();
        // The files of an ejected disc are closed and never read again.
        bufferEngine_->tearDown();
        disc_ = nullptr;
        playbackData_ = nullptr;
        setSequence({});
        // With no disc, the rewind reports position and cue as absent with the ejection trigger.
        rewindToSequenceStart(Trigger::discEjection);
        notify(onDiscEjected);
    }
}

void AudioDiscPlayer::rewindToSequenceStart(const Trigger& trigger)
{
    // Rewinds to the key frame of the first sequence entry, sanitized without snapping to a block;
    // when there is none the engine resets to frame 0 and the position is reported unsanitized.
    if (auto key = sequenceKeyFrame(0)) {
        auto sanitized = sanitizeFrame(*key, false);
        // Any slide in progress is dropped, so a later endSliding finds none and does not start
        // playback from the rewound position.
        sliding_.reset();
        resetBufferEngine(sanitized.frame);
        setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, trigger);
    } else {
        sliding_.reset();
        resetBufferEngine(0);
        setAbsolutePosition(0, 0, SanitizationReason::notNeeded, trigger);
    }
}

void AudioDiscPlayer::insertDiscFromURL(const Url& url, bool autoplay)
{
    // Every URL is read as a cue sheet: a folder fails here with the sheet's reading error.
    CueSheet cueSheet(url);
    insertDiscFromCueSheet(cueSheet, autoplay);
}

void AudioDiscPlayer::insertDiscFromCueSheet(const CueSheet& cueSheet, bool autoplay)
{
    // Built completely before anything of the player changes, so a failure leaves the loaded disc in place.
    auto disc =
        std::make_shared<const AudioDisc>(AudioDisc::initFromCueSheet(cueSheet, AudioDisc::Opening::forPlayback));
    insertDisc(std::move(disc), autoplay);
}

void AudioDiscPlayer::insertDisc(const AudioDisc& disc, bool autoplay)
{
    insertDisc(std::make_shared<const AudioDisc>(disc), autoplay);
}

void AudioDiscPlayer::insertDisc(std::shared_ptr<const AudioDisc> disc, bool autoplay)
{
    // A null disc is ignored; eject() is the way to remove a disc.
    if (!disc) {
        return;
    }
    // Taken before the tear-down lets the engine's hold on it go.
    std::shared_ptr<AudioDiscData> keptData = std::exchange(playbackData_, nullptr);
    // The taken stream survives only when the incoming disc has the same id as the loaded one;
    // then its open files go to the new configuration instead of being opened again.
    if (!disc_ || disc_->id() != disc->id()) {
        keptData = nullptr; // another disc's stream goes before the tear-down
    }
    changeDisc(disc);
    // The graph is connected in the new disc's processing format and started before the buffer
    // engine is configured to play on its node; a record of a lost output belongs to the old disc
    // and is cleared.
    audioEngine_->connect(disc->processingFormat());
    audioEngine_->start();
    lostOutput_.reset();

    AudioBufferEngine::Configuration configuration;
    configuration.audioPlayerNode = audioPlayerNode_;
    configuration.disc = disc;
    // A disc without a usable sample rate plays nothing. One whose files cannot be opened again stays loaded and
    // plays nothing either, but the error goes to the caller (after the engine is configured), who can show it.
    std::exception_ptr streamError;
    // Without an integer sample rate no stream is made and dataReadSession stays empty, so the
    // engine reads nothing.
    if (PlaybackRules::integerSampleRate(disc->sampleRate())) {
        try {
            // The files stay open while the disc is in; those its build left open are not opened again, nor those
            // of the disc in already.
            configuration.dataReadSession = keptData ? std::move(keptData) : disc->makePlaybackData();
            playbackData_ = configuration.dataReadSession;
        } catch (const std::exception& error) {
            // The error is kept and rethrown only after configure, so the engine is still set up
            // for the new disc, reading nothing, and the disc stays loaded.
            configuration.dataReadSession = nullptr;
            streamError = std::current_exception();
            playerLogger().log(LogLevel::error, [&] {
                // Errors that carry a localized description log it; any other exception logs its
                // what() text.
                auto* localized = dynamic_cast<const LocalizedError*>(&error);
                return "The disc's audio cannot be played: " +
                       (localized ? localized->localizedDescription() : std::string(error.what()));
            });
        }
    }
    configuration.reserve = bufferReserve_;
    configuration.block = block_;
    // The node holds three buffers, so the engine's queue gets the rest of the reserve: fifteen
    // seconds at fifty buffers a second is 750, and the queue holds 747.
    configuration.dequeCapacity = AudioBufferEngine::reserveBufferCount(bufferReserve_, block_) - 3;
    configuration.levelCallbackGranularity = BufferLevelGranularity::second;

    // The relays only post; they hold the player weakly and carry the disc and the engine's generation.
    std::weak_ptr<AudioDiscPlayer> weak = self_;
    Uuid discID = disc->id();
    auto executor = mainExecutor_;
    // The engine reports the position after a consumed buffer and then the buffer, one right after the other on
    // its scheduling queue: the position waits there for the buffer, and one post (one wake-up of the main thread)
    // carries both, handled in the same order.
    struct HeardPosition {
        int64_t position;
        std::optional<int64_t> jumpedTo;
    };
    // Shared by the two relays below. Both are called on the engine's scheduling queue, one right
    // after the other, so the position is set and taken there without a lock.
    auto consumedPosition = std::make_shared<std::optional<HeardPosition>>();
    // Only stores; the generation is not kept because the buffer's post that carries the position
    // has its own.
    configuration.onAbsolutePositionChanged = [consumedPosition](int64_t position, std::optional<int64_t> jumpedTo,
                                                                 uint64_t) {
        *consumedPosition = HeardPosition{position, jumpedTo};
    };
    // Posted on its own; relayedBufferingLevel checks the disc id and generation it carries.
    configuration.onBufferingLevelChanged = [weak, discID, executor](double level, Timecode timecode,
                                                                     uint64_t generation) {
        executor->post([weak, discID, generation, level, timecode] {
            if (auto player = weak.lock()) {
                player->relayedBufferingLevel(discID, generation, level, timecode);
            }
        });
    };
    configuration.onBufferConsumed = [weak, discID, executor, consumedPosition](std::shared_ptr<PcmBuffer> buffer,
                                                                                uint64_t generation) {
        // The stored position is taken out as the post is made, so it travels with this buffer
        // only; a buffer with no position before it posts none.
        executor->post([weak, discID, generation, position = std::exchange(*consumedPosition, std::nullopt),
                        buffer = std::move(buffer)] {
            if (auto player = weak.lock()) {
                if (position) {
                    player->relayedPosition(discID, generation, position->position, position->jumpedTo);
                }
                // Position first, then the buffer, in the order the engine reported them.
                player->relayedBufferConsumed(discID, generation, *buffer);
            }
        });
    };
    configuration.onReadFailed = [weak, discID, executor](AudioBufferEngine::ReadFailure failure,
                                                          uint64_t generation) {
        executor->post([weak, discID, generation, failure = std::move(failure)] {
            if (auto player = weak.lock()) {
                player->relayedReadFailure(discID, generation, failure);
            }
        });
    };
    configuration.onReadStalled = [weak, discID, executor](std::optional<AudioBufferEngine::ReadStall> stall,
                                                           uint64_t generation) {
        executor->post([weak, discID, generation, stall = std::move(stall)] {
            auto player = weak.lock();
            // Stalls are checked here against the current disc and generation; a stale one is
            // dropped rather than passed on.
            if (player && player->isCurrent(discID, generation)) {
                notify(player->onReadStalled, stall);
            }
        });
    };
    configuration.readRetryDelays = readRetryDelays_;
    bufferEngine_->configure(std::move(configuration));
    // Cleared because a new configuration leaves the engine without jumps; updatePlannedJumps then
    // starts from none.
    sentJumps_.reset(); // a new configuration has none
    updatePlannedJumps();

    if (streamError) {
        // Thrown only after the engine is configured and the jumps are set; autoplay is then
        // skipped.
        std::rethrow_exception(streamError);
    }
    if (autoplay) {
        play();
    }
}

void AudioDiscPlayer::eject() { changeDisc(nullptr); }

void AudioDiscPlayer::play()
{
    switch (state_) {
    case State::stopped:
        // From stopped, the resume point is chosen in order: where a lost output left off, then
        // where audio could not be read, else the first sequence entry.
        if (lostOutput_ && lostOutput_->resumeFrame) {
            playFromFrame(*lostOutput_->resumeFrame, false, false); // where the lost output left off
        } else if (unreadResumeFrame_) {
            playFromFrame(*unreadResumeFrame_, false, false); // where the audio could not be read
        } else {
            playSequenceIndex(0, 1, false);
        }
        break;
    // Paused resumes through togglePause; playing does nothing.
    case State::paused: togglePause(); break;
    case State::playing: break;
    }
}

void AudioDiscPlayer::togglePause()
{
    switch (state_) {
    case State::playing:
        // The output stops at once and keeps what it holds, so nothing more is heard and the position stays at the
        // last frame heard; resuming plays on from the next one.
        silence_.reset();
        audioEngine_->pauseOutput();
        setState(State::paused);
        logInfo("Playback paused.");
        // The level meter is zeroed on pause only when the amplifier is enabled.
        if (amplifierEnabled_) {
            zeroAudioLevel();
        }
        break;
    case State::paused:
        // Clearing silence_ drops a pending silenceAtHeardFrame: its answer then finds no silence_
        // and is ignored.
        silence_.reset();
        audioEngine_->resumeOutput();
        setState(State::playing);
        logInfo("Playback resumed.");
        applyHeldProgress();
        break;
    case State::stopped: break;
    }
}

void AudioDiscPlayer::stop() { stopPlayback(false); }

void AudioDiscPlayer::silenceAtHeardFrame(std::function<void(int64_t position)> then)
{
    // Each request gets a new number and replaces any earlier one, so an answer for an older
    // request finds a different number and is dropped.
    const uint64_t number = ++silences_;
    silence_ = Silence{number, std::move(then)};
    std::weak_ptr<AudioDiscPlayer> weak = self_;
    // With nothing playing, the answer is still posted rather than called here, so then always
    // runs on a later turn of the main executor; the absent position makes it take
    // absolutePosition_.
    if (!disc_ || state_ == State::stopped) {
        mainExecutor_->post([weak, number] {
            if (auto player = weak.lock()) {
                player->heardFrameTold(number, std::nullopt);
            }
        });
        return;
    }
    // The engine tells on its notifier thread: only the number travels, and the answer is taken here.
    audioEngine_->pauseOutputAndTellPosition([weak, number, executor = mainExecutor_](std::optional<int64_t> position) {
        executor->post([weak, number, position] {
            if (auto player = weak.lock()) {
                player->heardFrameTold(number, position);
            }
        });
    });
}

void AudioDiscPlayer::heardFrameTold(uint64_t number, std::optional<int64_t> position)
{
    if (!silence_ || silence_->number != number) {
        return; // overtaken by a command that moved playback
    }
    // then is moved out before silence_ is cleared and called after, so it may start a new silence
    // of its own without that being cleared.
    const auto then = std::move(silence_->then);
    silence_.reset();
    if (then) {
        then(position.value_or(absolutePosition_));
    }
}

void AudioDiscPlayer::stopPlayback(bool playOut)
{
    // playOut lets what the output holds finish, as at the end of the sequence; otherwise it
    // pauses at once. Either way the position rewinds to the sequence's start.
    if (playOut) {
        audioEngine_->drainOutput();
    } else {
        audioEngine_->pauseOutput();
    }
    setState(State::stopped);
    logInfo("Playback stopped.");
    zeroAudioLevel();
    rewindToSequenceStart(Trigger::stop);
}

// MARK: - Position and cues

void AudioDiscPlayer::setAbsolutePosition(int64_t requestedFrame, int64_t frame, SanitizationReason reason,
                                          const Trigger& trigger)
{
    // Without a disc, or on ejection, position and cue are reported absent and nothing is stored.
    if (!disc_ || trigger == Trigger::discEjection) {
        notify(onAbsolutePositionChanged, std::optional<int64_t>(), Trigger::discEjection);
        notify(onCurrentCueIndexChanged, std::optional<int>(), Trigger::discEjection);
        return;
    }
    absolutePosition_ = frame;
    notify(onAbsolutePositionChanged, std::optional<int64_t>(frame), trigger);
    int index = 0;
    // A cue index that does not fit an int counts as cue 0, as does a frame with no cue.
    if (auto cueIndex = disc_->cueIndexAt(frame)) {
        index = checkedCast<int>(*cueIndex).value_or(0);
    }
    bool changed = index != currentCueIndex_;
    currentCueIndex_ = index;
    // Recomputed also without a change of index: after a new disc the old values belong to the old disc.
    nextCueIndex_ = computeNextCueIndex();
    nextKeyFrame_ = computeNextKeyFrame();
    if (changed) {
        notify(onCurrentCueIndexChanged, std::optional<int>(index), trigger);
    }
    // The cue goes into the log line only when it changed.
    logPosition(requestedFrame, frame, reason, trigger, changed ? std::optional<int>(index) : std::nullopt);
}

void AudioDiscPlayer::handlePlaybackProgress()
{
    if (!disc_) {
        return;
    }
    int64_t position = absolutePosition_;
    // The end is reached on the last frame: with 1000 frames, position 999 goes to
    // handleEndReached, as does the last frame of the original section when bonus tracks are
    // disabled.
    if (position >= disc_->totalFrames() - 1) {
        handleEndReached();
        return;
    }
    if (bonusTracksDisabled_ && position >= disc_->originalSectionLastFrame()) {
        handleEndReached();
        return;
    }
    // Before the next cue's key frame only the position moves; at or past it the position is
    // reported as a cue change and handleCueReached chooses the next cue, another track or a stop.
    if (position < nextKeyFrame_) {
        notify(onAbsolutePositionChanged, std::optional<int64_t>(position), Trigger::playback);
        logPosition(position, position, SanitizationReason::notNeeded, Trigger::playback, std::nullopt);
    } else {
        notify(onAbsolutePositionChanged, std::optional<int64_t>(position), Trigger::cueChange);
        handleCueReached();
    }
}

void AudioDiscPlayer::advanceCue()
{
    currentCueIndex_ += 1;
    nextCueIndex_ = computeNextCueIndex();
    // The next cue and its key frame are recomputed from the new current cue.
    nextKeyFrame_ = computeNextKeyFrame();
    notify(onCurrentCueIndexChanged, std::optional<int>(currentCueIndex_), Trigger::playback);
    logPosition(absolutePosition_, absolutePosition_, SanitizationReason::notNeeded, Trigger::playback,
                currentCueIndex_);
}

bool AudioDiscPlayer::currentCueIsInBonusTrack() const
{
    const auto& cues = disc_->cues();
    if (currentCueIndex_ < 0 || static_cast<size_t>(currentCueIndex_) >= cues.size()) {
        return false;
    }
    return disc_->isBonusTrack(cues[static_cast<size_t>(currentCueIndex_)].trackIndex);
}

void AudioDiscPlayer::handleCueReached()
{
    if (!disc_ || !nextCueIndex_) {
        return;
    }
    const auto& cues = disc_->cues();
    auto inside = [&cues](int index) { return index >= 0 && static_cast<size_t>(index) < cues.size(); };
    // Both the current and the next cue must be in range; otherwise nothing changes.
    if (!inside(currentCueIndex_) || !inside(*nextCueIndex_)) {
        return;
    }
    const auto& current = cues[static_cast<size_t>(currentCueIndex_)];
    const auto& next = cues[static_cast<size_t>(*nextCueIndex_)];
    // A next cue of the same track is a subdivision: playback goes on into it without consulting
    // the sequence.
    if (next.trackIndex == current.trackIndex) {
        advanceCue();
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    // A current cue that is not in the sequence stops playback, letting the output play out.
    if (!p) {
        stopPlayback(true);
        return;
    }
    auto context = sequenceContextOf(disc_.get(), sequence_, repeatMode_, shuffle_, bonusTracksDisabled_);
    // The rules decide from the sequence, repeat mode, shuffle and bonus setting whether to go on
    // into the next cue, play another sequence entry, or stop.
    auto change = PlaybackRules::trackChange(context, *p, currentCueIsInBonusTrack());
    switch (change.kind) {
    case PlaybackRules::TrackChange::advance: advanceCue(); break;
    case PlaybackRules::TrackChange::play: playSequenceIndex(change.position, 1, false); break;
    case PlaybackRules::TrackChange::stop: stopPlayback(true); break;
    }
}

void AudioDiscPlayer::handleEndReached()
{
    if (!disc_) {
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    if (!p) {
        stopPlayback(true);
        return;
    }
    auto context = sequenceContextOf(disc_.get(), sequence_, repeatMode_, shuffle_, bonusTracksDisabled_);
    // positionAfterEnd gives the sequence entry to play next, if any; without one playback stops
    // and plays out.
    if (auto next = PlaybackRules::positionAfterEnd(context, *p, currentCueIsInBonusTrack())) {
        playSequenceIndex(*next, 1, false);
    } else {
        stopPlayback(true);
    }
}

std::optional<int> AudioDiscPlayer::computeNextCueIndex() const
{
    if (!disc_) {
        return std::nullopt;
    }
    // The next cue is the following index, absent past the last: with 10 cues and the current at 9
    // there is none.
    int next = currentCueIndex_ + 1;
    if (next >= 0 && static_cast<size_t>(next) < disc_->cues().size()) {
        return next;
    }
    return std::nullopt;
}

int64_t AudioDiscPlayer::computeNextKeyFrame() const
{
    if (!disc_) {
        return 0;
    }
    const auto& cues = disc_->cues();
    if (!nextCueIndex_ || static_cast<size_t>(currentCueIndex_) + 1 >= cues.size() || *nextCueIndex_ < 0 ||
        static_cast<size_t>(*nextCueIndex_) >= cues.size()) {
        // Without a next cue the key frame is the disc's length, which the position never reaches,
        // since handlePlaybackProgress ends playback at the last frame first.
        return disc_->totalFrames();
    }
    return cues[static_cast<size_t>(*nextCueIndex_)].keyFrame;
}

AudioDiscPlayer::SanitizedFrame AudioDiscPlayer::sanitizeFrame(int64_t frame, bool snapToBlock) const
{
    if (!disc_) {
        // Without a disc every frame sanitizes to 0.
        return {frame, 0, SanitizationReason::noDisc};
    }
    std::optional<int64_t> disabledBonusStart;
    // Only with bonus tracks disabled is the first bonus cue's key frame passed to the rules as a
    // limit.
    if (bonusTracksDisabled_) {
        if (auto cue = disc_->firstBonusCue()) {
            disabledBonusStart = cue->keyFrame;
        }
    }
    return PlaybackRules::sanitize(frame, snapToBlock, disc_->totalFrames(), disabledBonusStart, sequenceKeyFrame(0),
                                   sampleRate(), block_);
}

void AudioDiscPlayer::playFromFrame(int64_t frame, bool snapToBlock, bool paused)
{
    if (!disc_) {
        return;
    }
    auto sanitized = sanitizeFrame(frame, snapToBlock);
    // When a planned jump already carries the audio to this frame while playing, the engine is
    // left alone and only the position is reported, so the jump stays gapless.
    if (heardJump_ && *heardJump_ == sanitized.frame && !paused && state_ == State::playing) {
        // The audio goes on there already, without a gap: only the position follows.
        heardJump_.reset();
        sliding_.reset();
        setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, Trigger::seeking);
        logInfo("Playback started.");
        return;
    }
    // Taken before setState changes the state, for startOutput.
    const bool fromStopped = state_ == State::stopped;
    setState(paused ? State::paused : State::playing);
    sliding_.reset();
    // If startOutput declines, the engine is not reset and no position is reported.
    if (!startOutput(sanitized.frame, fromStopped)) {
        return;
    }
    if (paused) {
        audioEngine_->pauseOutput();
    } else {
        audioEngine_->resumeOutput();
    }
    resetBufferEngine(sanitized.frame);
    // Reading starts before the position is reported, so that it goes on while the callbacks run; the engine's events
    // reach this thread only afterwards. Paused too: the graph then holds the new position's audio, ready to be heard
    // the moment play resumes.
    bufferEngine_->startPlaying();
    setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, Trigger::seeking);
    logInfo(paused ? "Playback paused." : "Playback started.");
}

void AudioDiscPlayer::beginSliding()
{
    if (sliding_) {
        return;
    }
    // The state before the slide is kept for endSliding; resetting the engine at the current
    // position stops the node, so nothing plays while the position moves.
    sliding_ = Sliding{.stateBefore = state_};
    resetBufferEngine(absolutePosition_);
    if (amplifierEnabled_) {
        zeroAudioLevel();
    }
}

std::optional<int64_t> AudioDiscPlayer::slideToFrame(int64_t frame, bool snapToBlock)
{
    if (!disc_) {
        return std::nullopt;
    }
    if (!sliding_) {
        // The first call begins a slide; later ones only move and report the position with the
        // sliding trigger, without touching the engine.
        beginSliding();
    }
    auto sanitized = sanitizeFrame(frame, snapToBlock);
    setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, Trigger::sliding);
    return sanitized.frame;
}

void AudioDiscPlayer::endSliding()
{
    // Cleared before playFromFrame, so a second call finds no slide and does nothing.
    auto slide = std::exchange(sliding_, std::nullopt);
    if (!slide) {
        return;
    }
    // Playback starts again at the slid-to position, paused if it was paused before; from playing
    // or stopped it plays.
    playFromFrame(absolutePosition_, false, slide->stateBefore == State::paused);
}

// MARK: - Log lines

void AudioDiscPlayer::logPosition(int64_t requestedFrame, int64_t frame, SanitizationReason reason,
                                  const Trigger& trigger, std::optional<int> cueIndex) const
{
    // The line is built inside the closure handed to the logger; a missing sample rate counts as
    // 1.
    playerLogger().log(LogLevel::info, [&] {
        int64_t rate = sampleRate().value_or(1);
        auto style = disc_->canBeCDDA() ? TimecodeFormat::Style::cddaCueSheet : TimecodeFormat::Style::toc;
        std::string line = "New Position: " + Timecode(frame, rate).formatted(style) + " - Set by '" +
                           std::string(trigger.text()) + "'";
        if (reason != SanitizationReason::notNeeded) {
            // Both frames are padded to the digit count of the disc's absolute length: a length of
            // 1234567 frames pads to 7 digits.
            int width = static_cast<int>(
                std::to_string(disc_->sectionLength(AudioDisc::ReleaseSection::all, AudioDisc::LengthMode::absolute))
                    .size());
            width = std::max(width, 1);
            line += stringPrintf(" - Sanitized from %*" PRId64 " to %*" PRId64 " for the reason '", width,
                                 requestedFrame, width, frame);
            line += std::string(reason.text()) + "'";
        }
        const auto& cues = disc_->cues();
        // Cue details are added only for a reported index in range; track numbers are shown from
        // 1.
        if (cueIndex && *cueIndex >= 0 && static_cast<size_t>(*cueIndex) < cues.size()) {
            const auto& cue = cues[static_cast<size_t>(*cueIndex)];
            line += stringPrintf(" - Cue Reached: Track %02" PRId64 ", subdivision: %02" PRId64 ", key timecode: ",
                                 cue.trackIndex + 1, cue.subdivision);
            line += Timecode(cue.keyFrame, rate).formatted(style);
        }
        return line;
    });
}

std::optional<AudioDiscPlayer::RepeatMode> AudioDiscPlayer::RepeatMode::fromRawValue(std::string_view rawValue)
{
    // Matches the text against each case's rawValue: "Entire Disc" gives disc, and text of no case
    // gives nullopt.
    for (auto value : allCases) {
        if (RepeatMode(value).rawValue() == rawValue) {
            return RepeatMode(value);
        }
    }
    return std::nullopt;
}

std::string AudioDiscPlayer::RepeatMode::rawValue() const
{
    switch (value_) {
    case none: return "None";
    case track: return "Current Track";
    case disc: return "Entire Disc";
    }
    // Reached only for a value outside the cases.
    return "None";
}

std::string AudioDiscPlayer::PlaybackRatePreset::name() const
{
    switch (value_) {
    case newBeat: return "New Beat (45 rpm played as 33\u2153, pitch +8)";
    case v45as33: return "45 rpm played as 33\u2153";
    case v33as45: return "33\u2153 rpm played as 45";
    case v45as78: return "45 rpm played as 78";
    case v33as78: return "33\u2153 rpm played as 78";
    case v78as45: return "78 rpm played as 45";
    case v78as33: return "78 rpm played as 33\u2153";
    }
    // Reached only for a value outside the cases: an empty name.
    return {};
}

float AudioDiscPlayer::PlaybackRatePreset::rate() const
{
    // Bit patterns, not decimal literals: 33⅓→78 and 78→33⅓ are the quotients as computed in single precision,
    // one unit in the last place away from the nearest Float to 2.34 and 100/234.
    switch (value_) {
    case newBeat: return std::bit_cast<float>(uint32_t{0x3F4CCCCD});
    case v45as33: return std::bit_cast<float>(uint32_t{0x3F3DA12F});
    case v33as45: return std::bit_cast<float>(uint32_t{0x3FACCCCD});
    case v45as78: return std::bit_cast<float>(uint32_t{0x3FDDDDDE});
    case v33as78: return std::bit_cast<float>(uint32_t{0x4015C290});
    case v78as45: return std::bit_cast<float>(uint32_t{0x3F13B13B});
    case v78as33: return std::bit_cast<float>(uint32_t{0x3EDACDAC});
    }
    // A value outside the cases plays at the unchanged rate.
    return 1.0f;
}

std::string_view AudioDiscPlayer::SanitizationReason::text() const
{
    switch (value_) {
    case noDisc: return "No disc in drive";
    case outOfDiscRange: return "Frame is out of disc range";
    case inDisabledBonusSection: return "Frame in disabled bonus tracks section";
    case snappedToBlock: return "Frame snapped to the nearest block";
    case notNeeded: return "Frame didn't need to be sanitized";
    }
    // Reached only for a value outside the cases: empty text.
    return {};
}

std::string_view Trigger::text() const
{
    switch (kind_) {
    case Kind::shuffle: return "Tracks Shuffled";
    case Kind::playback: return "Playback";
    case Kind::cueChange: return "New Cue Reached";
    case Kind::stop: return "Playback Stopped";
    case Kind::seeking: return "Seeking";
    case Kind::sliding: return "Sliding";
    case Kind::discInsertion: return "Disc Insertion";
    case Kind::discEjection: return "Disc Ejection";
    }
    // Reached only for a kind outside the cases: empty text.
    return {};
}

} // namespace PlivonKit
