/*
 * Maps between cues, tracks and positions in the player's play order, and turns track, subdivision
 * and shuffle requests into playback. `sequence_` holds places in the disc's `tracks()` list, and
 * the position arithmetic is left to `PlaybackRules`, fed with a context built from `disc_`,
 * `sequence_`, `repeatMode_`, `shuffle_` and `bonusTracksDisabled_`. Navigation starts from
 * `currentCueIndex_`. `sequenceIndexOfCue` finds its position, a rule picks a neighbour, and
 * `playSequenceIndex` hands the chosen track to `playTrack`, which starts the matching cue's key
 * frame through `playFromFrame`. Shuffle changes all pass through `changeShuffle`, which swaps the
 * sequence and restarts from entry 0.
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
    // The cue's track index is turned into its place in `tracks()`, because that place, not the
    // index, is what `sequence_` stores.
    auto trackPosition = disc_->trackPosition(disc_->cues()[static_cast<size_t>(cueIndex)].trackIndex);
    if (!trackPosition) {
        return std::nullopt;
    }
    // This is a linear search, so a track whose place is missing from the sequence yields no
    // position.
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
    // Absent when the track has no start cue, as well as when the position is outside the
    // sequence.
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
    // Returns the track's own index rather than its place, since `playTrack` and `cuesOfTrack`
    // work with indexes.
    return tracks[static_cast<size_t>(entry)].index;
}

std::optional<int> AudioDiscPlayer::nextSequenceIndex() const
{
    // Absent without a disc or when the current cue's track is not in the sequence.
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
    // Only a cue whose subdivision matches exactly is played. With no match, nothing happens.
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
    // Two seconds of frames, for example 88200 at 44100 Hz. Without a rate it is 0, so any
    // non-negative elapsed time restarts the current track.
    return rate ? 2 * *rate : 0;
}

void AudioDiscPlayer::previousTrack()
{
    auto p = sequenceIndexOfCue(currentCueIndex_);
    if (!p) {
        return;
    }
    // When stopped, the current position is replayed from subdivision 1 rather than stepping back.
    if (state_ == State::stopped) {
        playSequenceIndex(*p, 1, false);
        return;
    }
    auto q = sequenceIndexBefore(*p);
    if (!q) {
        return;
    }
    int64_t elapsed = disc_->displayedTime(AudioDisc::TimeDisplayMode::trackElapsed, absolutePosition_);
    // Within the threshold the previous position plays, otherwise the current track restarts. At
    // 44100 Hz, 1.5 s in (66150 frames) goes back and 3 s in restarts. At position 0 without disc
    // repeat, the rules give 0 again.
    playSequenceIndex(elapsed < previousTrackThreshold() ? *q : *p, 1, false);
}

void AudioDiscPlayer::nextTrack()
{
    if (!disc_) {
        return;
    }
    // A stopped player always starts from sequence entry 0, whatever the current cue is.
    if (state_ == State::stopped) {
        playSequenceIndex(0, 1, false);
        return;
    }
    auto p = sequenceIndexOfCue(currentCueIndex_);
    if (!p) {
        return;
    }
    // Absent at the end of the sequence unless disc repeat wraps, so the call then does nothing.
    if (auto n = sequenceIndexAfter(*p)) {
        playSequenceIndex(*n, 1, false);
    }
}

std::optional<int> AudioDiscPlayer::currentSubdivision() const
{
    if (!disc_ || currentCueIndex_ < 0 || static_cast<size_t>(currentCueIndex_) >= disc_->cues().size()) {
        return std::nullopt;
    }
    // Absent as well when the cue's subdivision does not fit an `int`.
    return checkedCast<int>(disc_->cues()[static_cast<size_t>(currentCueIndex_)].subdivision);
}

namespace {

std::vector<int> subdivisionsOfTrackAt(const AudioDisc& disc, int cueIndex)
{
    // Collects the subdivision of every cue of the track holding `cueIndex`. The result is empty
    // when that cue has no track.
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
    // At the track's first subdivision the same subdivision restarts. Otherwise s - 1 is asked
    // for, and `playTrack` plays it only if a cue carries that number.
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
    // With 3 cues, s = 2 gives 3, while s = 3 gives nothing and playback continues unchanged.
    if (auto next = PlaybackRules::nextSubdivision(subdivisionsOfTrackAt(*disc_, currentCueIndex_), *s)) {
        playSequenceIndex(*p, *next, false);
    }
}

void AudioDiscPlayer::toggleShuffle()
{
    if (!disc_) {
        return;
    }
    // Turning shuffle on shuffles the current order with the bonus tracks kept behind the split.
    // Turning it off sorts the places back into ascending order.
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
    // The order is accepted only as a permutation of every place in `tracks()`. With 3 tracks, [2,
    // 0, 1] passes, while [2, 2, 0] or [0, 1] is silently ignored.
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
    // The jumps are replanned even for an unchanged order, because the shuffle flag changes what
    // follows each position.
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
    // The state is read before `rewindToSequenceStart`, which receives a trigger built from it. A
    // playing or paused player then restarts entry 0 at subdivision 1, keeping its pause.
    State state = state_;
    rewindToSequenceStart(Trigger::shuffle(state));
    if (state == State::playing || state == State::paused) {
        playSequenceIndex(0, 1, state == State::paused);
    }
}

} // namespace PlivonKit
