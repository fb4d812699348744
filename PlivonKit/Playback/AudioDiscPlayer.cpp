#include "PlivonKit/Playback/AudioDiscPlayer.h"

#include <bit>

namespace PlivonKit {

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
