#pragma once
// The player's decisions as pure functions of plain values: what follows a track or the end of the disc,
// shuffled orders, frame sanitising, track and subdivision navigation, rate and volume requests and level steps.
// The player feeds them from its disc and settings; keeping them apart lets every rule be checked by table.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace PlivonKit {

struct PlaybackRules {
    using RepeatMode = AudioDiscPlayer::RepeatMode;
    using SanitizedFrame = AudioDiscPlayer::SanitizedFrame;
    using SanitizationReason = AudioDiscPlayer::SanitizationReason;
    using AudioLevel = AudioDiscPlayer::AudioLevel;

    /// The settings that shape what follows a sequence position.
    struct SequenceContext {
        int length = 0; ///< entries in the sequence
        RepeatMode repeatMode = RepeatMode::none;
        bool shuffle = false;
        bool bonusTracksDisabled = false;
        /// Where the bonus tracks start in the unshuffled order; absent without a bonus section.
        std::optional<int> firstBonusPosition;
    };

    /// The position after p; absent for a p outside the sequence or when nothing follows.
    static std::optional<int> sequenceIndexAfter(const SequenceContext& context, int p);
    /// The position before p; absent only for a p outside the sequence.
    static std::optional<int> sequenceIndexBefore(const SequenceContext& context, int p);

    /// The position to play once the end of the disc, or of the original section, has been reached while the
    /// track at position p played; absent: stop. `inBonusTrack` says that the track lies in the bonus section.
    static std::optional<int> positionAfterEnd(const SequenceContext& context, int p, bool inBonusTrack);

    /// What happens when playback reaches the first cue of another track.
    struct TrackChange {
        enum Kind {
            advance, ///< flow on into the following cue of the disc
            play,    ///< play `position` from its index 01
            stop,
        };
        Kind kind = stop;
        int position = 0;
        bool operator==(const TrackChange&) const = default;
    };
    static TrackChange trackChange(const SequenceContext& context, int p, bool inBonusTrack);

    /// A uniform random order of `sequence`; with a bonus section inside it (b below its length) the first b
    /// entries and the rest are shuffled apart, so the bonus tracks stay at the end.
    template <typename Random>
    static std::vector<int> shuffled(std::vector<int> sequence, std::optional<int> firstBonusPosition, Random& random)
    {
        auto split = static_cast<int>(sequence.size());
        if (firstBonusPosition && *firstBonusPosition >= 0 && *firstBonusPosition < split) {
            split = *firstBonusPosition;
        }
        fisherYates(sequence, 0, split, random);
        fisherYates(sequence, split, static_cast<int>(sequence.size()), random);
        return sequence;
    }

    /// The frame to use for a requested one (the no-disc case is the player's). `sequenceStart` is the index-01
    /// key frame of sequence entry 0; `disabledBonusStart` the first bonus cue's key frame when bonus tracks are
    /// disabled; `sampleRate` the disc's rate as an integer, absent when it has none.
    static SanitizedFrame sanitize(int64_t frame, bool snapToBlock, int64_t totalFrames,
                                   std::optional<int64_t> disabledBonusStart, std::optional<int64_t> sequenceStart,
                                   std::optional<int64_t> sampleRate, AudioBlock block);

    /// The subdivision `previousSubdivision` plays, given the subdivisions of the track's cues in disc order and
    /// the current one s.
    static int previousSubdivision(const std::vector<int>& trackSubdivisions, int s);
    /// The subdivision `nextSubdivision` asks for; absent when the track has no more cues than s.
    static std::optional<int> nextSubdivision(const std::vector<int>& trackSubdivisions, int s);

    /// A sample rate as the integer frame rate the player computes with: finite, at least 1 and at most 2^31.
    static std::optional<int64_t> integerSampleRate(double sampleRate);

    /// The result of a rate or volume request: the value now in force and the info lines to write.
    struct Change {
        float value = 0;
        std::vector<std::string> lines;
    };
    /// A rate request; absent when it changes nothing.
    static std::optional<Change> rateChange(float current, float requested);
    /// The rate one step of hundredths above or below `current` (the step clamped to 0...100).
    static float steppedRate(float current, int hundredths, bool up);
    /// A volume request; absent when it changes nothing (also a NaN request).
    static std::optional<Change> volumeChange(float current, float requested, bool amplifierEnabled);
    /// The volume `toggleMute` asks for.
    static float mutedVolume(float current, float volumeBeforeMute);

    /// Each channel rounded to a multiple of 1/20, halves away from zero.
    static AudioLevel discreteLevel(AudioLevel level);

    /// The shortest decimal text of a Float, with ".0" after a whole number ("5.0", "0.1").
    static std::string shortestText(float value);

private:
    template <typename Random>
    static void fisherYates(std::vector<int>& values, int begin, int end, Random& random)
    {
        for (int i = end - 1; i > begin; --i) {
            std::uniform_int_distribution<int> pick(begin, i);
            std::swap(values[static_cast<size_t>(i)], values[static_cast<size_t>(pick(random))]);
        }
    }
};

} // namespace PlivonKit
