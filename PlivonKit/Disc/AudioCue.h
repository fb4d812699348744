#pragma once
// One cue point of a disc: where a pregap, a track start (subdivision 1) or a further index point (a chapter)
// begins, as an absolute frame of the disc's stream.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "PlivonKit/Platform/Uuid.h"

namespace PlivonKit {

class AudioDisc;

struct AudioCue {
    enum class CueType : uint8_t { pregap, chapter };

    Uuid id;
    /// The cue's position in its disc's `cues`.
    int64_t index = 0;
    /// The absolute frame at which the cue starts.
    int64_t keyFrame = 0;
    /// Zero-based index of the track the cue belongs to (an `AudioTrack::index`).
    int64_t trackIndex = 0;
    /// 0 a pregap, 1 the track's start, above 1 a further index point.
    int64_t subdivision = 1;
    /// The chapter's title; always absent for subdivision 0.
    std::optional<std::string> title;

    CueType cueType() const { return subdivision > 0 ? CueType::chapter : CueType::pregap; }
    int64_t trackNumber() const { return trackIndex + 1; }

    /// The position in `disc->cues()` of the cue with this cue's id; absent without a disc or a match.
    std::optional<int64_t> indexInDisc(const AudioDisc* disc) const;

    /// "Key Frame: 88200 (Track: 0, Chapter: 1)".
    std::string description() const;

    /// Field by field; titles compare by canonical equivalence.
    bool operator==(const AudioCue& other) const;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioCue> {
    size_t operator()(const PlivonKit::AudioCue& cue) const noexcept;
};
