#pragma once
// What no public operation of the player does, for the few tests and benchmarks that need it: a sequence or a
// position set outright, by the player's own transitions.

#include <cstdint>
#include <utility>
#include <vector>

#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace PlivonTest {

struct AudioDiscPlayerTestAccess {
    /// The sequence as given, also one that is no order of the disc's tracks (which no operation makes); calls
    /// onSequenceChanged when it differs.
    static void setSequence(PlivonKit::AudioDiscPlayer& player, std::vector<int> sequence)
    {
        player.setSequence(std::move(sequence));
    }

    /// The position at `frame`, reported with `trigger` and with the cue found afresh, without touching the buffering
    /// engine.
    static void setAbsolutePosition(PlivonKit::AudioDiscPlayer& player, int64_t frame,
                                    const PlivonKit::Trigger& trigger)
    {
        player.setAbsolutePosition(frame, frame, PlivonKit::AudioDiscPlayer::SanitizationReason::notNeeded, trigger);
    }
};

} // namespace PlivonTest
