#include "PlivonKit/Playback/AudioDiscPlayer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/AudioEngineError.h"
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
    audioEngine_->setDeviceFailureHandler([weak, executor = mainExecutor_](const AudioDevice::Failure& failure) {
        executor->post([weak, failure] {
            if (auto player = weak.lock()) {
                player->outputFailed(failure);
            }
        });
    });
}

void AudioDiscPlayer::outputFailed(const AudioDevice::Failure& failure)
{
    if (!audioEngine_->isRunning()) {
        return; // stopped meanwhile (an eject): the failed output went with it
    }
    // The output plays nothing more. Closed now, it connects again at the next Play or disc.
    audioEngine_->stop();
    if (state_ == State::stopped) {
        lostOutput_ = LostOutput{}; // nothing was playing: the next Play tells if the server is still away
        return;
    }
    stopAfterOutputLoss(absolutePosition_, failure.outputGone ? AudioDiscPlayerError::makeSoundOutputGone(failure.text)
                                                              : AudioDiscPlayerError::makeSoundServerLost(failure.text));
}

void AudioDiscPlayer::stopAfterOutputLoss(int64_t frame, const AudioDiscPlayerError& error)
{
    // The next Play starts the output again and goes on from where the sound ended.
    stopWhereTheSoundEnded(frame, error);
    lostOutput_ = LostOutput{.resumeFrame = frame};
}

void AudioDiscPlayer::stopWhereTheSoundEnded(int64_t frame, const AudioDiscPlayerError& error)
{
    audioEngine_->pauseOutput();
    resetBufferEngine(frame);
    sliding_.reset();
    setError(error);
    zeroAudioLevel();
    setState(State::stopped);
    logInfo("Playback stopped.");
}

bool AudioDiscPlayer::startOutput(int64_t frame, bool fromStopped)
{
    std::optional<AudioDiscPlayerError> failure;
    try {
        if (lostOutput_) {
            audioEngine_->start();
        } else if (fromStopped) {
            // A sound server that answers now is used, where PortAudio played until now.
            audioEngine_->chooseOutputAgain();
        }
    } catch (const AudioEngineError& error) {
        switch (error.kind()) {
        case AudioEngineError::Kind::startFailed:
            failure = AudioDiscPlayerError::makeSoundServerLost(error.what());
            break;
        case AudioEngineError::Kind::noOutput:
            failure = AudioDiscPlayerError::makeSoundOutputGone(error.detail());
            break;
        case AudioEngineError::Kind::deviceUnavailable:
            // A sound card, not a server: PortAudio, where no sound server answers.
            failure = AudioDiscPlayerError::makeOutputNotStarted(error.detail());
            break;
        case AudioEngineError::Kind::unsupportedFormat:
            failure = AudioDiscPlayerError::makeOutputNotStarted(error.what());
            break;
        }
    } catch (const std::exception& error) {
        failure = AudioDiscPlayerError::makeOutputNotStarted(error.what());
    }
    if (failure) {
        stopAfterOutputLoss(frame, *failure);
        return false;
    }
    lostOutput_.reset();
    return true;
}

void AudioDiscPlayer::resetBufferEngine(int64_t frame)
{
    heardJump_.reset(); // what the engine played before the reset is no longer where the audio goes on
    silence_.reset();   // nor is where the output stopped
    bufferEngine_->reset(frame);
    heldProgress_.reset();
    // Any other move of the position wins over where playback stopped short.
    if (lostOutput_) {
        lostOutput_->resumeFrame.reset();
    }
    unreadResumeFrame_.reset();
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
    const auto text = [&](int64_t frame) { return Timecode(frame, rate).formatted(position); };
    // Stopped where the sound ended, as after a lost output: Play tries those frames again. Past a file cut short
    // nothing more of it will read: Play goes on with the next file, or after the last one plays the disc anew.
    std::optional<int64_t> resume = failure.position;
    AudioDiscPlayerError error;
    if (const auto& fileEnd = failure.fileEnd) {
        resume = fileEnd->statedEnd < disc_->totalFrames() ? std::optional(fileEnd->statedEnd) : std::nullopt;
        error = AudioDiscPlayerError::makeAudioEndsEarly(failure.fileName, text(fileEnd->end),
                                                         resume ? std::optional(text(*resume)) : std::nullopt);
    } else {
        error = AudioDiscPlayerError::makeAudioUnreadable(failure.fileName, text(failure.position), failure.description);
    }
    stopWhereTheSoundEnded(failure.position, error);
    unreadResumeFrame_ = resume;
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

} // namespace PlivonKit
