/*
 * Tests parseResponse, which reads a database reply as a run of chunks and checks each chunk's
 * header against the expected disc. Each chunk is a 13-byte header holding a track count and three
 * disc identifiers, followed by 9-byte records of confidence, CRC and CRC 450. DBARBuilder encodes
 * the chunks, and ScopedLogCapture collects the lines the parser logs so their text and level can
 * be compared.
 */
#include <gtest/gtest.h>

#include "PlivonKit/AccurateRip/Response.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/DBARBuilder.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;
using namespace PlivonTest;

namespace {

// The identifiers of a three-track disc, which every chunk is checked against.
const DiscIdentification discIDs3 = discIDs(3, 0x0001a2b3, 0x00c4d5e6, 0x1f02ab03);

DBARChunk validChunk()
{
    // Matches the disc in track count and identifiers, so it parses as valid; each record is a
    // confidence, a CRC and a CRC 450.
    return {3, discIDs3.arV1, discIDs3.arV2, discIDs3.cddb, {{5, 0x11111111, 0xa1}, {7, 0x22222222, 0xa2}, {255, 0xffffffff, 0xa3}}};
}

using Mismatch = Submission::Validity::Mismatch;

} // namespace

TEST(ParseResponse, EmptyDataHasNoSubmissionsAndNoTruncation)
{
    auto response = parseResponse({}, discIDs3);
    EXPECT_TRUE(response.submissions.empty());
    EXPECT_FALSE(response.truncationPosition);
}

TEST(ParseResponse, WholeChunksAreReadWithTheirRecordsAndChecked)
{
    auto wrongCount = validChunk();
    wrongCount.trackCount = 2;
    wrongCount.records.pop_back();
    auto otherIDs = validChunk();
    otherIDs.arV1 = 1;
    otherIDs.arV2 = 2;
    otherIDs.cddb = 3;
    DBARChunk noTracks{0, discIDs3.arV1, discIDs3.arV2, discIDs3.cddb, {}};
    // 255 tracks and foreign identifiers give four mismatches at once.
    DBARChunk everything{255, 9, 9, 9, std::vector<DBARRecord>(255, DBARRecord{1, 2, 3})};

    auto bytes = dbarBytes({validChunk(), wrongCount, otherIDs, noTracks, everything, validChunk()});
    auto response = parseResponse(bytes, discIDs3);

    EXPECT_FALSE(response.truncationPosition);
    ASSERT_EQ(response.submissions.size(), 6u);

    const auto& first = response.submissions[0];
    EXPECT_TRUE(first.validity.isValid());
    ASSERT_EQ(first.tracks.size(), 3u);
    // Track indexes come from record order, starting at 0.
    EXPECT_EQ(first.tracks[0], (Submission::Track{0, 5, 0x11111111, 0xa1}));
    EXPECT_EQ(first.tracks[2], (Submission::Track{2, 255, 0xffffffff, 0xa3}));

    // A wrong track count is still parsed with its own number of records.
    EXPECT_EQ(response.submissions[1].tracks.size(), 2u);
    EXPECT_EQ(response.submissions[1].validity.mismatches(), std::vector<Mismatch>{Mismatch::trackCount(2)});
    // Mismatches carry the submission's values, in field order.
    EXPECT_EQ(response.submissions[2].validity.mismatches(),
              (std::vector<Mismatch>{Mismatch::arV1ID(1), Mismatch::arV2ID(2), Mismatch::cddbID(3)}));
    EXPECT_EQ(response.submissions[3].tracks.size(), 0u);
    EXPECT_EQ(response.submissions[3].validity.mismatches(), std::vector<Mismatch>{Mismatch::trackCount(0)});
    EXPECT_EQ(response.submissions[4].tracks.size(), 255u);
    EXPECT_EQ(response.submissions[4].validity.mismatches().size(), 4u);

    auto valid = response.validSubmissions();
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid[0], response.submissions[0]);
    EXPECT_EQ(valid[1], response.submissions[5]);
    auto invalid = response.invalidSubmissions();
    ASSERT_EQ(invalid.size(), 4u);
    // Both lists keep the order in which the submissions arrived.
    EXPECT_EQ(invalid[0], response.submissions[1]);
}

TEST(ParseResponse, TruncationKeepsWholeChunksAndPointsAtTheMissingField)
{
    const auto chunk = dbarBytes({validChunk()});
    const int64_t chunkLength = int64_t(chunk.size());
    // A 13-byte header and three 9-byte records make 40 bytes.
    ASSERT_EQ(chunkLength, 13 + 9 * 3);

    struct Row {
        const char* name;
        size_t extraBytes;         // bytes of a second valid chunk after the first
        int64_t truncationPosition;
        const char* lastLine;
    } rows[] = {
        {"track count only", 1, chunkLength + 1, "Truncated header, stopping parse"},
        {"inside the first identifier", 3, chunkLength + 1, "Truncated header, stopping parse"},
        {"first identifier whole", 5, chunkLength + 5, "Truncated header, stopping parse"},
        {"inside the CDDB identifier", 12, chunkLength + 9, "Truncated header, stopping parse"},
        {"header whole, no records", 13, chunkLength + 13, "Truncated chunk at track 0"},
        {"cut after a confidence byte", 13 + 9 + 1, chunkLength + 13 + 9 + 1, "Truncated chunk at track 1"},
        {"cut inside CRC 450", 13 + 9 + 7, chunkLength + 13 + 9 + 5, "Truncated chunk at track 1"},
        {"last byte missing", size_t(chunkLength - 1), 2 * chunkLength - 4, "Truncated chunk at track 2"},
    };
    // The position is the start of the first field not wholly present: 12 extra bytes cut the CDDB
    // identifier, which begins at byte 9 of the header, and 39 bytes stop inside record 2's CRC
    // 450, which begins at 40 + 13 + 18 + 5 = 76.
    for (const auto& row : rows) {
        // At the default level only the truncation warning is captured, not the per-submission
        // debug lines.
        ScopedLogCapture capture(LogLevel::defaultLevel);
        auto bytes = chunk;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + int64_t(row.extraBytes));
        auto response = parseResponse(bytes, discIDs3);
        ASSERT_EQ(response.submissions.size(), 1u) << row.name;
        // The cut chunk is dropped whole, and the first chunk keeps all three tracks.
        EXPECT_EQ(response.submissions[0].tracks.size(), 3u) << row.name;
        EXPECT_EQ(response.truncationPosition, row.truncationPosition) << row.name;
        auto lines = capture.lines("AccurateRip Database");
        ASSERT_EQ(lines.size(), 1u) << row.name;
        EXPECT_EQ(lines.back(), row.lastLine) << row.name;
    }
}

TEST(ParseResponse, DiagnosticLines)
{
    ScopedLogCapture capture(LogLevel::debug);
    auto wrongCount = validChunk();
    wrongCount.trackCount = 1;
    wrongCount.records.resize(1);
    parseResponse(dbarBytes({validChunk(), wrongCount}), discIDs3);

    // Labels are padded to 32 columns before their value.
    auto pad = [](std::string text) {
        text.resize(32, ' ');
        return text;
    };
    // Values print in decimal: the CRC 0x11111111 as 286331153 and the CRC 450 0xa1 as 161.
    std::vector<std::string> expected = {
        "[+] Valid   -  Submission    1 - Claiming 3 tracks",
        pad("    > Track Index 0"),
        pad("        > Confidence") + "5",
        pad("        > CRC") + "286331153",
        pad("        > CRC 450") + "161",
    };
    auto lines = capture.lines("AccurateRip Database");
    // The first submission takes one line plus four per track, 13 in all; the second adds its
    // header at index 13 and four lines for its one track, 18 in total.
    ASSERT_EQ(lines.size(), 5u * 1 + 4 * 2 + 1 + 4);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]);
    }
    EXPECT_EQ(lines[13], "[!] Warning -  Submission    2 - Claiming 1 tracks");
    // Even the warning line is logged at debug level, and all lines come under the same subsystem.
    for (const auto& entry : capture.sink().entries("AccurateRip Database")) {
        EXPECT_EQ(entry.level, LogLevel::debug);
        EXPECT_EQ(entry.subsystem, "com.zobrant.PlivonKit");
    }
}
