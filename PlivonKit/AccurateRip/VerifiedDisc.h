#pragma once
// The result of verifying a rip: every offset at which some track agrees with the database, the rip's own
// checksums at offset 0, and the verdict and queries the disc panel derives from them.

#include <cstdint>
#include <optional>
#include <vector>

#include "PlivonKit/AccurateRip/OffsetMatch.h"
#include "PlivonKit/AccurateRip/Signature.h"

namespace PlivonKit::AccurateRip {

struct VerifiedDisc {
    /// The one verdict for a disc.
    class Status {
    public:
        enum class Case : uint8_t {
            accuratelyRippedWithOffset, ///< every track matches at one offset other than 0, carried in `offset()`
            someTracksMissing,          ///< the tracks in `missingTracks()` match at no offset
            notInDatabase,              ///< the database has no file for the disc
            noMatches,                  ///< the file exists but no track matches anywhere
            accuratelyRipped,           ///< every track matches at offset 0
            partialMatch,               ///< every track matches somewhere, but no offset covers them all
        };

        static Status accuratelyRippedWithOffset(int64_t offset) { return Status(Case::accuratelyRippedWithOffset, offset, {}); }
        static Status someTracksMissing(std::vector<int64_t> tracks) { return Status(Case::someTracksMissing, 0, std::move(tracks)); }
        static Status notInDatabase() { return Status(Case::notInDatabase, 0, {}); }
        static Status noMatches() { return Status(Case::noMatches, 0, {}); }
        static Status accuratelyRipped() { return Status(Case::accuratelyRipped, 0, {}); }
        static Status partialMatch() { return Status(Case::partialMatch, 0, {}); }

        Case kind() const { return kind_; }
        /// The offset of `accuratelyRippedWithOffset`; 0 otherwise.
        int64_t offset() const { return offset_; }
        /// The zero-based tracks of `someTracksMissing`, ascending; empty otherwise.
        const std::vector<int64_t>& missingTracks() const { return missingTracks_; }
        bool operator==(const Status&) const = default;

    private:
        Status(Case kind, int64_t offset, std::vector<int64_t> missing)
            : kind_(kind), offset_(offset), missingTracks_(std::move(missing))
        {
        }
        Case kind_;
        int64_t offset_;
        std::vector<int64_t> missingTracks_;
    };

    /// One per offset at which at least one track matched, ascending by offset.
    std::vector<OffsetMatch> matches;
    int64_t trackCount = 0;
    /// Per track, its signature at offset 0, or zero when none was computed.
    std::vector<Signature> canonicalSignatures;
    /// False when the database has no file for the disc.
    bool databaseFound = false;

    Status status() const;
    /// The match of the largest total confidence; the lowest offset wins a tie. Absent without matches.
    std::optional<OffsetMatch> bestMatch() const;
    /// The matched offsets other than 0, by absolute value, the negative one first on a tie (-3, 3, -7, 12).
    std::vector<int64_t> alternativeOffsets() const;
    /// Absent for a track outside 0..<canonicalSignatures.size().
    std::optional<Signature> canonicalSignature(int64_t trackIndex) const;
    /// Whether the first match at offset 0 covers exactly the tracks 0..<trackCount.
    bool allTracksMatchAtOffsetZero() const;
    /// The tracks 0..<trackCount, ascending, that appear in no match.
    std::vector<int64_t> unmatchedTracks() const;
    /// The track's confidence over all matches: V1, V2, or both when no version is given.
    int64_t totalConfidence(int64_t trackIndex, std::optional<Version> version = std::nullopt) const;
    bool hasNoMatches() const { return matches.empty(); }

    bool operator==(const VerifiedDisc&) const = default;
};

} // namespace PlivonKit::AccurateRip
