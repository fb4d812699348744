/*
 * Checks the two buffering settings as value types. AudioBlock maps its four raw rates to cases,
 * describes itself as a reciprocal second, and works out how many frames one buffer holds at a
 * sample rate. BufferReserve maps its five m:ss texts to cases, seconds and a timecode. Each test
 * walks a table of rows to check the round trip from raw value to case and back, then checks the
 * ordered case lists and their use as hash keys.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "PlivonKit/Playback/AudioBlock.h"
#include "PlivonKit/Playback/BufferReserve.h"

using namespace PlivonKit;

TEST(AudioBlock, RawValuesFramesAndDescription)
{
    struct Row {
        int raw;
        std::optional<AudioBlock::Value> block;
    };
    // Rows without a block are raw values that must be rejected, among them zero, a negative and a
    // multiple of a valid one (750 is ten times 75).
    for (auto row : {Row{5, AudioBlock::fivePerSecond}, Row{25, AudioBlock::twentyFivePerSecond},
                     Row{50, AudioBlock::fiftyPerSecond}, Row{75, AudioBlock::seventyFivePerSecond},
                     Row{30, std::nullopt}, Row{0, std::nullopt}, Row{-75, std::nullopt}, Row{750, std::nullopt}}) {
        auto block = AudioBlock::fromRawValue(row.raw);
        ASSERT_EQ(block.has_value(), row.block.has_value()) << row.raw;
        if (block) {
            EXPECT_EQ(*block, *row.block);
            EXPECT_EQ(block->rawValue(), row.raw);
        }
    }
    EXPECT_EQ(AudioBlock::allCases.size(), 4u);
    EXPECT_EQ(AudioBlock::allCases.front(), AudioBlock::fivePerSecond);
    EXPECT_EQ(AudioBlock::allCases.back(), AudioBlock::seventyFivePerSecond);

    // Both lines expect a superscript minus one, written once with escapes and once literally, so
    // either spelling of the source text is covered.
    EXPECT_EQ(AudioBlock(AudioBlock::seventyFivePerSecond).description(), "75\u207B\u00B9 s");
    EXPECT_EQ(AudioBlock(AudioBlock::fiftyPerSecond).description(), "50⁻¹ s");

    struct Frames {
        AudioBlock block;
        int rate;
        std::optional<int> frames;
    };
    // Frames are the rate divided by blocks per second, only when the division is exact: 44100 /
    // 75 = 588, but 32000 / 75 = 426.67 and 11025 / 50 = 220.5 give no value.
    for (auto row : {Frames{AudioBlock::fivePerSecond, 44100, 8820}, Frames{AudioBlock::twentyFivePerSecond, 44100, 1764},
                     Frames{AudioBlock::fiftyPerSecond, 44100, 882}, Frames{AudioBlock::seventyFivePerSecond, 44100, 588},
                     Frames{AudioBlock::twentyFivePerSecond, 48000, 1920},
                     Frames{AudioBlock::seventyFivePerSecond, 32000, std::nullopt},
                     Frames{AudioBlock::fiftyPerSecond, 11025, std::nullopt}}) {
        EXPECT_EQ(row.block.exactFramesPerBuffer(row.rate), row.frames) << row.block.rawValue() << " at " << row.rate;
    }

    // Four distinct entries show that hashing and equality keep every case apart.
    std::unordered_set<AudioBlock> set(AudioBlock::allCases.begin(), AudioBlock::allCases.end());
    EXPECT_EQ(set.size(), 4u);
}

TEST(BufferReserve, RawTextsAndSeconds)
{
    struct Row {
        const char* raw;
        BufferReserve::Value reserve;
        int seconds;
    };
    for (auto row : {Row{"0:15", BufferReserve::fifteenSeconds, 15}, Row{"0:30", BufferReserve::thirtySeconds, 30},
                     Row{"1:00", BufferReserve::oneMinute, 60}, Row{"2:00", BufferReserve::twoMinutes, 120},
                     Row{"5:00", BufferReserve::fiveMinutes, 300}}) {
        auto reserve = BufferReserve::fromRawValue(row.raw);
        ASSERT_TRUE(reserve) << row.raw;
        EXPECT_EQ(*reserve, row.reserve);
        EXPECT_EQ(reserve->rawValue(), row.raw);
        EXPECT_EQ(reserve->id(), row.raw);
        EXPECT_EQ(reserve->wholeSeconds(), row.seconds);
        EXPECT_EQ(reserve->seconds(), static_cast<double>(row.seconds));
    }
    // Five minutes at 44100 Hz is 300 × 44100 = 13,230,000 frames.
    EXPECT_EQ(BufferReserve(BufferReserve::fiveMinutes).timecode(44100), Timecode(13230000, 44100));
    EXPECT_EQ(BufferReserve(BufferReserve::fifteenSeconds).timecode(48000).secondField(), 15);
    // Matching is by exact text: a valid-looking duration that is not a case, zero-padded minutes,
    // a trailing space, a missing colon and single-digit seconds are all refused.
    for (const char* bad : {"0:45", "00:15", "", "0:15 ", "15", "5:0"}) {
        EXPECT_FALSE(BufferReserve::fromRawValue(bad)) << bad;
    }
    EXPECT_EQ(BufferReserve::allCases.size(), 5u);
    EXPECT_EQ(BufferReserve::allCases.front(), BufferReserve::fifteenSeconds);
    EXPECT_EQ(BufferReserve::allCases.back(), BufferReserve::fiveMinutes);
    // Only one pair is compared, so this shows that neighbouring cases hash apart, not that all
    // hashes are distinct.
    EXPECT_NE(std::hash<BufferReserve>()(BufferReserve::oneMinute), std::hash<BufferReserve>()(BufferReserve::twoMinutes));
}
