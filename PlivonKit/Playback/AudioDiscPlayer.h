#pragma once
// The disc player: one AudioDisc played as one continuous stream of frames.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
