#pragma once
// The identifiers by which online databases know a CD: the MusicBrainz disc ID, the CUETools database TOC ID with
// its raw TOC text, the two AccurateRip disc IDs and the CDDB (FreeDB) ID. All of them come from the table of
// contents alone, so the computation takes the few numbers it needs and nothing of the disc itself.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace PlivonKit {

struct DiscIdentification {
    /// CUETools database identifiers.
    struct CueTools {
        /// The TOC ID: 28 characters of the modified Base64 alphabet.
        std::string discID;
        /// The track starts and the length from the first track, in sectors, in decimal, joined by ":".
        std::string rawTOC;

        bool operator==(const CueTools&) const = default;
    };

    /// One of the identifiers.
    enum class Database { musicBrainz, cueTools, arV1, arV2, cddb };
    static constexpr std::array<Database, 5> allDatabases = {Database::musicBrainz, Database::cueTools,
                                                             Database::arV1, Database::arV2, Database::cddb};

    /// What the identifiers are computed from, in sample frames of the disc's stream (the artificial pregap
    /// included). Sectors are frames / 588.
    struct TableOfContents {
        /// The key frame of each track's start (INDEX 01) cue, in track order; absent for a track that has none,
        /// which then counts as starting at sector 0.
        std::vector<std::optional<int64_t>> trackStartFrames;
        /// Every frame of the disc; its sector count is the lead-out.
        int64_t totalFrames = 0;
        /// The disc's length measured from the first track's INDEX 01 (all frames when it has none).
        int64_t lengthFromFirstTrackFrames = 0;
        /// Each track's number (its index + 1), in the same order. A cue sheet track without index points is
        /// missing from the list, so the numbers can skip one. Empty: the tracks are numbered 1, 2, 3 ... in order.
        std::vector<int64_t> trackNumbers = {};
    };

    /// MusicBrainz disc ID: 28 characters of the modified Base64 alphabet.
    std::string musicBrainz;
    CueTools cueTools;
    /// AccurateRip disc ID 1.
    uint32_t arV1 = 0;
    /// AccurateRip disc ID 2.
    uint32_t arV2 = 0;
    /// CDDB disc ID.
    uint32_t cddb = 0;
    /// The disc's number of tracks.
    int64_t trackCount = 0;

    /// Computes every identifier. Throws AudioDiscError.dummy when there are no tracks, when a position lies
    /// outside the disc, when the track numbers do not match the tracks or one is below 1, or when an AccurateRip
    /// ID would not fit 32 bits (far beyond any real CD).
    static DiscIdentification fromTableOfContents(const TableOfContents& toc);

    /// The text of one identifier: the two Base64 IDs as they are, the numbers as eight lower-case hex digits.
    std::string identifierString(Database database) const;

    bool operator==(const DiscIdentification&) const = default;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::DiscIdentification::CueTools> {
    size_t operator()(const PlivonKit::DiscIdentification::CueTools& value) const noexcept;
};

template <>
struct std::hash<PlivonKit::DiscIdentification> {
    size_t operator()(const PlivonKit::DiscIdentification& value) const noexcept;
};
