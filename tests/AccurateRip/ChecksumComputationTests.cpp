#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/ChecksumError.h"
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
    const std::vector<TrackRange> ranges = {{300, 6999, 6700}, {7000, 13999, 7000}, {14000, 20999, 7000}};
    const int64_t radius = 25;
    std::vector<std::pair<int64_t, int64_t>> reports;
    const auto caller = std::this_thread::get_id();
    bool everyReportOnCaller = true;
    ChecksumOptions options;
    options.framesPerRead = 1000;
    auto checksums = computeChecksums(ranges, radius, disc.factory(),
                                      [&](int64_t completed, int64_t total) {
                                          everyReportOnCaller &= std::this_thread::get_id() == caller;
                                          reports.emplace_back(completed, total);
                                      },
                                      options);

    EXPECT_EQ(reports, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(everyReportOnCaller);
    EXPECT_LE(disc.largestRead, 1000);
    EXPECT_EQ(disc.openReaders, 0);
    ASSERT_EQ(checksums.size(), 3u);
    for (int64_t t = 0; t < 3; ++t) {
        const auto& checksum = checksums[size_t(t)];
        const auto& range = ranges[size_t(t)];
        EXPECT_EQ(checksum.trackIndex, t);
        ASSERT_EQ(checksum.entries.size(), size_t(2 * radius + 1));
        const int64_t skipStart = t == 0 ? 2939 : 0;
        const int64_t skipEnd = t == 2 ? 2940 : 0;
        for (const auto& entry : checksum.entries) {
            ASSERT_EQ(entry.signature.v1,
                      referenceV1(disc.left, disc.right, range.start, range.length, entry.offset, skipStart, skipEnd))
                << "track " << t << " offset " << entry.offset;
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
        return [&, reader, isTrackZero = std::optional<bool>()](int64_t from, int64_t to) mutable {
            if (!isTrackZero) {
                isTrackZero = from == -10;
            }
            if (*isTrackZero) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return othersDone == 11; });
            }
            auto channels = reader(from, to);
            if (!*isTrackZero && to == from + 3000 + 20 - 1) {
                std::lock_guard lock(mutex);
                ++othersDone;
                changed.notify_all();
            }
            return channels;
        };
    };
    ChecksumOptions options;
    options.maximumConcurrentTracks = 3;
    options.framesPerRead = 4096;
    std::vector<int64_t> completed;
    auto checksums = computeChecksums(ranges, 10, factory, [&](int64_t k, int64_t) { completed.push_back(k); }, options);
    EXPECT_EQ(completed, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(checksums.size(), 12u);
    for (size_t t = 0; t < 12; ++t) {
        EXPECT_EQ(checksums[t].trackIndex, int64_t(t));
    }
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
                    return [](int64_t, int64_t) { return SampleChannels(); };
                },
                [&](int64_t, int64_t) { ++reports; });
        });
        EXPECT_EQ(error, ChecksumError::invalidAudioDiscTOC()) << row.name;
        EXPECT_EQ(opened, 0) << row.name;
        EXPECT_EQ(reports, 0) << row.name;
    }
    MemoryDisc disc(100, 40);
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
            return [&, reader](int64_t from, int64_t to) {
                auto channels = reader(from, to);
                return from >= 3000 ? row.change(std::move(channels)) : channels;
            };
        };
        EXPECT_EQ(checksumErrorOf([&] { computeChecksums(ranges, 3, factory); }), ChecksumError::invalidAudioDiscTOC())
            << row.name;
        EXPECT_EQ(disc.openReaders, 0) << row.name;
    }

    // A reader's own error ends the whole computation unchanged, with no result.
    auto base = disc.factory();
    std::vector<int64_t> completed;
    EXPECT_THROW(computeChecksums(
                     ranges, 3,
                     [&]() -> FrameReader {
                         FrameReader reader = base();
                         return [reader](int64_t from, int64_t to) {
                             if (from >= 4000) {
                                 throw std::runtime_error("disk gone");
                             }
                             return reader(from, to);
                         };
                     },
                     [&](int64_t k, int64_t) { completed.push_back(k); }),
                 std::runtime_error);
    EXPECT_EQ(completed.front(), 0);
    EXPECT_LT(completed.size(), 7u);
    EXPECT_EQ(disc.openReaders, 0);
}

TEST(TrackRanges, FromTheDiscsCues)
{
    // Track 2 has a pregap cue at 10000: its range starts at its INDEX 01, and track 1's range takes the pregap.
    auto disc = makeDisc({{30000}, {{0, 0, 1}, {5000, 0, 2}, {10000, 1, 0}, {12000, 1, 1}, {20000, 2, 1}}, 0});
    EXPECT_EQ(trackRanges(disc),
              (std::vector<TrackRange>{{0, 11999, 12000}, {12000, 19999, 8000}, {20000, 29999, 10000}}));

    auto withPregap = makeDisc({{20000}, {{0, 0, 0}, {588, 0, 1}, {10000, 1, 1}}, 0});
    EXPECT_EQ(trackRanges(withPregap), (std::vector<TrackRange>{{588, 9999, 9412}, {10000, 19999, 10000}}));
}

TEST(TrackRanges, ATrackWithoutIndexOneIsRefused)
{
    // Track 2 has only a pregap cue.
    auto noStart = makeDisc({{30000}, {{0, 0, 1}, {10000, 1, 0}}, 0});
    EXPECT_EQ(checksumErrorOf([&] { trackRanges(noStart); }), ChecksumError::invalidAudioDiscTOC());
}
