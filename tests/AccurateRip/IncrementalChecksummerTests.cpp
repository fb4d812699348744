/*
 * Tests IncrementalChecksummer, which sums a track's stereo frames, padded by the offset radius on
 * each side, into one V1 sum per offset from minus to plus the radius and one V2 sum at offset 0.
 * Each case checks it against another route to the same numbers: the direct sums of
 * ChecksumReference, frames appended in pieces, pieces merged in order, and the external reference
 * tool when it is installed. The first and last flags choose the skipped frames, so most cases run
 * over all four track positions.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/IncrementalChecksummer.h"
#include "tests/AccurateRip/ChecksumReference.h"
#include "tests/AccurateRip/ReferenceTool.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit::AccurateRip;
using namespace PlivonTest;

namespace {

// One track position. first and last go to the checksummer and choose its skips, while trackNumber
// and totalTracks give the reference tool the same position.
struct Position {
    const char* name;
    bool first;
    bool last;
    int trackNumber; // as the reference tool counts, of `totalTracks`
    int totalTracks;
};

// Covers all four combinations of the two flags; the only track is first and last at once, so it
// takes both skips.
const Position positions[] = {
    {"first", true, false, 1, 3},
    {"middle", false, false, 2, 3},
    {"last", false, true, 3, 3},
    {"only", true, true, 1, 1},
};


} // namespace

TEST(IncrementalChecksummer, EveryOffsetEqualsTheDirectSum)
{
    struct Shape {
        int64_t length;
        int64_t radius;
    } shapes[] = {
        {7000, 40},   // windows far apart
        {5930, 30},   // first and last: exactly 51 frames left between the skips
        {45, 60},     // a middle track shorter than the radius: the windows overlap
        {1, 3},
        {3000, 0},
    };
    for (const auto& shape : shapes) {
        // The buffer holds the track plus radius frames on either side; for {7000, 40} that is
        // 7080 frames and 81 offsets.
        const size_t bufferLength = size_t(shape.length + 2 * shape.radius);
        auto left = noise(bufferLength, 1);
        auto right = noise(bufferLength, 2);
        // Bits above the low 16 fall off both samples.
        right[0] += 1 << 20;
        left[1] -= 3 << 18;
        for (const auto& position : positions) {
            IncrementalChecksummer checksummer(left, right, shape.length, shape.radius, position.first, position.last);
            // The skips the checksummer is expected to apply: 2939 frames at the start of a first
            // track, 2940 at the end of a last track, none otherwise.
            const int64_t skipStart = position.first ? 2939 : 0;
            const int64_t skipEnd = position.last ? 2940 : 0;
            // When the end skip reaches back to the start skip, nothing is summed and every V1
            // must be 0; {1, 3} as a first track gives 1 - 0 <= 2939, but as a middle track 1 <= 0
            // fails and its one frame is summed.
            const bool coversNothing = shape.length - skipEnd <= skipStart;
            auto checksum = checksummer.checksum(5);
            // One entry per offset: bufferLength - length + 1 equals 2 * radius + 1, a single
            // entry when the radius is 0.
            ASSERT_EQ(checksum.entries.size(), bufferLength - size_t(shape.length) + 1);
            EXPECT_EQ(checksum.trackIndex, 5);
            for (int64_t k = -shape.radius; k <= shape.radius; ++k) {
                // Entries run upward from offset -radius, so entry 0 is offset -radius and entry
                // radius is offset 0.
                const auto& entry = checksum.entries[size_t(k + shape.radius)];
                EXPECT_EQ(entry.offset, k);
                const uint32_t expected =
                    coversNothing ? 0 : referenceV1(left, right, shape.radius, shape.length, k, skipStart, skipEnd);
                ASSERT_EQ(entry.signature.v1, expected)
                    << position.name << " length " << shape.length << " offset " << k;
                // V2 is filled in only at offset 0; every other entry carries 0.
                EXPECT_EQ(entry.signature.v2,
                          k == 0 ? referenceV2(left, right, shape.radius, shape.length, skipStart, skipEnd) : 0u);
            }
        }
    }
}

TEST(IncrementalChecksummer, FramesMayArriveInPiecesOfAnySize)
{
    const int64_t length = 9000;
    const int64_t radius = 2940;
    const size_t bufferLength = size_t(length + 2 * radius);
    auto left = noise(bufferLength, 3);
    auto right = noise(bufferLength, 4);
    for (const auto& position : positions) {
        IncrementalChecksummer whole(left, right, length, radius, position.first, position.last);
        // Built without samples, this checksummer receives its bufferLength frames through append.
        IncrementalChecksummer pieces(length, radius, position.first, position.last);
        size_t done = 0;
        // Piece sizes grow 1, 4, 13, 40, and so on, and the last is cut to what remains: for 14880
        // frames the pieces through 9841 reach 14757, which leaves a final piece of 123.
        for (size_t piece = 1; done < bufferLength; piece = piece * 3 + 1) {
            const size_t count = std::min(piece, bufferLength - done);
            pieces.append(std::span(left).subspan(done, count), std::span(right).subspan(done, count));
            done += count;
        }
        EXPECT_TRUE(pieces.isComplete());
        EXPECT_EQ(pieces.checksum(0), whole.checksum(0)) << position.name;
    }
}

TEST(IncrementalChecksummer, PiecesSummedApartAndMergedEqualTheWhole)
{
    // Cuts through both windows, at their edges, between them, and pieces of one frame.
    const int64_t length = 9000;
    const int64_t radius = 40;
    const int64_t bufferLength = length + 2 * radius;
    auto left = noise(size_t(bufferLength), 7);
    auto right = noise(size_t(bufferLength), 8);
    const std::vector<std::vector<int64_t>> cutSets = {
        {1},
        {bufferLength - 1},
        {40, 41, 80, 81},                 // the start window of a middle track: prefix indexes 0...80
        {2979, 2980, 3019, 3020, 3021},   // the start window of the first track: 2939...3019
        {4500},                           // between the windows
        {9000, 9001, 9040, 9079},         // the end window of a middle track: 9000...9080
        {6059, 6060, 6100, 6140, 6141},   // the end window of the last track: 6060...6140
        {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
    };
    for (const auto& position : positions) {
        const IncrementalChecksummer whole(left, right, length, radius, position.first, position.last);
        for (const auto& cuts : cutSets) {
            // Cuts become piece bounds: {4500} gives frames 0 to 4499 and 4500 to 9079.
            std::vector<int64_t> bounds = {0};
            bounds.insert(bounds.end(), cuts.begin(), cuts.end());
            bounds.push_back(bufferLength);
            std::vector<IncrementalChecksummer> pieces;
            for (size_t i = 0; i + 1 < bounds.size(); ++i) {
                const int64_t first = bounds[i];
                const int64_t count = bounds[i + 1] - first;
                // This constructor takes the piece's first buffer frame and its frame count; the
                // piece is complete once count frames have been appended.
                pieces.emplace_back(length, radius, position.first, position.last, first, count);
                pieces.back().append(std::span(left).subspan(size_t(first), size_t(count)),
                                     std::span(right).subspan(size_t(first), size_t(count)));
            }
            // Merged in order, as the computation does, whatever order they were summed in.
            IncrementalChecksummer merged = std::move(pieces.front());
            for (size_t i = 1; i < pieces.size(); ++i) {
                merged.merge(pieces[i]);
            }
            EXPECT_EQ(merged.checksum(0), whole.checksum(0)) << position.name << ", cut at " << cuts.front();
        }
    }
    // Only the piece that follows, complete, of the same track can be merged.
    IncrementalChecksummer head(length, radius, false, false, 0, 100);
    IncrementalChecksummer tail(length, radius, false, false, 100, bufferLength - 100);
    IncrementalChecksummer gap(length, radius, false, false, 101, 10);
    EXPECT_THROW(head.merge(tail), std::logic_error); // neither is complete yet
    head.append(std::span(left).first(100), std::span(right).first(100));
    // head is now complete, but tail has no frames yet, so the merge is still refused.
    EXPECT_THROW(head.merge(tail), std::logic_error);
    EXPECT_THROW(head.checksum(0), std::logic_error); // a piece is not the track
    // A start of 9075 with 6 frames runs one past the 9080-frame buffer; a negative start and a
    // zero count are refused in the same way.
    EXPECT_THROW(IncrementalChecksummer(length, radius, false, false, bufferLength - 5, 6), ChecksumError);
    EXPECT_THROW(IncrementalChecksummer(length, radius, false, false, -1, 6), ChecksumError);
    EXPECT_THROW(IncrementalChecksummer(length, radius, false, false, 5, 0), ChecksumError);
    gap.append(std::span(left).subspan(101, 10), std::span(right).subspan(101, 10));
    // gap is complete but does not start where head ends, so it is not the piece that follows.
    EXPECT_THROW(head.merge(gap), std::logic_error);
}

TEST(IncrementalChecksummer, SampleWordAndSkips)
{
    // Left -1 and right 1 make the word 0x0001ffff; frame number 1 multiplies it by 1.
    IncrementalChecksummer one(std::vector<int32_t>{-1}, std::vector<int32_t>{1}, 1, 0, false, false);
    EXPECT_EQ(one.v1Checksum(0), 0x0001ffffu);
    EXPECT_EQ(one.v2Checksum(0), 0x0001ffffu);
    // V2 exists only at offset 0; any other offset gives nullopt instead of a sum.
    EXPECT_EQ(one.v2Checksum(1), std::nullopt);

    IncrementalChecksummer only(10000, 7, true, true);
    EXPECT_EQ(only.skipStart(), 2939);
    EXPECT_EQ(only.skipEnd(), 2940);
    EXPECT_EQ(only.trackFrameLength(), 10000);
    EXPECT_EQ(only.offsetRadius(), 7);
    // All 10000 + 2 * 7 frames are still to be appended.
    EXPECT_EQ(only.remainingFrames(), 10014);

    // A track no longer than its skips sums nothing: V1 is 0 at every offset, not a wrapped leftover.
    for (int64_t length : {2939, 2940, 5879}) {
        auto left = noise(size_t(length + 20), 5);
        auto right = noise(size_t(length + 20), 6);
        IncrementalChecksummer shortTrack(left, right, length, 10, true, true);
        for (int64_t k = -10; k <= 10; ++k) {
            EXPECT_EQ(shortTrack.v1Checksum(k), 0u) << length;
        }
        EXPECT_EQ(shortTrack.v2Checksum(0), 0u);
    }
}

TEST(IncrementalChecksummer, MisuseIsRefused)
{
    EXPECT_THROW(IncrementalChecksummer(0, 5, false, false), ChecksumError);
    EXPECT_THROW(IncrementalChecksummer(-4, 5, false, false), ChecksumError);
    // Adding twice the radius of 5 to this length would pass INT64_MAX.
    EXPECT_THROW(IncrementalChecksummer(INT64_MAX - 3, 5, false, false), ChecksumError);
    // A bad radius throws std::invalid_argument, unlike the ChecksumError thrown for a bad length.
    EXPECT_THROW(IncrementalChecksummer(10, -1, false, false), std::invalid_argument);
    EXPECT_THROW(IncrementalChecksummer(10, int64_t(1) << 40, false, false), std::invalid_argument);

    std::vector<int32_t> five(5), four(4);
    // Runs of the wrong length, or channels that differ.
    EXPECT_THROW(IncrementalChecksummer(five, five, 2, 1, false, false), ChecksumError);
    EXPECT_THROW(IncrementalChecksummer(five, five, 4, 1, false, false), ChecksumError);
    EXPECT_THROW(IncrementalChecksummer(five, four, 3, 1, false, false), ChecksumError);

    // Needs 3 + 2 * 1 = 5 frames. After four, a checksum is refused and four more would overrun,
    // but one more frame completes it.
    IncrementalChecksummer partial(3, 1, false, false);
    partial.append(four, four);
    EXPECT_THROW(partial.v1Checksum(0), std::logic_error);
    EXPECT_THROW(partial.append(four, four), ChecksumError);
    partial.append(std::span(four).first(1), std::span(four).first(1));
    // All samples are zero, so every sum is 0; valid offsets reach only to plus or minus the
    // radius of 1.
    EXPECT_EQ(partial.v1Checksum(1), 0u);
    EXPECT_THROW(partial.v1Checksum(2), std::out_of_range);
    EXPECT_THROW(partial.v1Checksum(-2), std::out_of_range);
}

TEST(IncrementalChecksummer, AgreesWithTheReferenceTool)
{
    if (!referenceToolAvailable()) {
        GTEST_SKIP() << "accuraterip-checksum (package whipper) is not installed";
    }
    TempDir folder;
    const int64_t length = 3 * 44100 + 1234; // not a whole number of blocks
    const int64_t radius = 12;
    auto left = noise(size_t(length + 2 * radius), 7);
    auto right = noise(size_t(length + 2 * radius), 8);
    // The WAVE file holds only the track itself, the buffer minus radius frames at each end, since
    // the tool sums at offset 0.
    Channels track = {std::vector<int32_t>(left.begin() + radius, left.end() - radius),
                      std::vector<int32_t>(right.begin() + radius, right.end() - radius)};
    auto wave = folder.write("track.wav", waveFile({}, encodeSamples(track, 2, false)));

    for (const auto& position : positions) {
        IncrementalChecksummer checksummer(left, right, length, radius, position.first, position.last);
        // The tool applies the first and last skips from the track number and total it is given.
        auto v1 = referenceTool(wave, "v1", position.trackNumber, position.totalTracks);
        auto v2 = referenceTool(wave, "v2", position.trackNumber, position.totalTracks);
        ASSERT_TRUE(v1 && v2) << position.name;
        EXPECT_EQ(checksummer.v1Checksum(0), *v1) << position.name;
        EXPECT_EQ(checksummer.v2Checksum(0), *v2) << position.name;
    }
}
