/*
 * Checks AccurateRip checksums of whole discs and disc verification. `ThreeTrackDisc` writes three
 * FLAC tracks of seeded noise and keeps every frame in two disc-wide arrays. That lets
 * `computeChecksums` results be compared frame for frame with the plain sums of
 * ChecksumReference.h, and, when it is installed, with an external reference tool. `verify` is
 * then run against a loopback server that serves a DBAR file built from the disc's own checksums.
 * Further tests cover a folder disc, which has no identifiers, and a run cancelled from its
 * progress callback.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stop_token>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/Database.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/AccurateRip/Verification.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Format.h"
#include "tests/AccurateRip/ChecksumReference.h"
#include "tests/support/DBARBuilder.h"
#include "tests/support/LoopbackHTTPSServer.h"
#include "tests/support/AccurateRipPrinters.h"
#include "tests/AccurateRip/ReferenceTool.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;
using namespace PlivonTest;

namespace {

// A CD-DA disc of three tracks, one FLAC file each, every length a whole number of blocks. Track 2
// has a pregap of 588 frames at the start of its file, which belongs to track 1's range.
struct ThreeTrackDisc {
    TempDir folder;
    // Frames per track: 11760, 7056 and 9408.
    std::vector<int64_t> lengths = {20 * 588, 12 * 588, 16 * 588};
    std::vector<std::filesystem::path> files;
    // Samples of all tracks joined end to end, so an index here is a disc-wide frame, as the
    // reference sums expect.
    std::vector<int32_t> left;
    std::vector<int32_t> right;

    ThreeTrackDisc()
    {
        for (size_t i = 0; i < lengths.size(); ++i) {
            // Each track and channel gets its own seed (10/11, 12/13, 14/15), so no two channels
            // hold the same noise.
            Channels samples = {noise(size_t(lengths[i]), uint32_t(10 + 2 * i)),
                                noise(size_t(lengths[i]), uint32_t(11 + 2 * i))};
            left.insert(left.end(), samples[0].begin(), samples[0].end());
            right.insert(right.end(), samples[1].begin(), samples[1].end());
            const std::string name = "track" + std::to_string(i + 1);
            files.push_back(folder.write(name + ".flac", encodeFlac(samples, 16).bytes));
        }
    }

    std::vector<Url> urls() const
    {
        std::vector<Url> result;
        for (const auto& file : files) {
            result.push_back(Url::fileURL(file.string(), false));
        }
        return result;
    }

    AudioDisc disc(AudioDisc::Source source) const
    {
        // `second` is 11760 and `third` is 18816; track 2's second cue lies 588 frames after its
        // file starts, which makes the pregap.
        const int64_t second = lengths[0];
        const int64_t third = lengths[0] + lengths[1];
        return AudioDisc(urls(), 0,
                         makeCues({{0, 0, 1}, {second, 1, 0}, {second + 588, 1, 1}, {third, 2, 1}}), std::move(source),
                         std::nullopt);
    }

    // A cue-sheet source is what gives the disc its AccurateRip identifiers; the folder source in
    // a later test has none.
    AudioDisc cueSheetDisc() const { return disc(AudioDisc::Source::cueSheet(Url::fileURL((folder / "disc.cue").string(), false))); }
};

std::unique_ptr<LoopbackHTTPSServer> serving(const std::string& expectedPath, std::string body)
{
    return std::make_unique<LoopbackHTTPSServer>([expectedPath, body](httplib::Server& routes) {
        routes.Get(".*", [expectedPath, body](const httplib::Request& request, httplib::Response& response) {
            // Any other path gets 404, which the client reports as a disc absent from the
            // database, so a wrong address shows up as that error.
            if (request.path != expectedPath) {
                response.status = 404;
                return;
            }
            response.set_content(body, "application/octet-stream");
        });
    });
}

} // namespace

TEST(DiscChecksums, EveryOffsetOfEveryTrackFromTheDiscsFiles)
{
    ThreeTrackDisc fixture;
    auto disc = std::make_shared<const AudioDisc>(fixture.cueSheetDisc());
    // A radius of 40 gives 81 entries per track, offsets −40 to 40, with offset 0 at index 40.
    const int64_t radius = 40;
    std::vector<int64_t> completed;
    auto checksums = computeChecksums(disc, radius, [&](int64_t k, int64_t) { completed.push_back(k); });
    // The callback reports the number of finished tracks, from 0 before the first through 3 after
    // the last.
    EXPECT_EQ(completed, (std::vector<int64_t>{0, 1, 2, 3}));

    const auto ranges = trackRanges(*disc);
    ASSERT_EQ(ranges.size(), 3u);
    // Track 1's range reaches through track 2's 588-frame pregap: 0, 11760 + 587 = 12347 and
    // 12348.
    EXPECT_EQ(ranges[0], (TrackRange{0, fixture.lengths[0] + 587, fixture.lengths[0] + 588}));
    ASSERT_EQ(checksums.size(), 3u);
    for (size_t t = 0; t < 3; ++t) {
        // The first track leaves out its first 2939 frames, so its weights start at 2940; the last
        // track leaves out its last 2940 frames.
        const int64_t skipStart = t == 0 ? 2939 : 0;
        const int64_t skipEnd = t == 2 ? 2940 : 0;
        // Every offset is recomputed in full; near the disc's edges the reference reads frames
        // outside the samples as silence.
        for (const auto& entry : checksums[t].entries) {
            ASSERT_EQ(entry.signature.v1, referenceV1(fixture.left, fixture.right, ranges[t].start, ranges[t].length,
                                                      entry.offset, skipStart, skipEnd))
                << "track " << t << " offset " << entry.offset;
        }
        // V2 is checked only at offset 0, since the reference V2 sum takes no offset.
        EXPECT_EQ(checksums[t].entries[size_t(radius)].signature.v2,
                  referenceV2(fixture.left, fixture.right, ranges[t].start, ranges[t].length, skipStart, skipEnd));
    }
}

TEST(DiscChecksums, AgreeWithTheReferenceToolInFirstMiddleAndLastPosition)
{
    if (!referenceToolAvailable()) {
        GTEST_SKIP() << "accuraterip-checksum (package whipper) is not installed";
    }
    // One WAVE file per track and no pregaps, so that each file is exactly one track's range.
    TempDir folder;
    const std::vector<int64_t> lengths = {30 * 588, 11 * 588, 25 * 588};
    std::vector<std::filesystem::path> files;
    std::vector<Url> urls;
    std::vector<CueSpec> cues;
    int64_t start = 0;
    for (size_t t = 0; t < lengths.size(); ++t) {
        Channels samples = {noise(size_t(lengths[t]), uint32_t(40 + t)), noise(size_t(lengths[t]), uint32_t(50 + t))};
        files.push_back(folder.write("t" + std::to_string(t) + ".wav", waveFile({}, encodeSamples(samples, 2, false))));
        urls.push_back(Url::fileURL(files.back().string(), false));
        cues.push_back({start, int64_t(t), 1});
        start += lengths[t];
    }
    auto disc = std::make_shared<const AudioDisc>(
        urls, 0, makeCues(cues), AudioDisc::Source::cueSheet(Url::fileURL((folder / "d.cue").string(), false)),
        std::nullopt);
    // A radius of 3 puts offset 0 at index 3, the entry compared with the tool.
    auto checksums = computeChecksums(disc, 3);
    ASSERT_EQ(checksums.size(), 3u);
    for (size_t t = 0; t < 3; ++t) {
        const auto& atZero = checksums[t].entries[3].signature;
        EXPECT_EQ(referenceTool(files[t], "v1", int(t + 1), 3), atZero.v1) << "track " << t;
        EXPECT_EQ(referenceTool(files[t], "v2", int(t + 1), 3), atZero.v2) << "track " << t;
    }
}

TEST(DiscChecksums, FilesThatCannotBeReadFailTheComputation)
{
    ThreeTrackDisc fixture;
    auto disc = std::make_shared<const AudioDisc>(fixture.cueSheetDisc());
    std::filesystem::remove(fixture.files[2]);
    // The missing third file must surface as an error rather than being read as silence.
    EXPECT_THROW(computeChecksums(disc, 5), LocalizedError);
}

TEST(DiscVerification, AccuratelyRippedDiscWithEveryMode)
{
    ThreeTrackDisc fixture;
    auto disc = std::make_shared<const AudioDisc>(fixture.cueSheetDisc());
    ASSERT_TRUE(disc->identification());
    const auto& ids = *disc->identification();
    EXPECT_EQ(ids.trackCount, 3);

    // A radius of 0 gives one entry per track, whose V1 fills the record served for that track.
    auto checksums = computeChecksums(disc, 0);
    DBARChunk chunk{3, ids.arV1, ids.arV2, ids.cddb, {}};
    for (const auto& checksum : checksums) {
        chunk.records.push_back({7, checksum.entries[0].signature.v1, 0});
    }
    const std::string digits = PlivonKit::stringPrintf("%08x", ids.arV1);
    // The directories are the last three hex digits of disc ID 1, last digit first, as in
    // `databaseURL`.
    const std::string path = std::string("/accuraterip/") + digits[7] + "/" + digits[6] + "/" + digits[5] + "/" +
                             databaseFileName(ids);
    auto server = serving(path, asString(dbarBytes({chunk})));

    std::optional<VerifiedDisc> first;
    for (auto mode : {ThoroughV2Mode::none, ThoroughV2Mode::frame450Filtered, ThoroughV2Mode::bruteForce}) {
        std::vector<VerifyProgress> events;
        auto verified =
            verify(disc, 30, mode, [&](const VerifyProgress& event) { events.push_back(event); }, {}, 0,
                   server->settings());
        // Because the records hold the disc's own V1 sums, every mode must find a match at offset
        // 0.
        EXPECT_EQ(verified.status(), VerifiedDisc::Status::accuratelyRipped());
        EXPECT_EQ(verified.matches.front().offset, 0);
        // Progress goes through the four checksum counts, then the download, then the matching.
        EXPECT_EQ(events, (std::vector<VerifyProgress>{
                              VerifyProgress::computingChecksums(0, 3), VerifyProgress::computingChecksums(1, 3),
                              VerifyProgress::computingChecksums(2, 3), VerifyProgress::computingChecksums(3, 3),
                              VerifyProgress::fetchingDatabase(), VerifyProgress::matchingSubmissions()}));
        if (first) {
            // The three modes must give equal results on this disc.
            EXPECT_EQ(verified, *first);
        }
        first = verified;
    }
}

TEST(DiscVerification, AFolderDiscHasNoOnlineID)
{
    ThreeTrackDisc fixture;
    auto disc = std::make_shared<const AudioDisc>(
        fixture.disc(AudioDisc::Source::directory(Url::fileURL(fixture.folder.path().string(), true))));
    ASSERT_FALSE(disc->identification());
    std::vector<VerifyProgress> events;
    try {
        // The check happens before any checksum is computed, so no progress event is sent.
        verify(disc, 2940, ThoroughV2Mode::none, [&](const VerifyProgress& event) { events.push_back(event); });
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error, DatabaseError(DatabaseError::Case::noOnlineID));
        EXPECT_EQ(error.localizedDescription(),
                  "The disc has no AccurateRip identifiers: only a disc opened from a cue sheet over CD audio has them.");
    }
    EXPECT_TRUE(events.empty());
}

TEST(DiscVerification, ACancelledRunEndsWhileTheChecksumsAreComputed)
{
    ThreeTrackDisc fixture;
    auto disc = std::make_shared<const AudioDisc>(fixture.cueSheetDisc());
    std::stop_source source;
    std::vector<VerifyProgress> events;
    // The server is never asked: the run ends before the download.
    DatabaseSettings unreachable;
    unreachable.serverURL = "https://127.0.0.1:1";
    EXPECT_THROW(verify(
                     disc, 2940, ThoroughV2Mode::none,
                     [&](const VerifyProgress& event) {
                         events.push_back(event);
                         // The stop is asked for in the first progress event, so the run ends
                         // before the second.
                         source.request_stop();
                     },
                     source.get_token(), 2, unreachable),
                 VerificationCancelled);
    // Only the first checksum event arrives; the unreachable address is never contacted.
    EXPECT_EQ(events, (std::vector<VerifyProgress>{VerifyProgress::computingChecksums(0, 3)}));
    // The run held the disc; the caller may let go of it once the run is over.
    EXPECT_EQ(disc.use_count(), 1);
}
