#pragma once

// Helpers shared by the player's source files (AudioDiscPlayer*.cpp); not part of its interface.

#include <optional>
#include <utility>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/Playback/PlaybackRules.h"

namespace PlivonKit::AudioDiscPlayerSupport {

inline const Logger& playerLogger()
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
inline std::optional<int> firstBonusPosition(const AudioDisc& disc)
{
    if (auto first = disc.firstBonusTrackIndex()) {
        if (auto position = disc.trackPosition(*first)) {
            return checkedCast<int>(*position);
        }
    }
    return std::nullopt;
}

inline PlaybackRules::SequenceContext sequenceContextOf(const AudioDisc* disc, const std::vector<int>& sequence,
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

} // namespace PlivonKit::AudioDiscPlayerSupport
