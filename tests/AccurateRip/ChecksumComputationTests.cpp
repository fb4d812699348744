/*
 * Tests computeChecksums and trackRanges from the AccurateRip checksum computation. Each checksum
 * is checked against the direct sums of ChecksumReference at every offset within the radius. The
 * tests also check the progress reports, how reads and concurrent readers are bounded, that
 * results come in track order whatever order tracks finish in, the refusals of bad layouts and
 * misbehaving readers, cancellation by stop token and the priority of the worker threads.
 * MemoryDisc supplies the samples and readers; its counters of open readers and read sizes let
 * each test check that every reader was closed and every read stayed within its limit.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "tests/AccurateRip/ChecksumReference.h"
#include "tests/AccurateRip/MemoryDisc.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;
using namespace PlivonTest;

namespace {

// Returns the ChecksumError the call throws, or nullopt when it returns normally; any other
// exception passes through, so the caller can compare the result with an expected error directly.
template <typename Call>
std::optional<ChecksumError> checksumErrorOf(Call&& call)
{
    try {
        call();
    } catch (const ChecksumError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(ComputeChecksums, EveryTrackAtEveryOffsetEqualsTheDirectSum)
{
    // Three tracks, the second with a pregap that belongs to the first track's range.
    MemoryDisc disc(3 * 7000, 10);
    // Each range is {start, end, length} with length = end - start + 1; the first is 300..6999, so
    // 6999 - 300 + 1 = 6700.
    const std::vector<TrackRange> ranges = {{300, 6999, 6700}, {7000, 13999, 7000}, {14000, 20999, 7000}};
    const int64_t radius = 25;
    std::vector<std::pair<int64_t, int64_t>> reports;
    const auto caller = std::this_thread::get_id();
    bool everyReportOnCaller = true;
    ChecksumOptions options;
    options.framesPerRead = 1000;
    // The progress callback records the thread each report arrives on, so the test can check that
    // no report comes from a worker.
    auto checksums = computeChecksums(ranges, radius, disc.factory(),
                                      [&](int64_t completed, int64_t total) {
                                          everyReportOnCaller &= std::this_thread::get_id() == caller;
                                          reports.emplace_back(completed, total);
                                      },
                                      options);

    // One report before any track is done, then one per finished track, each carrying the track
    // count as total.
    EXPECT_EQ(reports, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(everyReportOnCaller);
    // No read asked of the disc may exceed options.framesPerRead.
    EXPECT_LE(disc.largestRead, 1000);
    EXPECT_EQ(disc.openReaders, 0);
    ASSERT_EQ(checksums.size(), 3u);
    for (int64_t t = 0; t < 3; ++t) {
        const auto& checksum = checksums[size_t(t)];
        const auto& range = ranges[size_t(t)];
        EXPECT_EQ(checksum.trackIndex, t);
        // One entry per offset from -radius to +radius: 2 * 25 + 1 = 51.
        ASSERT_EQ(checksum.entries.size(), size_t(2 * radius + 1));
        // Only the first track skips frames at its start and only the last at its end: 2939 is 5 *
        // 588 - 1 and 2940 is 5 * 588 frames.
        const int64_t skipStart = t == 0 ? 2939 : 0;
        const int64_t skipEnd = t == 2 ? 2940 : 0;
        for (const auto& entry : checksum.entries) {
            ASSERT_EQ(entry.signature.v1,
                      referenceV1(disc.left, disc.right, range.start, range.length, entry.offset, skipStart, skipEnd))
                << "track " << t << " offset " << entry.offset;
            // The v2 checksum is computed only at offset zero; every other entry holds zero there.
            EXPECT_EQ(entry.signature.v2, entry.offset == 0 ? referenceV2(disc.left, disc.right, range.start,
                                                                          range.length, skipStart, skipEnd)
                                                            : 0u);
        }
    }
}

TEST(ComputeChecksums, RadiusZeroGivesOneEntryWithBothChecksums)
{
    MemoryDisc disc(8000, 20);
    auto checksums = computeChecksums({{0, 7999, 8000}}, 0, disc.factory());
    ASSERT_EQ(checksums.size(), 1u);
    ASSERT_EQ(checksums[0].entries.size(), 1u);
    EXPECT_EQ(checksums[0].entries[0].offset, 0);
    EXPECT_EQ(checksums[0].entries[0].signature.v1, referenceV1(disc.left, disc.right, 0, 8000, 0, 2939, 2940));
    EXPECT_EQ(checksums[0].entries[0].signature.v2, referenceV2(disc.left, disc.right, 0, 8000, 2939, 2940));
    // A disc without tracks still reports its start.
    std::vector<std::pair<int64_t, int64_t>> reports;
    // An empty layout gives no checksums but still sends the single report {0, 0}.
    EXPECT_TRUE(computeChecksums({}, 5, disc.factory(), [&](int64_t k, int64_t n) { reports.emplace_back(k, n); }).empty());
    EXPECT_EQ(reports, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}}));
}

TEST(ComputeChecksums, TracksInFlightStayBoundedAndResultsComeInTrackOrder)
{
    MemoryDisc disc(12 * 3000, 30);
    std::vector<TrackRange> ranges;
    for (int64_t t = 0; t < 12; ++t) {
        ranges.push_back({t * 3000, t * 3000 + 2999, 3000});
    }
    // Track 0 is held back until every other track has finished, so it finishes last.
    std::mutex mutex;
    std::condition_variable changed;
    int othersDone = 0;
    auto base = disc.factory();
    FrameReaderFactory factory = [&]() -> FrameReader {
        FrameReader reader = base();
        // isTrackZero is settled on this reader's first read: with a radius of 10, only track 0
        // (starting at frame 0) begins reading at -10.
        return [&, reader, isTrackZero = std::optional<bool>()](int64_t from, int64_t to,
                                                                 SampleChannels& channels) mutable {
            if (!isTrackZero) {
                isTrackZero = from == -10;
            }
            if (*isTrackZero) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return othersDone == 11; });
            }
            reader(from, to, channels);
            // With framesPerRead 4096, a track of 3000 frames plus 10 on each side (3020) is read
            // in one call, so a read ending at from + 3019 marks a whole other track as finished.
            if (!*isTrackZero && to == from + 3000 + 20 - 1) {
                std::lock_guard lock(mutex);
                ++othersDone;
                changed.notify_all();
            }
        };
    };
    ChecksumOptions options;
    options.maximumConcurrentTracks = 3;
    options.framesPerRead = 4096;
    std::vector<int64_t> completed;
    auto checksums = computeChecksums(ranges, 10, factory, [&](int64_t k, int64_t) { completed.push_back(k); }, options);
    // Although track 0 finishes last, the reported counts still rise one by one from 0 to 12.
    EXPECT_EQ(completed, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(checksums.size(), 12u);
    for (size_t t = 0; t < 12; ++t) {
        EXPECT_EQ(checksums[t].trackIndex, int64_t(t));
    }
    // At most three readers at once, and at least two, since track 0 holds its reader open while
    // the others proceed.
    EXPECT_LE(disc.mostOpenReaders, 3);
    EXPECT_GE(disc.mostOpenReaders, 2);
}

TEST(ComputeChecksums, BadLayoutsFailBeforeAnyRead)
{
    struct Row {
        const char* name;
        std::vector<TrackRange> ranges;
    } rows[] = {
        {"empty track", {{0, 99, 100}, {100, 99, 0}}},
        {"negative length", {{0, 99, 100}, {100, 50, -49}}},
        {"length not matching the range", {{0, 99, 100}, {100, 199, 120}}},
        {"end overflows with the radius", {{0, INT64_MAX - 2, INT64_MAX - 1}}},
        {"start underflows with the radius", {{INT64_MIN + 2, INT64_MIN + 9, 8}}},
    };
    for (const auto& row : rows) {
        int opened = 0;
        int reports = 0;
        auto error = checksumErrorOf([&] {
            computeChecksums(
                row.ranges, 5,
                [&]() -> FrameReader {
                    ++opened;
                    return [](int64_t, int64_t, SampleChannels& channels) { channels.clear(); };
                },
                [&](int64_t, int64_t) { ++reports; });
        });
        // Refusal comes before any reader is opened and before the first progress report.
        EXPECT_EQ(error, ChecksumError::invalidAudioDiscTOC()) << row.name;
        EXPECT_EQ(opened, 0) << row.name;
        EXPECT_EQ(reports, 0) << row.name;
    }
    MemoryDisc disc(100, 40);
    // A negative radius is a programming error and throws std::invalid_argument rather than a
    // ChecksumError.
    EXPECT_THROW(computeChecksums({{0, 99, 100}}, -1, disc.factory()), std::invalid_argument);
}

TEST(ComputeChecksums, ReadersThatMisbehaveOrFail)
{
    MemoryDisc disc(6 * 1000, 50);
    std::vector<TrackRange> ranges;
    for (int64_t t = 0; t < 6; ++t) {
        ranges.push_back({t * 1000, t * 1000 + 999, 1000});
    }
    struct Row {
        const char* name;
        std::function<SampleChannels(SampleChannels)> change;
    } rows[] = {
        {"one channel", [](SampleChannels c) { c.pop_back(); return c; }},
        {"no channels", [](SampleChannels) { return SampleChannels(); }},
        {"short left channel", [](SampleChannels c) { c[0].pop_back(); return c; }},
        {"long right channel", [](SampleChannels c) { c[1].push_back(0); return c; }},
    };
    for (const auto& row : rows) {
        auto base = disc.factory();
        FrameReaderFactory factory = [&]() -> FrameReader {
            FrameReader reader = base();
            // Only reads from frame 3000 on are altered, so the first tracks succeed and the
            // failure comes mid-computation.
            return [&, reader](int64_t from, int64_t to, SampleChannels& channels) {
                reader(from, to, channels);
                if (from >= 3000) {
                    channels = row.change(std::move(channels));
                }
            };
        };
        EXPECT_EQ(checksumErrorOf([&] { computeChecksums(ranges, 3, factory); }), ChecksumError::invalidAudioDiscTOC())
            << row.name;
        // Even after a refused read, every reader that was opened has been closed again.
        EXPECT_EQ(disc.openReaders, 0) << row.name;
    }

    // A reader's own error ends the whole computation unchanged, with no result.
    auto base = disc.factory();
    std::vector<int64_t> completed;
    EXPECT_THROW(computeChecksums(
                     ranges, 3,
                     [&]() -> FrameReader {
                         FrameReader reader = base();
                         return [reader](int64_t from, int64_t to, SampleChannels& channels) {
                             if (from >= 4000) {
                                 throw std::runtime_error("disk gone");
                             }
                             reader(from, to, channels);
                         };
                     },
                     [&](int64_t k, int64_t) { completed.push_back(k); }),
                 std::runtime_error);
    // The start report comes before the failure; the runtime_error then cuts the reports short of
    // the full seven.
    EXPECT_EQ(completed.front(), 0);
    EXPECT_LT(completed.size(), 7u);
    EXPECT_EQ(disc.openReaders, 0);
}

TEST(ComputeChecksums, TracksCutIntoPiecesOnManyThreadsGiveTheSameChecksums)
{
    MemoryDisc disc(3 * 7000, 60);
    const std::vector<TrackRange> ranges = {{300, 6999, 6700}, {7000, 13999, 7000}, {14000, 20999, 7000}};
    const int64_t radius = 25;
    ChecksumOptions options;
    options.maximumConcurrentTracks = 5;
    options.smallestPiece = 700; // about ten pieces per track, with cuts inside the windows of the radius
    options.framesPerRead = 300;
    std::vector<int64_t> completed;
    auto checksums = computeChecksums(ranges, radius, disc.factory(), [&](int64_t k, int64_t) { completed.push_back(k); },
                                      options);
    // Progress is still reported per track, not per piece.
    EXPECT_EQ(completed, (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_LE(disc.mostOpenReaders, 5);
    ASSERT_EQ(checksums.size(), 3u);
    for (int64_t t = 0; t < 3; ++t) {
        const auto& range = ranges[size_t(t)];
        const int64_t skipStart = t == 0 ? 2939 : 0;
        const int64_t skipEnd = t == 2 ? 2940 : 0;
        EXPECT_EQ(checksums[size_t(t)].trackIndex, t);
        for (const auto& entry : checksums[size_t(t)].entries) {
            ASSERT_EQ(entry.signature.v1,
                      referenceV1(disc.left, disc.right, range.start, range.length, entry.offset, skipStart, skipEnd))
                << "track " << t << " offset " << entry.offset;
            EXPECT_EQ(entry.signature.v2, entry.offset == 0 ? referenceV2(disc.left, disc.right, range.start,
                                                                          range.length, skipStart, skipEnd)
                                                            : 0u);
        }
    }
    options.maximumConcurrentTracks = 1; // one thread takes whole tracks
    // With one concurrent track and no progress callback the checksums must be identical, so
    // cutting tracks into pieces does not change the result.
    EXPECT_EQ(computeChecksums(ranges, radius, disc.factory(), {}, options), checksums);
}

TEST(ComputeChecksums, AStopEndsTheComputationBetweenReads)
{
    MemoryDisc disc(8 * 5000, 70);
    std::vector<TrackRange> ranges;
    for (int64_t t = 0; t < 8; ++t) {
        ranges.push_back({t * 5000, t * 5000 + 4999, 5000});
    }
    ChecksumOptions options;
    options.maximumConcurrentTracks = 3;
    options.framesPerRead = 100;

    // Asked before the start: no reader opens and no progress is reported.
    {
        std::stop_source source;
        source.request_stop();
        options.stopToken = source.get_token();
        int reports = 0;
        EXPECT_THROW(computeChecksums(ranges, 10, disc.factory(), [&](int64_t, int64_t) { ++reports; }, options),
                     VerificationCancelled);
        EXPECT_EQ(reports, 0);
        // The disc is fresh here, so its highest count of open readers stays zero only if no
        // reader was ever opened.
        EXPECT_EQ(disc.mostOpenReaders, 0);
    }

    // Asked by a reader after its twentieth read: every thread leaves off after the read it is in.
    std::stop_source source;
    options.stopToken = source.get_token();
    std::atomic<int> reads = 0;
    std::atomic<int> readsAfterStop = 0;
    auto base = disc.factory();
    FrameReaderFactory factory = [&]() -> FrameReader {
        FrameReader reader = base();
        return [&, reader](int64_t from, int64_t to, SampleChannels& channels) {
            if (source.stop_requested()) {
                ++readsAfterStop;
            }
            reader(from, to, channels);
            if (++reads == 20) {
                source.request_stop();
            }
        };
    };
    std::vector<int64_t> completed;
    EXPECT_THROW(computeChecksums(ranges, 10, factory, [&](int64_t k, int64_t) { completed.push_back(k); }, options),
                 VerificationCancelled);
    EXPECT_LE(readsAfterStop, 2); // at most the other threads' reads already under way
    // A full run would take 8 * 51 reads: each track is 5000 frames plus 10 on each side, 5020
    // frames in reads of 100, rounded up to 51.
    EXPECT_LT(reads, 8 * 51);
    EXPECT_EQ(completed.front(), 0);
    EXPECT_LT(completed.size(), 9u);
    EXPECT_EQ(disc.openReaders, 0);
}

TEST(ComputeChecksums, WorkersRunNicerThanTheirCaller)
{
    // getpriority can legitimately return -1, so errno is cleared first and checked afterwards to
    // tell an error from a valid value.
    errno = 0;
    const int callerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    // A nice value of 19 is the lowest priority, so no worker could run at a higher nice value
    // than the caller.
    if (callerNice >= 19) {
        GTEST_SKIP() << "the test runs at the lowest priority already";
    }
    MemoryDisc disc(4 * 3000, 80);
    std::vector<TrackRange> ranges;
    for (int64_t t = 0; t < 4; ++t) {
        ranges.push_back({t * 3000, t * 3000 + 2999, 3000});
    }
    std::mutex mutex;
    std::vector<int> workerNice;
    auto base = disc.factory();
    FrameReaderFactory factory = [&]() -> FrameReader {
        // Opened on the worker thread that reads through it.
        std::lock_guard lock(mutex);
        workerNice.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
        return base();
    };
    ChecksumOptions options;
    options.maximumConcurrentTracks = 2;
    computeChecksums(ranges, 5, factory, {}, options);
    ASSERT_FALSE(workerNice.empty());
    for (int nice : workerNice) {
        // A higher nice value means a lower priority than the calling thread.
        EXPECT_GT(nice, callerNice);
    }
    // The caller's own priority is left as it was.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), callerNice);
}

TEST(ComputeChecksums, ThreadsDefaultToTheCores)
{
    EXPECT_GE(availableCores(), 1u);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    // availableCores counts the CPUs in this thread's affinity mask, not every CPU in the machine.
    EXPECT_EQ(availableCores(), size_t(CPU_COUNT(&set)));

    MemoryDisc disc(64 * 1000, 90);
    std::vector<TrackRange> ranges;
    for (int64_t t = 0; t < 64; ++t) {
        ranges.push_back({t * 1000, t * 1000 + 999, 1000});
    }
    computeChecksums(ranges, 3, disc.factory());
    // With the default options and 64 tracks, readers open at the same time never outnumber the
    // available cores.
    EXPECT_LE(size_t(disc.mostOpenReaders.load()), availableCores());
}

TEST(TrackRanges, FromTheDiscsCues)
{
    // Track 2 has a pregap cue at 10000: its range starts at its INDEX 01, and track 1's range takes the pregap.
    auto disc = makeDisc({{30000}, {{0, 0, 1}, {5000, 0, 2}, {10000, 1, 0}, {12000, 1, 1}, {20000, 2, 1}}, 0});
    EXPECT_EQ(trackRanges(disc),
              (std::vector<TrackRange>{{0, 11999, 12000}, {12000, 19999, 8000}, {20000, 29999, 10000}}));

    auto withPregap = makeDisc({{20000}, {{0, 0, 0}, {588, 0, 1}, {10000, 1, 1}}, 0});
    // The first track's INDEX 00 at frame 0 is left out of its range: it runs from its INDEX 01 at
    // 588 to 9999, which is 10000 - 588 = 9412 frames.
    EXPECT_EQ(trackRanges(withPregap), (std::vector<TrackRange>{{588, 9999, 9412}, {10000, 19999, 10000}}));
}

TEST(TrackRanges, ATrackWithoutIndexOneIsRefused)
{
    // Track 2 has only a pregap cue.
    auto noStart = makeDisc({{30000}, {{0, 0, 1}, {10000, 1, 0}}, 0});
    // Without an INDEX 01 a track has no start, so the whole layout is refused as an invalid table
    // of contents.
    EXPECT_EQ(checksumErrorOf([&] { trackRanges(noStart); }), ChecksumError::invalidAudioDiscTOC());
}
