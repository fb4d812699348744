/*
 * Derives the verdict and the panel's queries from a verification's matches, where each match is
 * an offset with the tracks that agreed there and their V1 and V2 confidences. status() tries the
 * cases from strongest to weakest, using bestMatch(), allTracksMatchAtOffsetZero() and
 * unmatchedTracks(). Each of these rescans the matches on every call, and nothing is cached.
 */
#include "PlivonKit/AccurateRip/VerifiedDisc.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace PlivonKit::AccurateRip {

int64_t OffsetMatch::totalConfidence() const
{
    // Sums V1 and V2 over every track at this offset, so tracks with 2/3 and 1/0 give 6.
    int64_t total = 0;
    for (const auto& match : trackMatches) {
        total += match.confidence.v1 + match.confidence.v2;
    }
    return total;
}

std::optional<TrackMatch> OffsetMatch::trackMatch(int64_t trackIndex) const
{
    for (const auto& match : trackMatches) {
        if (match.trackIndex == trackIndex) {
            return match;
        }
    }
    return std::nullopt;
}

VerifiedDisc::Status VerifiedDisc::status() const
{
    // The order decides the verdict: a disc matching everywhere at offset 0 is accuratelyRipped
    // even when another offset has a higher confidence.
    if (!databaseFound) {
        return Status::notInDatabase();
    }
    if (matches.empty()) {
        return Status::noMatches();
    }
    if (allTracksMatchAtOffsetZero()) {
        return Status::accuratelyRipped();
    }
    auto best = bestMatch();
    // Compares the number of entries in the best match with trackCount, so the offset verdict is
    // given only when that one offset covers as many tracks as the disc has.
    if (best && int64_t(best->trackMatches.size()) == trackCount) {
        return Status::accuratelyRippedWithOffset(best->offset);
    }
    auto unmatched = unmatchedTracks();
    if (unmatched.empty()) {
        return Status::partialMatch();
    }
    return Status::someTracksMissing(std::move(unmatched));
}

std::optional<OffsetMatch> VerifiedDisc::bestMatch() const
{
    const OffsetMatch* best = nullptr;
    int64_t bestTotal = 0;
    for (const auto& match : matches) {
        const int64_t total = match.totalConfidence();
        // The null test takes the first match whatever its total. The strict comparison keeps the
        // earlier match on a tie, so totals of 5 at -6 and 5 at 0 keep -6.
        if (best == nullptr || total > bestTotal) {
            best = &match;
            bestTotal = total;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

std::vector<int64_t> VerifiedDisc::alternativeOffsets() const
{
    std::vector<int64_t> offsets;
    for (const auto& match : matches) {
        if (match.offset != 0) {
            offsets.push_back(match.offset);
        }
    }
    std::sort(offsets.begin(), offsets.end(), [](int64_t a, int64_t b) {
        // Magnitudes are taken in unsigned arithmetic so that INT64_MIN does not overflow as
        // std::abs would; {5, -2, 2} sorts to -2, 2, 5.
        const uint64_t magnitudeA = a < 0 ? 0 - uint64_t(a) : uint64_t(a);
        const uint64_t magnitudeB = b < 0 ? 0 - uint64_t(b) : uint64_t(b);
        return magnitudeA != magnitudeB ? magnitudeA < magnitudeB : a < b;
    });
    return offsets;
}

std::optional<Signature> VerifiedDisc::canonicalSignature(int64_t trackIndex) const
{
    if (trackIndex < 0 || trackIndex >= int64_t(canonicalSignatures.size())) {
        return std::nullopt;
    }
    return canonicalSignatures[size_t(trackIndex)];
}

bool VerifiedDisc::allTracksMatchAtOffsetZero() const
{
    auto atZero = std::find_if(matches.begin(), matches.end(), [](const OffsetMatch& m) { return m.offset == 0; });
    if (atZero == matches.end()) {
        return false;
    }
    // The set drops duplicate track entries and orders the rest, so the checks below test for
    // exactly 0..trackCount-1.
    std::set<int64_t> tracks;
    for (const auto& match : atZero->trackMatches) {
        tracks.insert(match.trackIndex);
    }
    if (int64_t(tracks.size()) != trackCount) {
        return false;
    }
    int64_t expected = 0;
    // Tracks {0, 2, 3} with trackCount 3 pass the size test but fail here, when 2 meets the
    // expected 1.
    for (int64_t track : tracks) {
        if (track != expected++) {
            return false;
        }
    }
    return true;
}

std::vector<int64_t> VerifiedDisc::unmatchedTracks() const
{
    std::set<int64_t> matched;
    for (const auto& match : matches) {
        for (const auto& trackMatch : match.trackMatches) {
            matched.insert(trackMatch.trackIndex);
        }
    }
    std::vector<int64_t> unmatched;
    for (int64_t track = 0; track < trackCount; ++track) {
        if (!matched.contains(track)) {
            unmatched.push_back(track);
        }
    }
    return unmatched;
}

int64_t VerifiedDisc::totalConfidence(int64_t trackIndex, std::optional<Version> version) const
{
    int64_t total = 0;
    for (const auto& match : matches) {
        for (const auto& trackMatch : match.trackMatches) {
            if (trackMatch.trackIndex != trackIndex) {
                continue;
            }
            // With no version both counters add: V1 2 and V2 3 at offset 0, plus V1 1 at offset 6,
            // give 6, or 3 for V1 alone.
            if (!version || *version == Version::v1) {
                total += trackMatch.confidence.v1;
            }
            if (!version || *version == Version::v2) {
                total += trackMatch.confidence.v2;
            }
        }
    }
    return total;
}

} // namespace PlivonKit::AccurateRip
