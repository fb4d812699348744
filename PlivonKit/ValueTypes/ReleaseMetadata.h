#pragma once
// What is known about a release as a whole. A producer starts from the empty record and sets fields one by
// one; no field is derived from another. Texts compare under Unicode canonical equivalence.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "PlivonKit/ValueTypes/Artists.h"
#include "PlivonKit/ValueTypes/AudioDiscDate.h"
#include "PlivonKit/ValueTypes/ReplayGain.h"

namespace PlivonKit {

struct ReleaseMetadata {
    /// The kind of a release; its raw value is its display name.
    enum class ReleaseType : uint8_t {
        demo,             ///< "Demo"
        album,            ///< "Album"
        single,           ///< "Single"
        ep,               ///< "EP"
        liveAlbum,        ///< "Live Album"
        concertRecording, ///< "Concert Recording"
        anthology,        ///< "Anthology"
        compilation,      ///< "Compilation"
        soundtrack,       ///< "Soundtrack"
        djMix,            ///< "DJ Mix"
        remix,            ///< "Remix"
        bootleg,          ///< "Bootleg"
        interview,        ///< "Interview"
        other,            ///< "Other Release Type"
    };

    std::optional<std::string> SIDMasteringCode;
    std::optional<std::string> SIDMouldCode;
    std::optional<std::string> recordLabel;
    std::optional<std::string> catalogueNumber;
    std::optional<std::string> barcode;
    std::optional<AudioDiscDate> initialDate; ///< first issue of the release
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> editionTitle;
    std::optional<AudioDiscDate> editionDate;
    std::optional<ReleaseType> releaseType;
    Artists artists; ///< release-level credits; `performers` are the album artists
    std::optional<int64_t> discNumber;
    std::optional<int64_t> totalDiscs;
    std::optional<std::string> discTitle;
    std::optional<ReplayGain> discReplayGain;
    /// Zero-based index of the first bonus track (the number of tracks before the bonus section).
    std::optional<int64_t> firstBonusTrackIndex;
    std::optional<std::string> bonusTracksTitle;

    bool operator==(const ReleaseMetadata& other) const;
};

/// The display name of a release type ("Live Album").
std::string_view rawValue(ReleaseMetadata::ReleaseType type);
/// The release type whose display name is exactly `text` (case-sensitive, untrimmed); absent for any other text.
std::optional<ReleaseMetadata::ReleaseType> releaseTypeFromRawValue(std::string_view text);

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::ReleaseMetadata> {
    size_t operator()(const PlivonKit::ReleaseMetadata& release) const noexcept;
};
