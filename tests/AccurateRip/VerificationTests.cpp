/*
 * Tests verify() end to end against a three-track disc held in memory. A Fixture computes the
 * disc's checksums once and builds VerificationInput values whose checksum closure recomputes
 * them. serving() starts a loopback HTTPS server that answers every request with one status and
 * body. Each test runs verify against that server, collects the progress events it sends, and
 * checks the verdict and best offset, the canonical signatures, the order of events, how HTTP and
 * DBAR failures map to DatabaseError, and how cancellation behaves before the run, from a progress
 * event, and during a held download.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/AccurateRip/Verification.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "tests/support/DBARBuilder.h"
#include "tests/support/LoopbackHTTPSServer.h"
#include "tests/AccurateRip/MemoryDisc.h"
#include "tests/support/AccurateRipPrinters.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;
using namespace PlivonTest;

namespace {

using Status = VerifiedDisc::Status;

// Checksums cover offsets from -radius to +radius, stored so that offset o sits at entry o +
// radius: offset -10 is entry 0 and offset 0 is entry 10.
constexpr int64_t radius = 10;
const DiscIdentification ids = discIDs(3, 0x0005c9d3, 0x00b1a2f7, 0x2a0ab703);
// Three consecutive tracks of 7000 frames each, given as first frame, last frame and count, which
// together span the 21000 frames of the fixture's disc.
const std::vector<TrackRange> ranges = {{0, 6999, 7000}, {7000, 13999, 7000}, {14000, 20999, 7000}};

struct Fixture {
    MemoryDisc disc{21000, 77};
    // This member is initialised from disc, so disc must stay declared above it.
    std::vector<Checksum> checksums = computeChecksums(ranges, radius, disc.factory());

    uint32_t v1(int64_t track, int64_t offset) const
    {
        // For example, v1(1, -3) reads track 1's entry 7.
        return checksums[size_t(track)].entries[size_t(offset + radius)].signature.v1;
    }
    // V2 is only read at offset 0, entry radius.
    uint32_t v2(int64_t track) const { return checksums[size_t(track)].entries[size_t(radius)].signature.v2; }

    // The closure captures this, so the Fixture must outlive the input; `computed` is set only if
    // verify actually runs the checksum step, which lets tests prove it never started.
    VerificationInput input(std::optional<DiscIdentification> identification = ids, bool* computed = nullptr)
    {
        return {identification, 3, [this, computed](const ChecksumProgress& progress) {
                    if (computed) {
                        *computed = true;
                    }
                    // The progress callback is passed through so that verify can turn checksum
                    // progress into computingChecksums events.
                    return computeChecksums(ranges, radius, disc.factory(), progress);
                }};
    }

    /// A valid submission whose records hold the given CRCs with confidence `confidence`.
    DBARChunk submission(std::vector<uint32_t> crcs, uint8_t confidence = 5) const
    {
        // The chunk carries the same disc IDs as `ids`, so verify treats it as this disc's
        // submission; records are appended one per CRC, in track order.
        DBARChunk chunk{3, ids.arV1, ids.arV2, ids.cddb, {}};
        for (uint32_t crc : crcs) {
            chunk.records.push_back({confidence, crc, 0});
        }
        return chunk;
    }
};

// Builds the expected checksum events: four of them, from 0 of 3 to 3 of 3, so the count starts
// before the first track.
std::vector<VerifyProgress> checksumEvents()
{
    std::vector<VerifyProgress> events;
    for (int64_t k = 0; k <= 3; ++k) {
        events.push_back(VerifyProgress::computingChecksums(k, 3));
    }
    return events;
}

/// A server that answers the disc's file with `status` and `body`.
std::unique_ptr<LoopbackHTTPSServer> serving(int status, std::string body)
{
    // status and body are captured by value into both lambdas, so the route still holds them after
    // this function returns.
    return std::make_unique<LoopbackHTTPSServer>([status, body](httplib::Server& routes) {
        // The ".*" pattern matches any path, so whatever URL verify builds for the disc gets this
        // answer.
        routes.Get(".*", [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/octet-stream");
        });
    });
}

} // namespace

TEST(Verify, EveryVerdictFromAServedFile)
{
    Fixture f;
    const uint32_t unrelated = 0x12345678;
    // In the offset row, the second submission matches only track 0 at -4 while the first matches
    // all three tracks at 6, so 6 wins. In the missing row, track 1 has no match at offset 2, so
    // it is listed as missing.
    struct Row {
        const char* name;
        std::vector<DBARChunk> chunks;
        Status expected;
        std::optional<int64_t> bestOffset;
    } rows[] = {
        {"accurately ripped", {f.submission({f.v1(0, 0), f.v1(1, 0), f.v1(2, 0)})}, Status::accuratelyRipped(), 0},
        {"accurately ripped through V2 alone", {f.submission({f.v2(0), f.v2(1), f.v2(2)})}, Status::accuratelyRipped(), 0},
        {"accurately ripped with offset",
         {f.submission({f.v1(0, 6), f.v1(1, 6), f.v1(2, 6)}), f.submission({f.v1(0, -4), unrelated, unrelated})},
         Status::accuratelyRippedWithOffset(6), 6},
        {"partial match", {f.submission({f.v1(0, 0), f.v1(1, -3), f.v1(2, 0)})}, Status::partialMatch(), 0},
        {"some tracks missing", {f.submission({f.v1(0, 2), unrelated, f.v1(2, 2)})}, Status::someTracksMissing({1}), 2},
        {"no matches", {f.submission({unrelated, unrelated, unrelated})}, Status::noMatches(), std::nullopt},
        // Submissions of another disc in the same file take no part.
        {"only another disc's submission matches",
         {f.submission({unrelated, unrelated, unrelated}),
          {3, ids.arV1 + 1, ids.arV2, ids.cddb, {{9, f.v1(0, 0), 0}, {9, f.v1(1, 0), 0}, {9, f.v1(2, 0), 0}}}},
         Status::noMatches(), std::nullopt},
    };
    for (const auto& row : rows) {
        // Each row gets its own server, serving the DBAR bytes of that row's chunks.
        auto server = serving(200, asString(dbarBytes(row.chunks)));
        std::vector<VerifyProgress> events;
        auto verified = verify(f.input(), [&](const VerifyProgress& event) { events.push_back(event); }, server->settings());

        auto expectedEvents = checksumEvents();
        expectedEvents.push_back(VerifyProgress::fetchingDatabase());
        // A served file adds a fetching event and then a matching event after the checksum events.
        expectedEvents.push_back(VerifyProgress::matchingSubmissions());
        EXPECT_EQ(events, expectedEvents) << row.name;
        EXPECT_EQ(verified.status(), row.expected) << row.name;
        EXPECT_TRUE(verified.databaseFound) << row.name;
        EXPECT_EQ(verified.trackCount, 3) << row.name;
        auto best = verified.bestMatch();
        // The best offset is compared as an optional, so rows with no match expect nullopt.
        EXPECT_EQ(best ? std::optional<int64_t>(best->offset) : std::nullopt, row.bestOffset) << row.name;
        ASSERT_EQ(verified.canonicalSignatures.size(), 3u);
        for (int64_t t = 0; t < 3; ++t) {
            // The canonical signatures are the offset-0 V1 and V2 of each track, whichever
            // submission matched.
            EXPECT_EQ(verified.canonicalSignatures[size_t(t)], (Signature{f.v1(t, 0), f.v2(t)})) << row.name;
        }
    }
}

TEST(Verify, DiscNotInDatabaseIsAResult)
{
    Fixture f;
    // A 404 is no error: verify returns a result with databaseFound false and sends no matching
    // event.
    auto server = serving(404, "<html>not here</html>");
    std::vector<VerifyProgress> events;
    auto verified = verify(f.input(), [&](const VerifyProgress& event) { events.push_back(event); }, server->settings());
    auto expectedEvents = checksumEvents();
    expectedEvents.push_back(VerifyProgress::fetchingDatabase());
    EXPECT_EQ(events, expectedEvents);
    EXPECT_FALSE(verified.databaseFound);
    EXPECT_TRUE(verified.matches.empty());
    EXPECT_EQ(verified.status(), Status::notInDatabase());
    // The checksums are still reported when the disc is missing from the database.
    EXPECT_EQ(verified.canonicalSignature(2), (Signature{f.v1(2, 0), f.v2(2)}));
    // Without a progress handler the result is the same.
    EXPECT_EQ(verify(f.input(), {}, server->settings()), verified);
}

TEST(Verify, Failures)
{
    Fixture f;
    // No identification: nothing is computed and no event is sent.
    {
        bool computed = false;
        std::vector<VerifyProgress> events;
        try {
            // Settings are left at their default; the missing identification fails with noOnlineID
            // before the checksum closure runs.
            verify(f.input(std::nullopt, &computed), [&](const VerifyProgress& event) { events.push_back(event); });
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error, DatabaseError(DatabaseError::Case::noOnlineID));
        }
        EXPECT_FALSE(computed);
        EXPECT_TRUE(events.empty());
    }
    // Non-2xx statuses map to httpError carrying that status; a 200 whose body is not a DBAR file,
    // or is a chunk cut after 30 bytes, maps to invalidDBARData.
    struct Row {
        const char* name;
        int status;
        std::string body;
        DatabaseError expected;
    } rows[] = {
        {"server error", 500, "oops", DatabaseError::httpError(500)},
        {"forbidden", 403, "", DatabaseError::httpError(403)},
        {"HTML page", 200, "<!DOCTYPE html><html><body>Welcome</body></html>",
         DatabaseError(DatabaseError::Case::invalidDBARData)},
        {"truncated chunk", 200, asString(dbarBytes({f.submission({1, 2, 3})})).substr(0, 30),
         DatabaseError(DatabaseError::Case::invalidDBARData)},
    };
    for (const auto& row : rows) {
        auto server = serving(row.status, row.body);
        std::vector<VerifyProgress> events;
        try {
            verify(f.input(), [&](const VerifyProgress& event) { events.push_back(event); }, server->settings());
            ADD_FAILURE() << row.name << ": no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error, row.expected) << row.name;
        }
        // The error arrives while fetching, so fetchingDatabase is the last event sent.
        EXPECT_EQ(events.back(), VerifyProgress::fetchingDatabase()) << row.name;
    }
    // A checksum failure ends the run before the database is asked.
    VerificationInput broken{ids, 3, [](const ChecksumProgress&) -> std::vector<Checksum> {
                                 throw ChecksumError::invalidAudioDiscTOC();
                             }};
    EXPECT_THROW(verify(broken), ChecksumError);
}

TEST(Verify, ACancelledRunReportsCancellationAndNothingAfterIt)
{
    Fixture f;
    // Asked before the run: nothing is computed and no event is sent.
    {
        std::stop_source source;
        // The stop is requested before verify starts.
        source.request_stop();
        bool computed = false;
        std::vector<VerifyProgress> events;
        EXPECT_THROW(verify(f.input(ids, &computed), [&](const VerifyProgress& event) { events.push_back(event); }, {},
                            source.get_token()),
                     VerificationCancelled);
        EXPECT_FALSE(computed);
        EXPECT_TRUE(events.empty());
    }
    // Asked from a progress event: no later event is sent and no result comes.
    {
        std::stop_source source;
        std::vector<VerifyProgress> events;
        EXPECT_THROW(verify(
                         f.input(),
                         [&](const VerifyProgress& event) {
                             events.push_back(event);
                             // The stop comes from inside the handler of the second event, so
                             // exactly two events are recorded.
                             if (event == VerifyProgress::computingChecksums(1, 3)) {
                                 source.request_stop();
                             }
                         },
                         {}, source.get_token()),
                     VerificationCancelled);
        EXPECT_EQ(events, (std::vector<VerifyProgress>{VerifyProgress::computingChecksums(0, 3),
                                                       VerifyProgress::computingChecksums(1, 3)}));
    }
    // Asked while the server keeps the download waiting: the download ends without its answer.
    {
        // This state is shared by the server's handler thread, the canceller thread and the test
        // thread, and every access is under this mutex.
        std::mutex mutex;
        std::condition_variable changed;
        bool requested = false;
        bool released = false;
        std::stop_source source;
        auto server = std::make_unique<LoopbackHTTPSServer>([&](httplib::Server& routes) {
            routes.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
                std::unique_lock lock(mutex);
                requested = true;
                changed.notify_all();
                // The handler waits until it is released or 30 seconds pass, which bounds the wait
                // if release never comes.
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
                response.status = 404;
            });
        });
        // The canceller stops only once the handler has flagged the request, so the stop lands
        // while the download is pending.
        std::thread canceller([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return requested; });
            source.request_stop();
        });
        std::vector<VerifyProgress> events;
        std::optional<VerifiedDisc> verified;
        // verify either throws VerificationCancelled or returns; verified stays empty only in the
        // first case.
        try {
            verified = verify(f.input(), [&](const VerifyProgress& event) { events.push_back(event); },
                              server->settings(), source.get_token());
        } catch (const VerificationCancelled& cancelled) {
            EXPECT_EQ(cancelled.localizedDescription(), "The verification was cancelled.");
        }
        // Had the stop not ended the download, the server's answer (not in the database) would be a result.
        EXPECT_FALSE(verified);
        EXPECT_EQ(events.back(), VerifyProgress::fetchingDatabase());
        {
            // The handler is released before the canceller is joined and the server destroyed, so
            // it does not sit out its 30-second wait.
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        canceller.join();
        server.reset();
    }
}
