/*
 * Tests the matching of a rip's per-offset checksums against database submissions, and the
 * verdicts VerifiedDisc draws from those matches. Small builders make Checksum, Submission,
 * Response, OffsetMatch and VerifiedDisc values, and each table row states the expected result of
 * one case.
 */
#include <gtest/gtest.h>

#include "PlivonKit/AccurateRip/Matching.h"
#include "PlivonKit/AccurateRip/VerifiedDisc.h"
#include "tests/support/AccurateRipPrinters.h"

using namespace PlivonKit::AccurateRip;

namespace {

/// A track's checksums at the given offsets; `v2` goes to offset 0.
Checksum checksum(int64_t track, std::vector<std::pair<int64_t, uint32_t>> v1AtOffset, uint32_t v2 = 0)
{
    Checksum result{track, {}};
    for (auto [offset, v1] : v1AtOffset) {
        // Each offset gets its V1; only offset 0 also gets the V2, and the rest carry 0.
        result.entries.push_back({offset, {v1, offset == 0 ? v2 : 0}});
    }
    return result;
}

Submission submission(std::vector<std::pair<int, uint32_t>> confidenceAndCRC, bool valid = true)
{
    Submission result;
    for (auto [confidence, crc] : confidenceAndCRC) {
        // Records are indexed by their position, and all of them share the same fourth field.
        result.tracks.push_back({int(result.tracks.size()), confidence, crc, 0x450});
    }
    if (!valid) {
        // A single identifier mismatch makes the submission invalid, so matching ignores it.
        result.validity = Submission::Validity::invalid({Submission::Validity::Mismatch::cddbID(7)});
    }
    return result;
}

Response response(std::vector<Submission> submissions)
{
    return Response{std::nullopt, std::move(submissions)};
}

/// Track matches at one offset, each with V1 confidence `confidence`.
OffsetMatch at(int64_t offset, std::vector<int64_t> tracks, int64_t confidence = 1)
{
    OffsetMatch match{offset, {}};
    for (int64_t track : tracks) {
        // Signatures differ by track number, but status and best match read only which tracks
        // match and their confidence; V2 confidence is always 0 here.
        match.trackMatches.push_back({track, {uint32_t(100 + track), 0}, {confidence, 0}});
    }
    return match;
}

VerifiedDisc disc(int64_t trackCount, std::vector<OffsetMatch> matches, bool found = true)
{
    // The disc's per-track signatures are all zero; found tells whether the database knew the
    // disc.
    return VerifiedDisc{std::move(matches), trackCount, std::vector<Signature>(size_t(trackCount)), found};
}

using Status = VerifiedDisc::Status;

} // namespace

TEST(MatchSubmissions, Cases)
{
    // Track 0 has V1 0xa0, 0xa1 and 0xa2 at offsets -2, 0 and 5 and V2 0xb1; track 1 follows the
    // same pattern with 0xc and 0xd values.
    const std::vector<Checksum> rip = {
        checksum(0, {{-2, 0xa0}, {0, 0xa1}, {5, 0xa2}}, 0xb1),
        checksum(1, {{-2, 0xc0}, {0, 0xc1}, {5, 0xc2}}, 0xd1),
    };
    // A row pairs a response with the expected offset matches; each match holds the rip's
    // signature for that track at that offset, and its V1 and V2 confidences.
    struct Row {
        const char* name;
        Response response;
        std::vector<OffsetMatch> expected;
    } rows[] = {
        {"no submissions", response({}), {}},
        {"only invalid submissions", response({submission({{9, 0xa1}, {9, 0xc1}}, false)}), {}},
        {"V1 at offset 0 for both tracks",
         response({submission({{4, 0xa1}, {6, 0xc1}})}),
         {{0, {{0, {0xa1, 0xb1}, {4, 0}}, {1, {0xc1, 0xd1}, {6, 0}}}}}},
        {"V2 alone at offset 0",
         response({submission({{3, 0xb1}, {0, 0}})}),
         {{0, {{0, {0xa1, 0xb1}, {0, 3}}}}}},
        {"V1 and V2 from different submissions",
         response({submission({{3, 0xb1}, {1, 0}}), submission({{2, 0xa1}, {1, 0}})}),
         {{0, {{0, {0xa1, 0xb1}, {2, 3}}}}}},
        {"equal CRCs add their confidences",
         response({submission({{3, 0xa2}, {1, 0xc0}}), submission({{4, 0xa2}, {1, 1}}), submission({{1, 7}, {2, 0xc0}})}),
         {{-2, {{1, {0xc0, 0}, {3, 0}}}}, {5, {{0, {0xa2, 0}, {7, 0}}}}}},
        // A V2 value found at another offset's V1 position matches only as V1 there, never as V2.
        {"no V2 away from offset 0",
         response({submission({{5, 0xb1}, {5, 0xc2}})}),
         {{0, {{0, {0xa1, 0xb1}, {0, 5}}}}, {5, {{1, {0xc2, 0}, {5, 0}}}}}},
        {"a confidence of 0 is no match", response({submission({{0, 0xa1}, {0, 0xc1}})}), {}},
        {"invalid submissions take no part",
         response({submission({{2, 0xa1}, {2, 0xc1}}), submission({{9, 0xa1}, {9, 0xc1}}, false)}),
         {{0, {{0, {0xa1, 0xb1}, {2, 0}}, {1, {0xc1, 0xd1}, {2, 0}}}}}},
        // A valid submission with fewer records than the rip has tracks is read no further than its records.
        {"short valid submission", response({submission({{2, 0xa2}})}), {{5, {{0, {0xa2, 0}, {2, 0}}}}}},
    };
    // In the equal-CRC row, 0xa2 matches track 0 at offset 5 with 3 + 4 = 7, and 0xc0 matches
    // track 1 at offset -2 with 1 + 2 = 3; the result lists the offsets in ascending order.
    for (const auto& row : rows) {
        EXPECT_EQ(matchSubmissions(rip, row.response), row.expected) << row.name;
    }
}

TEST(VerifiedDisc, Status)
{
    struct Row {
        const char* name;
        VerifiedDisc disc;
        Status expected;
    } rows[] = {
        {"not found", disc(2, {at(0, {0, 1})}, false), Status::notInDatabase()},
        {"found, nothing matches", disc(2, {}), Status::noMatches()},
        {"all at 0", disc(2, {at(0, {0, 1})}), Status::accuratelyRipped()},
        {"all at 0, larger total at 6", disc(2, {at(0, {0, 1}, 1), at(6, {0, 1}, 50)}), Status::accuratelyRipped()},
        {"all at 6", disc(2, {at(-3, {1}), at(6, {0, 1})}), Status::accuratelyRippedWithOffset(6)},
        {"all at -12", disc(3, {at(-12, {0, 1, 2})}), Status::accuratelyRippedWithOffset(-12)},
        {"each track somewhere", disc(2, {at(0, {0}), at(6, {1})}), Status::partialMatch()},
        {"best offset covers one track, another covers all",
         disc(2, {at(-3, {0, 1}, 1), at(0, {0}, 40)}), Status::partialMatch()},
        {"track 1 nowhere", disc(2, {at(0, {0})}), Status::someTracksMissing({1})},
        {"tracks 0 and 2 nowhere", disc(4, {at(4, {1, 3})}), Status::someTracksMissing({0, 2})},
    };
    // Offset 0 wins when it covers every track, even against a larger total at 6. Otherwise these
    // rows follow the offset with the highest total: -3 covers both tracks with a total of 2 but
    // loses to offset 0's 40 for track 0 alone, so the verdict is partial.
    for (const auto& row : rows) {
        EXPECT_EQ(row.disc.status(), row.expected) << row.name;
    }
}

TEST(VerifiedDisc, BestMatchAndAlternativeOffsets)
{
    struct Row {
        std::vector<OffsetMatch> matches;
        std::optional<int64_t> best;
    } rows[] = {
        {{}, std::nullopt},
        {{at(-6, {0}, 2), at(6, {0}, 2)}, -6},
        {{at(0, {0}, 2), at(12, {0}, 2)}, 0},
        {{at(0, {0, 1}, 1), at(6, {0, 1}, 50)}, 6},
        {{at(-9, {0}, 1), at(-1, {0, 1}, 2), at(3, {1}, 3)}, -1},
    };
    for (const auto& row : rows) {
        // Ties on total confidence go to the lower offset here, -6 over 6 and 0 over 12; in the
        // last row offset -1 totals 4, ahead of 3 and 1.
        auto best = disc(2, row.matches).bestMatch();
        ASSERT_EQ(best.has_value(), row.best.has_value());
        if (best) {
            EXPECT_EQ(best->offset, *row.best);
        }
    }
    // Offset 0 is left out and the rest are ordered by distance from 0, with the negative side
    // first: -3, 3, -7, then 12.
    EXPECT_EQ(disc(1, {at(-7, {0}), at(-3, {0}), at(0, {0}), at(3, {0})}).alternativeOffsets(),
              (std::vector<int64_t>{-3, 3, -7}));
    EXPECT_EQ(disc(1, {at(-7, {0}), at(-3, {0}), at(3, {0}), at(12, {0})}).alternativeOffsets(),
              (std::vector<int64_t>{-3, 3, -7, 12}));
}

TEST(VerifiedDisc, Queries)
{
    OffsetMatch zero{0, {{0, {1, 2}, {3, 4}}, {1, {5, 6}, {7, 0}}}};
    OffsetMatch six{6, {{1, {9, 0}, {10, 0}}}};
    // Three tracks with one canonical signature each; track 2 appears in no match.
    VerifiedDisc verified{{zero, six}, 3, {{1, 2}, {5, 6}, {0, 0}}, true};

    // 3 + 4 + 7 + 0: the V1 and V2 confidences of every track at this offset.
    EXPECT_EQ(zero.totalConfidence(), 14);
    EXPECT_EQ(zero.trackMatch(1), (TrackMatch{1, {5, 6}, {7, 0}}));
    EXPECT_EQ(zero.trackMatch(2), std::nullopt);

    // Track 1 over both offsets is 7 at 0 plus 10 at 6, all of it V1; track 0's V2 alone is 4, and
    // the unmatched track 2 sums to 0.
    EXPECT_EQ(verified.totalConfidence(1), 17);
    EXPECT_EQ(verified.totalConfidence(1, Version::v1), 17);
    EXPECT_EQ(verified.totalConfidence(0, Version::v2), 4);
    EXPECT_EQ(verified.totalConfidence(2), 0);
    EXPECT_EQ(verified.unmatchedTracks(), std::vector<int64_t>{2});
    EXPECT_FALSE(verified.allTracksMatchAtOffsetZero());
    EXPECT_FALSE(verified.hasNoMatches());

    // Reads the disc's per-track signatures; -1 and 3 fall outside the three tracks.
    EXPECT_EQ(verified.canonicalSignature(1), (Signature{5, 6}));
    EXPECT_EQ(verified.canonicalSignature(-1), std::nullopt);
    EXPECT_EQ(verified.canonicalSignature(3), std::nullopt);

    EXPECT_TRUE(Confidence::zero().isZero());
    EXPECT_EQ((Confidence{3, 4}).value(Version::v2), 4);
    EXPECT_EQ((Signature{3, 4}).value(Version::v1), 3u);
}
