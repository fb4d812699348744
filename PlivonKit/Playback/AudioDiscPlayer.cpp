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
#include "PlivonKit/Playback/PlaybackRules.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace PlivonKit {

namespace {

const Logger& playerLogger()
{
    static const Logger logger = Logger::kit("AudioDiscPlayer");
    return logger;
}

/// Calls a callback through a copy, so that a callback that replaces itself stays alive until it returns.
template <typename Callback, typename... Arguments>
void notify(const Callback& callback, Arguments&&... arguments)
{
    if (callback) {
        Callback copy = callback;
        copy(std::forward<Arguments>(arguments)...);
    }
}

/// Where the bonus section starts in `tracks()`, which the unshuffled sequence follows; absent without one.
std::optional<int> firstBonusPosition(const AudioDisc& disc)
{
    if (auto first = disc.firstBonusTrackIndex()) {
        if (auto position = disc.trackPosition(*first)) {
            return checkedCast<int>(*position);
        }
    }
    return std::nullopt;
}

PlaybackRules::SequenceContext sequenceContextOf(const AudioDisc* disc, const std::vector<int>& sequence,
                                                 AudioDiscPlayer::RepeatMode repeatMode, bool shuffle,
                                                 bool bonusTracksDisabled)
{
    PlaybackRules::SequenceContext context;
    context.length = static_cast<int>(sequence.size());
    context.repeatMode = repeatMode;
    context.shuffle = shuffle;
    context.bonusTracksDisabled = bonusTracksDisabled;
    if (disc) {
        context.firstBonusPosition = firstBonusPosition(*disc);
    }
    return context;
}

struct SharedPlayer {
    std::mutex mutex; // protects environment and player; held while the player is made, so it is made once
    std::optional<AudioDiscPlayer::Environment> environment;
    std::shared_ptr<AudioDiscPlayer> player;
    std::atomic<AudioDiscPlayer*> made{nullptr}; // the player, once made: later calls take no lock
};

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
    if (!environment.mainExecutor) {
        throw std::invalid_argument("AudioDiscPlayer needs a main executor");
    }
    std::shared_ptr<AudioDiscPlayer> player(new AudioDiscPlayer(std::move(environment)));
    player->self_ = player;
    player->watchOutput();
    return player;
}

bool AudioDiscPlayer::configureShared(Environment environment)
{
    auto& shared = sharedPlayer();
    std::lock_guard lock(shared.mutex);
    if (shared.player || shared.environment) {
        return false;
    }
    shared.environment = std::move(environment);
    return true;
}

AudioDiscPlayer& AudioDiscPlayer::shared()
{
    auto& shared = sharedPlayer();
    if (AudioDiscPlayer* player = shared.made.load(std::memory_order_acquire)) {
        return *player;
    }
    // Not std::call_once: libstdc++'s does not survive a throw from its function (later calls hang), and an
    // unconfigured first use throws, leaving the player to be made by a later call.
    std::lock_guard lock(shared.mutex);
    if (!shared.player) {
        if (!shared.environment || !shared.environment->mainExecutor) {
            // Without an executor that somebody drives, the engine's events would pile up unread for ever.
            playerLogger().fault("The shared player was used before configureShared() gave it a main executor.");
            throw AudioDiscPlayerError(AudioDiscPlayerError::notConfigured);
        }
        shared.player = make(*shared.environment);
        shared.made.store(shared.player.get(), std::memory_order_release);
    }
    return *shared.player;
}

AudioDiscPlayer::AudioDiscPlayer(Environment environment)
    : mainExecutor_(std::move(environment.mainExecutor)),
      audioEngine_(std::make_shared<AudioEngine>(environment.audioDevice ? environment.audioDevice
                                                                         : AudioDevice::makeDefault())),
      audioPlayerNode_(audioEngine_->playerNode()), audioVarispeedNode_(audioEngine_->varispeed()),
      readRetryDelays_(environment.readRetryDelays.value_or(AudioBufferEngine::defaultReadRetryDelays()))
{
    if (environment.ioQueue && environment.schedulingQueue) {
        bufferEngine_ = std::make_unique<AudioBufferEngine>(environment.ioQueue, environment.schedulingQueue);
    } else {
        bufferEngine_ = std::make_unique<AudioBufferEngine>();
    }
}

AudioDiscPlayer::~AudioDiscPlayer()
{
    bufferEngine_->tearDown();
    bufferEngine_.reset();
    audioEngine_->stop();
}

// MARK: - Settings

void AudioDiscPlayer::setBonusTracksDisabled(bool disabled)
{
    bonusTracksDisabled_ = disabled;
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
    if (state == state_) {
        return;
    }
    state_ = state;
    notify(onPlayerStateChanged, state);
}

void AudioDiscPlayer::setError(AudioDiscPlayerError error)
{
    error_ = error;
    if (error_ != AudioDiscPlayerError::noError) {
        playerLogger().log(LogLevel::error, [&] { return error_.localizedDescription(); });
    }
}

void AudioDiscPlayer::setSequence(std::vector<int> sequence)
{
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
    return disc_ ? PlaybackRules::integerSampleRate(disc_->sampleRate()) : std::nullopt;
}

// MARK: - Loading and transport

void AudioDiscPlayer::changeDisc(std::shared_ptr<const AudioDisc> newDisc)
{
    audioEngine_->pauseOutput();
    setState(State::stopped);
    error_ = AudioDiscPlayerError::noError;
    shuffle_ = false;
    zeroAudioLevel();
    if (newDisc) {
        bufferEngine_->tearDown();
        disc_ = std::move(newDisc);
        std::vector<int> order(disc_->tracks().size());
        std::iota(order.begin(), order.end(), 0);
        setSequence(std::move(order));
        rewindToSequenceStart(Trigger::discInsertion);
        notify(onDiscInserted);
    } else {
        audioEngine_->stop();
        // The files of an ejected disc are closed and never read again.
        bufferEngine_->tearDown();
        disc_ = nullptr;
        setSequence({});
        rewindToSequenceStart(Trigger::discEjection);
        notify(onDiscEjected);
    }
}

void AudioDiscPlayer::rewindToSequenceStart(const Trigger& trigger)
{
    if (auto key = sequenceKeyFrame(0)) {
        auto sanitized = sanitizeFrame(*key, false);
        isSliding_ = false;
        resetBufferEngine(sanitized.frame);
        setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, trigger);
    } else {
        isSliding_ = false;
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
    auto disc = std::make_shared<const AudioDisc>(AudioDisc::initFromCueSheet(cueSheet));
    insertDisc(std::move(disc), autoplay);
}

void AudioDiscPlayer::insertDisc(const AudioDisc& disc, bool autoplay)
{
    insertDisc(std::make_shared<const AudioDisc>(disc), autoplay);
}

void AudioDiscPlayer::insertDisc(std::shared_ptr<const AudioDisc> disc, bool autoplay)
{
    if (!disc) {
        return;
    }
    changeDisc(disc);
    audioEngine_->connect(disc->processingFormat());
    audioEngine_->start();
    outputLost_ = false;

    AudioBufferEngine::Configuration configuration;
    configuration.audioPlayerNode = audioPlayerNode_;
    configuration.disc = disc;
    // A disc without a usable sample rate plays nothing. One whose files cannot be opened again stays loaded and
    // plays nothing either, but the error goes to the caller (after the engine is configured), who can show it.
    std::exception_ptr streamError;
    if (PlaybackRules::integerSampleRate(disc->sampleRate())) {
        try {
            // The files stay open while the disc is in, so that it plays on when its folder is renamed or moved.
            configuration.dataReadSession =
                std::make_shared<AudioDiscData>(disc->audioFileURLs(), disc->artificialPregapFrameLength(),
                                                AudioDiscData::FileOpener{}, AudioDiscData::Readers::keptOpen);
        } catch (const std::exception& error) {
            configuration.dataReadSession = nullptr;
            streamError = std::current_exception();
            playerLogger().log(LogLevel::error, [&] {
                auto* localized = dynamic_cast<const LocalizedError*>(&error);
                return "The disc's audio cannot be played: " +
                       (localized ? localized->localizedDescription() : std::string(error.what()));
            });
        }
    }
    configuration.reserve = bufferReserve_;
    configuration.block = block_;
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
    auto consumedPosition = std::make_shared<std::optional<HeardPosition>>();
    configuration.onAbsolutePositionChanged = [consumedPosition](int64_t position, std::optional<int64_t> jumpedTo,
                                                                 uint64_t) {
        *consumedPosition = HeardPosition{position, jumpedTo};
    };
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
        executor->post([weak, discID, generation, position = std::exchange(*consumedPosition, std::nullopt),
                        buffer = std::move(buffer)] {
            if (auto player = weak.lock()) {
                if (position) {
                    player->relayedPosition(discID, generation, position->position, position->jumpedTo);
                }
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
    configuration.readRetryDelays = readRetryDelays_;
    bufferEngine_->configure(std::move(configuration));
    sentJumps_.reset(); // a new configuration has none
    updatePlannedJumps();

    if (streamError) {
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
        if (resumeFrame_) {
            playFromFrame(*resumeFrame_, false, false); // where the lost sound server left off
        } else {
            playSequenceIndex(0, 1, false);
        }
        break;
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
        audioEngine_->pauseOutput();
        setState(State::paused);
        logInfo("Playback paused.");
        if (amplifierEnabled_) {
            zeroAudioLevel();
        }
        break;
    case State::paused:
        audioEngine_->resumeOutput();
        setState(State::playing);
        logInfo("Playback resumed.");
        applyHeldProgress();
        break;
    case State::stopped: break;
    }
}

void AudioDiscPlayer::stop() { stopPlayback(false); }

void AudioDiscPlayer::stopPlayback(bool playOut)
{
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
    if (!disc_ || trigger == Trigger::discEjection) {
        notify(onAbsolutePositionChanged, std::optional<int64_t>(), Trigger::discEjection);
        notify(onCurrentCueIndexChanged, std::optional<int>(), Trigger::discEjection);
        return;
    }
    absolutePosition_ = frame;
    notify(onAbsolutePositionChanged, std::optional<int64_t>(frame), trigger);
    int index = 0;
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
    logPosition(requestedFrame, frame, reason, trigger, changed ? std::optional<int>(index) : std::nullopt);
}

void AudioDiscPlayer::handlePlaybackProgress()
{
    if (!disc_) {
        return;
    }
    int64_t position = absolutePosition_;
    if (position >= disc_->totalFrames() - 1) {
        handleEndReached();
        return;
    }
    if (bonusTracksDisabled_ && position >= disc_->originalSectionLastFrame()) {
        handleEndReached();
        return;
    }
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
    if (!inside(currentCueIndex_) || !inside(*nextCueIndex_)) {
        return;
    }
    const auto& current = cues[static_cast<size_t>(currentCueIndex_)];
    const auto& next = cues[static_cast<size_t>(*nextCueIndex_)];
    if (next.trackIndex == current.trackIndex) {
        advanceCue();
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    if (!p) {
        stopPlayback(true);
        return;
    }
    auto context = sequenceContextOf(disc_.get(), sequence_, repeatMode_, shuffle_, bonusTracksDisabled_);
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
        return disc_->totalFrames();
    }
    return cues[static_cast<size_t>(*nextCueIndex_)].keyFrame;
}

AudioDiscPlayer::SanitizedFrame AudioDiscPlayer::sanitizeFrame(int64_t frame, bool snapToBlock) const
{
    if (!disc_) {
        return {frame, 0, SanitizationReason::noDisc};
    }
    std::optional<int64_t> disabledBonusStart;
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
    if (heardJump_ && *heardJump_ == sanitized.frame && !paused && state_ == State::playing) {
        // The audio goes on there already, without a gap: only the position follows.
        heardJump_.reset();
        isSliding_ = false;
        setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, Trigger::seeking);
        logInfo("Playback started.");
        return;
    }
    setState(paused ? State::paused : State::playing);
    isSliding_ = false;
    if (outputLost_ && !reconnectOutput(sanitized.frame)) {
        return;
    }
    if (paused) {
        audioEngine_->pauseOutput();
    } else {
        audioEngine_->resumeOutput();
    }
    resetBufferEngine(sanitized.frame);
    setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, Trigger::seeking);
    bufferEngine_->start();
    // Paused too: the graph then holds the new position's audio, ready to be heard the moment play resumes.
    bufferEngine_->playWhenReady();
    logInfo(paused ? "Playback paused." : "Playback started.");
}

void AudioDiscPlayer::beginSliding()
{
    if (isSliding_) {
        return;
    }
    isSliding_ = true;
    stateBeforeSliding_ = state_;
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
    if (!isSliding_) {
        beginSliding();
    }
    auto sanitized = sanitizeFrame(frame, snapToBlock);
    setAbsolutePosition(sanitized.requestedFrame, sanitized.frame, sanitized.reason, Trigger::sliding);
    return sanitized.frame;
}

void AudioDiscPlayer::endSliding()
{
    if (!isSliding_) {
        return;
    }
    isSliding_ = false;
    playFromFrame(absolutePosition_, false, stateBeforeSliding_ == State::paused);
}

// MARK: - Sequence, tracks and subdivisions

std::optional<int> AudioDiscPlayer::sequenceIndexAfter(int position) const
{
    if (!disc_) {
        return std::nullopt;
    }
    return PlaybackRules::sequenceIndexAfter(
        sequenceContextOf(disc_.get(), sequence_, repeatMode_, shuffle_, bonusTracksDisabled_), position);
}

std::optional<int> AudioDiscPlayer::sequenceIndexBefore(int position) const
{
    if (!disc_) {
        return std::nullopt;
    }
    return PlaybackRules::sequenceIndexBefore(
        sequenceContextOf(disc_.get(), sequence_, repeatMode_, shuffle_, bonusTracksDisabled_), position);
}

std::optional<int> AudioDiscPlayer::sequenceIndexOfCue(int cueIndex) const
{
    if (!disc_ || cueIndex < 0 || static_cast<size_t>(cueIndex) >= disc_->cues().size()) {
        return std::nullopt;
    }
    auto trackPosition = disc_->trackPosition(disc_->cues()[static_cast<size_t>(cueIndex)].trackIndex);
    if (!trackPosition) {
        return std::nullopt;
    }
    auto found = std::find(sequence_.begin(), sequence_.end(), static_cast<int64_t>(*trackPosition));
    if (found == sequence_.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - sequence_.begin());
}

std::optional<int64_t> AudioDiscPlayer::sequenceKeyFrame(int position) const
{
    auto trackIndex = trackIndexInSequence(position);
    if (!trackIndex) {
        return std::nullopt;
    }
    if (auto cue = disc_->trackStartCue(*trackIndex)) {
        return cue->keyFrame;
    }
    return std::nullopt;
}

std::optional<int64_t> AudioDiscPlayer::trackIndexInSequence(int position) const
{
    if (!disc_ || position < 0 || static_cast<size_t>(position) >= sequence_.size()) {
        return std::nullopt;
    }
    // The sequence holds places in `tracks()`; a sheet's track without index points leaves a gap in the indexes.
    const int entry = sequence_[static_cast<size_t>(position)];
    const auto& tracks = disc_->tracks();
    if (entry < 0 || static_cast<size_t>(entry) >= tracks.size()) {
        return std::nullopt;
    }
    return tracks[static_cast<size_t>(entry)].index;
}

std::optional<int> AudioDiscPlayer::nextSequenceIndex() const
{
    auto p = sequenceIndexOfCue(currentCueIndex_);
    return p ? sequenceIndexAfter(*p) : std::nullopt;
}

std::optional<int> AudioDiscPlayer::previousSequenceIndex() const
{
    auto p = sequenceIndexOfCue(currentCueIndex_);
    return p ? sequenceIndexBefore(*p) : std::nullopt;
}

void AudioDiscPlayer::playSequenceIndex(int position, int subdivision, bool paused)
{
    if (!disc_ || position < 0 || static_cast<size_t>(position) >= sequence_.size()) {
        return;
    }
    if (auto trackIndex = trackIndexInSequence(position)) {
        playTrack(*trackIndex, subdivision, paused);
    }
}

void AudioDiscPlayer::playTrack(int trackIndex, int subdivision, bool paused)
{
    if (!disc_) {
        return;
    }
    auto cues = disc_->cuesOfTrack(trackIndex);
    if (!cues || cues->empty()) {
        return;
    }
    for (const auto& cue : *cues) {
        if (cue.subdivision == subdivision) {
            playFromFrame(cue.keyFrame, false, paused);
            return;
        }
    }
}

int64_t AudioDiscPlayer::previousTrackThreshold() const
{
    auto rate = sampleRate();
    return rate ? 2 * *rate : 0;
}

void AudioDiscPlayer::previousTrack()
{
    auto p = sequenceIndexOfCue(currentCueIndex_);
    if (!p) {
        return;
    }
    if (state_ == State::stopped) {
        playSequenceIndex(*p, 1, false);
        return;
    }
    auto q = sequenceIndexBefore(*p);
    if (!q) {
        return;
    }
    int64_t elapsed = disc_->displayedTime(AudioDisc::TimeDisplayMode::trackElapsed, absolutePosition_);
    playSequenceIndex(elapsed < previousTrackThreshold() ? *q : *p, 1, false);
}

void AudioDiscPlayer::nextTrack()
{
    if (!disc_) {
        return;
    }
    if (state_ == State::stopped) {
        playSequenceIndex(0, 1, false);
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    if (!p) {
        return;
    }
    if (auto n = sequenceIndexAfter(*p)) {
        playSequenceIndex(*n, 1, false);
    }
}

std::optional<int> AudioDiscPlayer::currentSubdivision() const
{
    if (!disc_ || currentCueIndex_ < 0 || static_cast<size_t>(currentCueIndex_) >= disc_->cues().size()) {
        return std::nullopt;
    }
    return checkedCast<int>(disc_->cues()[static_cast<size_t>(currentCueIndex_)].subdivision);
}

namespace {

std::vector<int> subdivisionsOfTrackAt(const AudioDisc& disc, int cueIndex)
{
    std::vector<int> subdivisions;
    auto trackIndex = disc.trackIndexOfCue(cueIndex);
    if (!trackIndex) {
        return subdivisions;
    }
    if (auto cues = disc.cuesOfTrack(*trackIndex)) {
        for (const auto& cue : *cues) {
            subdivisions.push_back(static_cast<int>(cue.subdivision));
        }
    }
    return subdivisions;
}

} // namespace

void AudioDiscPlayer::previousSubdivision()
{
    if (!disc_) {
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    auto s = currentSubdivision();
    if (!p || !s) {
        return;
    }
    playSequenceIndex(*p, PlaybackRules::previousSubdivision(subdivisionsOfTrackAt(*disc_, currentCueIndex_), *s),
                      false);
}

void AudioDiscPlayer::nextSubdivision()
{
    if (!disc_) {
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    auto s = currentSubdivision();
    if (!p || !s) {
        return;
    }
    if (auto next = PlaybackRules::nextSubdivision(subdivisionsOfTrackAt(*disc_, currentCueIndex_), *s)) {
        playSequenceIndex(*p, *next, false);
    }
}

void AudioDiscPlayer::toggleShuffle()
{
    if (!disc_) {
        return;
    }
    std::vector<int> order = sequence_;
    if (!shuffle_) {
        order = PlaybackRules::shuffled(std::move(order), firstBonusPosition(*disc_), random_);
    } else {
        std::sort(order.begin(), order.end());
    }
    changeShuffle(!shuffle_, std::move(order), "New");
}

void AudioDiscPlayer::restoreShuffle(std::vector<int> order)
{
    if (!disc_) {
        return;
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> tracks(disc_->tracks().size());
    std::iota(tracks.begin(), tracks.end(), 0);
    if (sorted != tracks) {
        return;
    }
    changeShuffle(true, std::move(order), "Restored");
}

void AudioDiscPlayer::changeShuffle(bool on, std::vector<int> order, std::string_view origin)
{
    resetBufferEngine(0);
    shuffle_ = on;
    setSequence(std::move(order));
    updatePlannedJumps(); // the sequence may be the same, the rules are not
    if (shuffle_) {
        std::string list = "[";
        for (size_t i = 0; i < sequence_.size(); ++i) {
            list += (i ? ", " : "") + std::to_string(sequence_[i]);
        }
        logInfo("Shuffle On - " + std::string(origin) + " Playback Sequence: " + list + "]");
    } else {
        logInfo("Shuffle Off");
    }
    State state = state_;
    rewindToSequenceStart(Trigger::shuffle(state));
    if (state == State::playing || state == State::paused) {
        playSequenceIndex(0, 1, state == State::paused);
    }
}

// MARK: - Rate, volume and levels

float AudioDiscPlayer::playbackRate() const { return audioVarispeedNode_->rate(); }

void AudioDiscPlayer::setPlaybackRate(float rate)
{
    auto change = PlaybackRules::rateChange(playbackRate(), rate);
    if (!change) {
        return;
    }
    audioEngine_->setRate(change->value);
    for (const auto& line : change->lines) {
        logInfo(line);
    }
    notify(onPlaybackRateChanged, change->value);
}

void AudioDiscPlayer::increasePlaybackRate(int hundredths)
{
    if (disc_) {
        setPlaybackRate(PlaybackRules::steppedRate(playbackRate(), hundredths, true));
    }
}

void AudioDiscPlayer::decreasePlaybackRate(int hundredths)
{
    if (disc_) {
        setPlaybackRate(PlaybackRules::steppedRate(playbackRate(), hundredths, false));
    }
}

void AudioDiscPlayer::resetPlaybackRate()
{
    if (playbackRate() != 1.0f) {
        setPlaybackRate(1.0f);
    }
}

void AudioDiscPlayer::setRateControlsEnabled(bool enabled)
{
    rateControlsEnabled_ = enabled;
    if (!enabled) {
        setPlaybackRate(1.0f);
    }
}

void AudioDiscPlayer::setAmplifierEnabled(bool enabled)
{
    amplifierEnabled_ = enabled;
    if (!enabled) {
        setVolume(1.0f);
    }
}

float AudioDiscPlayer::volume() const { return audioEngine_->volume(); }

void AudioDiscPlayer::setVolume(float volume)
{
    auto change = PlaybackRules::volumeChange(this->volume(), volume, amplifierEnabled_);
    if (!change) {
        return;
    }
    audioEngine_->setVolume(change->value);
    for (const auto& line : change->lines) {
        logInfo(line);
    }
    if (change->value > 0.0f) {
        volumeBeforeMute_ = change->value;
    }
    notify(onVolumeChanged, change->value);
}

void AudioDiscPlayer::toggleMute()
{
    if (amplifierEnabled_) {
        setVolume(PlaybackRules::mutedVolume(volume(), volumeBeforeMute_));
    }
}

void AudioDiscPlayer::decreaseVolume() { setVolume(volume() - 0.05f); }

void AudioDiscPlayer::increaseVolume() { setVolume(volume() + 0.05f); }

AudioDiscPlayer::AudioLevel AudioDiscPlayer::peakLevels(const PcmBuffer& buffer)
{
    if (buffer.channelCount() == 0) {
        return {};
    }
    double left = peakMagnitude(buffer, 0);
    double right = buffer.channelCount() >= 2 ? static_cast<double>(peakMagnitude(buffer, 1)) : left;
    return {left, right};
}

void AudioDiscPlayer::updateDiscreteAudioLevel()
{
    auto discrete = PlaybackRules::discreteLevel(audioLevel_);
    if (discrete == discreteAudioLevel_) {
        return;
    }
    discreteAudioLevel_ = discrete;
    notify(onAudioLevelChanged, audioLevel_.left, audioLevel_.right);
}

void AudioDiscPlayer::zeroAudioLevel()
{
    audioLevel_ = {};
    updateDiscreteAudioLevel();
}

// MARK: - Jumps heard without a gap

void AudioDiscPlayer::watchOutput()
{
    std::weak_ptr<AudioDiscPlayer> weak = self_;
    audioEngine_->setDeviceFailureHandler([weak, executor = mainExecutor_](const std::string& reason) {
        executor->post([weak, reason] {
            if (auto player = weak.lock()) {
                player->outputFailed(reason);
            }
        });
    });
}

void AudioDiscPlayer::outputFailed(const std::string& reason)
{
    if (!audioEngine_->isRunning()) {
        return; // stopped meanwhile (an eject): the failed output went with it
    }
    // The output plays nothing more. Closed now, it connects again at the next Play or disc.
    audioEngine_->stop();
    outputLost_ = true;
    if (state_ == State::stopped) {
        return; // nothing was playing: the next Play tells if the server is still away
    }
    stopAfterOutputLoss(absolutePosition_, reason);
}

void AudioDiscPlayer::stopAfterOutputLoss(int64_t frame, const std::string& reason)
{
    // Stopped where the sound ended rather than rewound: the next Play goes on from there.
    audioEngine_->pauseOutput();
    resetBufferEngine(frame);
    isSliding_ = false;
    resumeFrame_ = frame;
    setError(AudioDiscPlayerError::makeSoundServerLost(reason));
    zeroAudioLevel();
    setState(State::stopped);
    logInfo("Playback stopped.");
}

bool AudioDiscPlayer::reconnectOutput(int64_t frame)
{
    try {
        audioEngine_->start();
    } catch (const std::exception& error) {
        stopAfterOutputLoss(frame, error.what());
        return false;
    }
    outputLost_ = false;
    return true;
}

void AudioDiscPlayer::resetBufferEngine(int64_t frame)
{
    heardJump_.reset(); // what the engine played before the reset is no longer where the audio goes on
    bufferEngine_->reset(frame);
    heldProgress_.reset();
    resumeFrame_.reset(); // any other move of the position wins over where a lost server left off
}

std::vector<AudioBufferEngine::Jump> AudioDiscPlayer::plannedJumps() const
{
    // The rules that handleCueReached and handleEndReached apply where each track ends, applied ahead for every
    // track: they depend on the track's place in the sequence and the settings, never on where playback is.
    std::vector<AudioBufferEngine::Jump> jumps;
    if (!disc_) {
        return jumps;
    }
    const auto& cues = disc_->cues();
    const auto context = sequenceContextOf(disc_.get(), sequence_, repeatMode_, shuffle_, bonusTracksDisabled_);
    std::optional<int64_t> disabledBonusStart;
    if (bonusTracksDisabled_) {
        if (auto cue = disc_->firstBonusCue()) {
            disabledBonusStart = cue->keyFrame;
        }
    }
    auto add = [&](int64_t from, std::optional<int> place) {
        if (!place) {
            jumps.push_back({from, std::nullopt}); // stop there
        } else if (auto key = sequenceKeyFrame(*place)) {
            jumps.push_back({from, sanitizeFrame(*key, false).frame}); // where playFromFrame will go
        }
        // A place whose track has no INDEX 01 plays nothing, and playback flows on: no jump.
    };
    for (size_t c = 0; c < cues.size(); ++c) {
        const bool lastCue = c + 1 == cues.size();
        if (!lastCue && cues[c + 1].trackIndex == cues[c].trackIndex) {
            continue;
        }
        const int64_t from = lastCue ? disc_->totalFrames() : cues[c + 1].keyFrame;
        const bool inBonusTrack = disc_->isBonusTrack(cues[c].trackIndex);
        auto p = sequenceIndexOfCue(static_cast<int>(c));
        if (!p) {
            add(from, std::nullopt);
        } else if (lastCue || (disabledBonusStart && from >= *disabledBonusStart)) {
            add(from, PlaybackRules::positionAfterEnd(context, *p, inBonusTrack));
        } else {
            auto change = PlaybackRules::trackChange(context, *p, inBonusTrack);
            if (change.kind == PlaybackRules::TrackChange::play) {
                add(from, change.position);
            } else if (change.kind == PlaybackRules::TrackChange::stop) {
                add(from, std::nullopt);
            }
        }
    }
    return jumps;
}

void AudioDiscPlayer::updatePlannedJumps()
{
    // The engine reads along them, so that what follows a track's end is scheduled right behind it.
    auto jumps = plannedJumps();
    if (!sentJumps_ || *sentJumps_ != jumps) {
        bufferEngine_->setJumps(jumps);
        sentJumps_ = std::move(jumps);
    }
}

// MARK: - Relays

bool AudioDiscPlayer::isCurrent(const Uuid& discID, uint64_t generation) const
{
    return disc_ && disc_->id() == discID && generation == bufferEngine_->generation();
}

void AudioDiscPlayer::relayedPosition(const Uuid& discID, uint64_t generation, int64_t position,
                                      std::optional<int64_t> jumpedTo)
{
    if (!isCurrent(discID, generation)) {
        return; // of another disc, or of before a stop, seek or slide: applying it would move the position back
    }
    if (state_ == State::paused && reachesARule(position)) {
        // Heard just before the pause took effect. A cue, a track change or an end acts when play resumes: a rule
        // that jumped or stopped now would undo the pause.
        heldProgress_ = HeldProgress{discID, generation, position, jumpedTo};
        return;
    }
    absolutePosition_ = position;
    // The rules act on the report as on any other; where they play the frame the audio goes on at (after a jump of
    // the engine's, or straight on), playFromFrame only follows it.
    heardJump_ = jumpedTo.value_or(position);
    handlePlaybackProgress();
    if (heardJump_ && *heardJump_ != absolutePosition_ && state_ == State::playing &&
        isCurrent(discID, generation)) {
        // The audio went elsewhere than the rules go now (a setting changed while it was on its way): follow them.
        playFromFrame(absolutePosition_, false, false);
    }
    heardJump_.reset();
}

bool AudioDiscPlayer::reachesARule(int64_t position) const
{
    if (!disc_) {
        return false;
    }
    return position >= disc_->totalFrames() - 1 ||
           (bonusTracksDisabled_ && position >= disc_->originalSectionLastFrame()) || position >= nextKeyFrame_;
}

void AudioDiscPlayer::applyHeldProgress()
{
    if (auto held = std::exchange(heldProgress_, std::nullopt)) {
        relayedPosition(held->discID, held->generation, held->position, held->jumpedTo);
    }
}

void AudioDiscPlayer::relayedBufferingLevel(const Uuid& discID, uint64_t generation, double level,
                                            const Timecode& timecode)
{
    if (isCurrent(discID, generation)) {
        notify(onBufferingLevelChanged, level, timecode);
    }
}

void AudioDiscPlayer::relayedReadFailure(const Uuid& discID, uint64_t generation,
                                         const AudioBufferEngine::ReadFailure& failure)
{
    if (!isCurrent(discID, generation)) {
        return;
    }
    int64_t rate = sampleRate().value_or(1);
    // Minutes, seconds and hundredths, as the player's own times read ("0:10.00"); blocks ("00:10:00") read as
    // ten minutes to anyone but a cue sheet's author.
    const TimecodeFormat position{.unit = TimecodeFormat::Unit::minute,
                                  .granularity = TimecodeFormat::Granularity::centisecond,
                                  .showPositiveSign = false,
                                  .fullDisplay = true};
    setError(AudioDiscPlayerError::makeAudioUnreadable(failure.fileName, Timecode(failure.position, rate).formatted(position),
                                                       failure.description));
    stop();
}

void AudioDiscPlayer::relayedBufferConsumed(const Uuid& discID, uint64_t generation, const PcmBuffer& buffer)
{
    // Buffers heard just before a pause took effect would light the meters again after the pause put them out.
    if (!isCurrent(discID, generation) || !amplifierEnabled_ || state_ != State::playing) {
        return;
    }
    auto peaks = peakLevels(buffer);
    double volume = this->volume();
    audioLevel_ = {peaks.left * volume, peaks.right * volume};
    updateDiscreteAudioLevel();
}

// MARK: - Log lines

void AudioDiscPlayer::logPosition(int64_t requestedFrame, int64_t frame, SanitizationReason reason,
                                  const Trigger& trigger, std::optional<int> cueIndex) const
{
    playerLogger().log(LogLevel::info, [&] {
        int64_t rate = sampleRate().value_or(1);
        auto style = disc_->canBeCDDA() ? TimecodeFormat::Style::cddaCueSheet : TimecodeFormat::Style::toc;
        std::string line = "New Position: " + Timecode(frame, rate).formatted(style) + " - Set by '" +
                           std::string(trigger.text()) + "'";
        if (reason != SanitizationReason::notNeeded) {
            int width = static_cast<int>(
                std::to_string(disc_->sectionLength(AudioDisc::ReleaseSection::all, AudioDisc::LengthMode::absolute))
                    .size());
            width = std::max(width, 1);
            line += stringPrintf(" - Sanitized from %*" PRId64 " to %*" PRId64 " for the reason '", width,
                                 requestedFrame, width, frame);
            line += std::string(reason.text()) + "'";
        }
        const auto& cues = disc_->cues();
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
    return {};
}

} // namespace PlivonKit
