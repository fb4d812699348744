/*
 * Implements the player's rules as functions of plain values and never touches a player. The
 * sequence walks `sequenceIndexAfter` and `sequenceIndexBefore` underlie `positionAfterEnd`.
 * `trackChange` and `positionAfterEnd` share `endRule`, which wraps to 0 only under disc repeat.
 * The remaining functions check, clamp or round single requests, and return messages ready to log
 * alongside the new value.
 */
#include "PlivonKit/Playback/PlaybackRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"

namespace PlivonKit {

namespace {

bool isInside(const PlaybackRules::SequenceContext& context, int p) { return p >= 0 && p < context.length; }

/// Repeat the disc from its start, or stop.
std::optional<int> endRule(const PlaybackRules::SequenceContext& context)
{
    return context.repeatMode == PlaybackRules::RepeatMode::disc ? std::optional(0) : std::nullopt;
}

} // namespace

std::optional<int> PlaybackRules::sequenceIndexAfter(const SequenceContext& context, int p)
{
    if (!isInside(context, p)) {
        return std::nullopt;
    }
    // Track repeat answers p for every inside position, in both directions.
    if (context.repeatMode == RepeatMode::track) {
        return p;
    }
    if (p == context.length - 1) {
        return endRule(context);
    }
    // With bonus tracks disabled, the last original position ends the walk like the disc's end.
    // For length 10 and bonus start 8, p = 7 gives 0 under disc repeat and nothing otherwise.
    // Without a bonus section, `value_or` makes this the last position, which is already handled
    // above.
    if (context.bonusTracksDisabled) {
        int last = context.firstBonusPosition.value_or(context.length);
        if (p == last - 1) {
            return endRule(context);
        }
    }
    return p + 1;
}

std::optional<int> PlaybackRules::sequenceIndexBefore(const SequenceContext& context, int p)
{
    if (!isInside(context, p)) {
        return std::nullopt;
    }
    if (context.repeatMode == RepeatMode::track) {
        return p;
    }
    if (p > 0) {
        return p - 1;
    }
    // At position 0, disc repeat wraps to the last entry and any other mode stays at 0.
    return context.repeatMode == RepeatMode::disc ? context.length - 1 : 0;
}

std::optional<int> PlaybackRules::positionAfterEnd(const SequenceContext& context, int p, bool inBonusTrack)
{
    if (!isInside(context, p)) {
        return std::nullopt;
    }
    // A bonus track that plays although the section is disabled (it was disabled meanwhile) must not lead
    // to another bonus track or to itself: those land on the sequence start and would never stop.
    if (context.bonusTracksDisabled && inBonusTrack) {
        return endRule(context);
    }
    bool isLast = p == context.length - 1;
    // Unshuffled, no repeat stops and disc repeat restarts at 0. Shuffled, playback moves on
    // through the sequence, and at the last entry it either stops or wraps to 0 under disc repeat.
    switch (context.repeatMode) {
    case RepeatMode::none: {
        if (!context.shuffle) {
            return std::nullopt;
        }
        auto next = sequenceIndexAfter(context, p);
        if (!next || isLast) {
            return std::nullopt;
        }
        return next;
    }
    case RepeatMode::track:
        return p;
    case RepeatMode::disc: {
        auto next = sequenceIndexAfter(context, p);
        if (!next) {
            return std::nullopt;
        }
        if (context.shuffle) {
            return isLast ? 0 : *next;
        }
        return 0;
    }
    }
    return std::nullopt;
}

PlaybackRules::TrackChange PlaybackRules::trackChange(const SequenceContext& context, int p, bool inBonusTrack)
{
    // Plays entry 0 under disc repeat, and stops in every other mode.
    auto end = [&context] {
        auto start = endRule(context);
        return start ? TrackChange{TrackChange::play, *start} : TrackChange{TrackChange::stop, 0};
    };
    if (context.bonusTracksDisabled && inBonusTrack) {
        return end();
    }
    if (context.repeatMode == RepeatMode::track) {
        return {TrackChange::play, p};
    }
    if (!context.shuffle) {
        // Unshuffled playback is left to flow on through the disc's following cue instead of
        // jumping.
        return {TrackChange::advance, 0};
    }
    // In shuffle, the last original position before a disabled bonus section ends the sequence.
    if (context.bonusTracksDisabled && context.firstBonusPosition && p == *context.firstBonusPosition - 1) {
        return end();
    }
    if (p < context.length - 1) {
        return {TrackChange::play, p + 1};
    }
    return end();
}

AudioDiscPlayer::SanitizedFrame PlaybackRules::sanitize(int64_t frame, bool snapToBlock, int64_t totalFrames,
                                                        std::optional<int64_t> disabledBonusStart,
                                                        std::optional<int64_t> sequenceStart,
                                                        std::optional<int64_t> sampleRate, AudioBlock block)
{
    int64_t start = sequenceStart.value_or(0);
    // Frames outside the disc or inside a disabled bonus section are replaced by the sequence
    // start, which is 0 without one. The requested frame is kept in the result.
    if (frame < 0 || frame >= totalFrames) {
        return {frame, start, SanitizationReason::outOfDiscRange};
    }
    if (disabledBonusStart && frame >= *disabledBonusStart) {
        return {frame, start, SanitizationReason::inDisabledBonusSection};
    }
    // Snapping happens only when the rate divides evenly by the block's raw value. With a raw
    // value of 100 at 44100 Hz, a block is 441 frames and frame 1000 becomes 882.
    if (snapToBlock && sampleRate) {
        int64_t perSecond = block.rawValue();
        if (*sampleRate % perSecond == 0) {
            int64_t framesPerBlock = *sampleRate / perSecond;
            return {frame, frame / framesPerBlock * framesPerBlock, SanitizationReason::snappedToBlock};
        }
    }
    return {frame, frame, SanitizationReason::notNeeded};
}

int PlaybackRules::previousSubdivision(const std::vector<int>& trackSubdivisions, int s)
{
    // Only the track's first subdivision stays put, and every other value steps down by one.
    if (!trackSubdivisions.empty() && s == trackSubdivisions.front()) {
        return s;
    }
    return s - 1;
}

std::optional<int> PlaybackRules::nextSubdivision(const std::vector<int>& trackSubdivisions, int s)
{
    // Assumes subdivisions numbered from 1. With 3 cues, s = 1 or 2 steps up and s = 3 gives
    // nothing.
    if (static_cast<int64_t>(trackSubdivisions.size()) > s) {
        return s + 1;
    }
    return std::nullopt;
}

std::optional<int64_t> PlaybackRules::integerSampleRate(double sampleRate)
{
    auto rate = checkedCast<int64_t>(sampleRate);
    // Both bounds are inclusive, and the value is also absent when `checkedCast` rejects it.
    if (!rate || *rate < 1 || *rate > (int64_t{1} << 31)) {
        return std::nullopt;
    }
    return rate;
}

std::optional<PlaybackRules::Change> PlaybackRules::rateChange(float current, float requested)
{
    // A request equal to the current rate changes nothing, before any range check. A NaN request
    // never compares equal, so it continues.
    if (requested == current) {
        return std::nullopt;
    }
    Change change;
    const float minimum = AudioDiscPlayer::minimumPlaybackRate;
    const float maximum = AudioDiscPlayer::maximumPlaybackRate;
    // NaN is treated as too low and falls back to the minimum.
    if (std::isnan(requested) || requested < minimum) {
        change.lines.push_back(shortestText(requested) +
                               " is a value too low for playback rate. It must be between 0.25 and " +
                               shortestText(maximum) + ".");
        change.value = minimum;
    } else if (requested > maximum) {
        change.lines.push_back(shortestText(requested) +
                               " is a value too high for playback rate. It must between 0.25 and " +
                               shortestText(maximum) + ".");
        change.value = maximum;
    } else {
        change.value = requested;
    }
    // This line is always appended last, after any range message.
    change.lines.push_back(stringPrintf("New playback rate: %.2f", static_cast<double>(change.value)));
    return change;
}

float PlaybackRules::steppedRate(float current, int hundredths, bool up)
{
    float step = static_cast<float>(std::clamp(hundredths, 0, 100));
    // The current rate is first rounded to hundredths, so 1.004 stepped up by 5 gives (100 + 5) /
    // 100 = 1.05.
    float scaled = std::round(current * 100.0f);
    return (up ? scaled + step : scaled - step) / 100.0f;
}

std::optional<PlaybackRules::Change> PlaybackRules::volumeChange(float current, float requested,
                                                                 bool amplifierEnabled)
{
    // With the amplifier off, only an exact 1.0 request is considered.
    if (std::isnan(requested) || (!amplifierEnabled && requested != 1.0f)) {
        return std::nullopt;
    }
    Change change;
    // Out-of-range requests are clamped and reported even when the volume already sits at that
    // bound.
    if (requested < 0.0f) {
        change.lines.push_back("Playback volume can't be below 0.0.");
        change.value = 0.0f;
    } else if (requested > 1.0f) {
        change.lines.push_back("Playback volume can't be above 1.0.");
        change.value = 1.0f;
    } else if (requested == current) {
        return std::nullopt;
    } else {
        change.value = requested;
    }
    change.lines.push_back(stringPrintf("New volume value: %.2f", static_cast<double>(change.value)));
    return change;
}

float PlaybackRules::mutedVolume(float current, float volumeBeforeMute)
{
    // Unmuting restores the earlier volume, or 1.0 when that was 0. Any non-zero volume mutes to
    // 0.
    if (current == 0.0f) {
        return volumeBeforeMute == 0.0f ? 1.0f : volumeBeforeMute;
    }
    return 0.0f;
}

AudioDiscPlayer::AudioLevel PlaybackRules::discreteLevel(AudioLevel level)
{
    constexpr double steps = AudioDiscPlayer::audioLevelSteps;
    // With 20 steps, 0.57 scales to 11.4, rounds to 11 and gives 0.55.
    return {std::round(level.left * steps) / steps, std::round(level.right * steps) / steps};
}

std::string PlaybackRules::shortestText(float value)
{
    char text[64];
    // `to_chars` without a precision writes the shortest text that reads back as the same float.
    auto result = std::to_chars(text, text + sizeof(text), value);
    std::string shortest(text, result.ptr);
    // Text of only a sign and digits gets ".0", so 5 becomes "5.0". Text holding a point, an
    // exponent or a letter is left as written.
    if (shortest.find_first_not_of("-0123456789") == std::string::npos) {
        shortest += ".0";
    }
    return shortest;
}

} // namespace PlivonKit
