/*
 * Checks the text an AudioDisc renders for its table of contents and its one-line summary against
 * golden lines. One fixture disc, built from two files and six cues, is printed in block and frame
 * styles, each with and without separator rows between tracks. Further discs cover a non-CD sample
 * rate, times past 99 minutes, a track with no cues, and the singular and plural summary.
 */
#include <gtest/gtest.h>

#include "tests/support/DiscFixtures.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

// Track 1: pregap at 0, index 1 at 2 s. Track 2: index 1 at 6 s, index 2 at 8 s. Track 3 (the bonus section):
// pregap at 10 s, index 1 at 11 s. 14 s in all, 1050 blocks.
AudioDisc tocDisc(AudioFileDescription description = cddaDescription())
{
    // Each cue reads as {frame, track index, index number}: the tables print index 0 as pregap,
    // index n as chapter n, and track indexes 0 to 2 as tracks 1 to 3. At 588 frames per block,
    // cue 264600 lands on block 450, which is 6 s at 75 blocks a second.
    return makeDisc({.fileLengths = {441000, 176400},
                     .cues = {{0, 0, 0}, {88200, 0, 1}, {264600, 1, 1}, {352800, 1, 2}, {441000, 2, 0}, {485100, 2, 1}},
                     .description = description,
                     .firstBonusTrackIndex = 2});
}

// Block ends are inclusive, so 150 + 300 - 1 = 449. Timecodes are minutes, seconds and blocks, 75
// blocks to the second, so block 149 ends at 00:01:74.
const std::vector<std::string> blockTable = {
    "                       --------- Block --------   --------- Timecode ----------- ",
    " Track | Subdivision |  Start      End   Length |   Time       End      Duration ",
    "=================================================================================",
    "    1  | pregap      |      0 |    149 |    150 | 00:00:00 | 00:01:74 | 00:02:00 ",
    "       | chapter  1  |    150 |    449 |    300 | 00:02:00 | 00:05:74 | 00:04:00 ",
    "    2  | chapter  1  |    450 |    599 |    150 | 00:06:00 | 00:07:74 | 00:02:00 ",
    "       | chapter  2  |    600 |    749 |    150 | 00:08:00 | 00:09:74 | 00:02:00 ",
    "    3  | pregap      |    750 |    824 |     75 | 00:10:00 | 00:10:74 | 00:01:00 ",
    "       | chapter  1  |    825 |   1049 |    225 | 00:11:00 | 00:13:74 | 00:03:00 ",
};

// Same rows as blockTable, with a dashed row between tracks and none after the last one.
const std::vector<std::string> blockTableSeparated = {
    "                       --------- Block --------   --------- Timecode ----------- ",
    " Track | Subdivision |  Start      End   Length |   Time       End      Duration ",
    "=================================================================================",
    "    1  | pregap      |      0 |    149 |    150 | 00:00:00 | 00:01:74 | 00:02:00 ",
    "       | chapter  1  |    150 |    449 |    300 | 00:02:00 | 00:05:74 | 00:04:00 ",
    "-------+-------------+--------+--------+--------+----------+----------+----------",
    "    2  | chapter  1  |    450 |    599 |    150 | 00:06:00 | 00:07:74 | 00:02:00 ",
    "       | chapter  2  |    600 |    749 |    150 | 00:08:00 | 00:09:74 | 00:02:00 ",
    "-------+-------------+--------+--------+--------+----------+----------+----------",
    "    3  | pregap      |    750 |    824 |     75 | 00:10:00 | 00:10:74 | 00:01:00 ",
    "       | chapter  1  |    825 |   1049 |    225 | 00:11:00 | 00:13:74 | 00:03:00 ",
};

// Times here are in hundredths of a second, cut and not rounded: frame 88199 is 1.99997 s and
// shows as 00:01.99.
const std::vector<std::string> frameTable = {
    "                       ------------- Frame ----------------   ----------- Timecode --------- ",
    " Track | Subdivision |      Start          End       Length |   Time       End      Duration ",
    "=============================================================================================",
    "    1  | pregap      |          0 |      88199 |      88200 | 00:00.00 | 00:01.99 | 00:02.00 ",
    "       | chapter  1  |      88200 |     264599 |     176400 | 00:02.00 | 00:05.99 | 00:04.00 ",
    "    2  | chapter  1  |     264600 |     352799 |      88200 | 00:06.00 | 00:07.99 | 00:02.00 ",
    "       | chapter  2  |     352800 |     440999 |      88200 | 00:08.00 | 00:09.99 | 00:02.00 ",
    "    3  | pregap      |     441000 |     485099 |      44100 | 00:10.00 | 00:10.99 | 00:01.00 ",
    "       | chapter  1  |     485100 |     617399 |     132300 | 00:11.00 | 00:13.99 | 00:03.00 ",
};

const std::vector<std::string> frameTableSeparated = {
    "                       ------------- Frame ----------------   ----------- Timecode --------- ",
    " Track | Subdivision |      Start          End       Length |   Time       End      Duration ",
    "=============================================================================================",
    "    1  | pregap      |          0 |      88199 |      88200 | 00:00.00 | 00:01.99 | 00:02.00 ",
    "       | chapter  1  |      88200 |     264599 |     176400 | 00:02.00 | 00:05.99 | 00:04.00 ",
    "-------+-------------+------------+------------+------------+----------+----------+----------",
    "    2  | chapter  1  |     264600 |     352799 |      88200 | 00:06.00 | 00:07.99 | 00:02.00 ",
    "       | chapter  2  |     352800 |     440999 |      88200 | 00:08.00 | 00:09.99 | 00:02.00 ",
    "-------+-------------+------------+------------+------------+----------+----------+----------",
    "    3  | pregap      |     441000 |     485099 |      44100 | 00:10.00 | 00:10.99 | 00:01.00 ",
    "       | chapter  1  |     485100 |     617399 |     132300 | 00:11.00 | 00:13.99 | 00:03.00 ",
};

} // namespace

TEST(AudioDiscTableOfContents, GoldenTextsInBothStyles)
{
    AudioDisc disc = tocDisc();
    EXPECT_EQ(disc.tableOfContentsText(AudioDisc::PositionStyle::block, false), blockTable);
    EXPECT_EQ(disc.tableOfContentsText(AudioDisc::PositionStyle::block, true), blockTableSeparated);
    EXPECT_EQ(disc.tableOfContentsText(AudioDisc::PositionStyle::frame, false), frameTable);
    EXPECT_EQ(disc.tableOfContentsText(AudioDisc::PositionStyle::frame, true), frameTableSeparated);
    // Every golden row, separators included, has one width: 81 characters in block style and 93 in
    // frame style.
    for (const auto& line : blockTableSeparated) {
        EXPECT_EQ(line.size(), 81u) << line;
    }
    for (const auto& line : frameTableSeparated) {
        EXPECT_EQ(line.size(), 93u) << line;
    }
}

TEST(AudioDiscTableOfContents, FramesWhenTheDiscIsNotCDDA)
{
    // A 48000 Hz disc asked for blocks gets the frame layout.
    AudioDisc disc = tocDisc({AudioFileType::wave, 16, 2, 48000.0});
    auto lines = disc.tableOfContentsText(AudioDisc::PositionStyle::block, false);
    ASSERT_EQ(lines.size(), frameTable.size());
    EXPECT_EQ(lines[0], frameTable[0]);
    // At 48000 Hz the same frames give other times, cut to hundredths: 88200 / 48000 = 1.8375 s
    // prints 00:01.83, and the 176400-frame length, 3.675 s, prints 00:03.67.
    EXPECT_EQ(lines[4], "       | chapter  1  |      88200 |     264599 |     176400 | 00:01.83 | 00:05.51 | 00:03.67 ");
}

TEST(AudioDiscTableOfContents, TimesOfAHundredMinutesAreCut)
{
    // 100 minutes print as 100:00.00 and are cut to eight characters.
    AudioDisc disc = makeDisc({.fileLengths = {int64_t{44100} * 6000 + 44100}, .cues = {{0, 0, 1}, {264600000, 1, 1}},
                               .description = {AudioFileType::wave, 24, 2, 44100.0}});
    auto lines = disc.tableOfContentsText(AudioDisc::PositionStyle::frame, false);
    ASSERT_EQ(lines.size(), 5u);
    // The nine-character 100:00.00 loses its last digit. Track 2 ends at frame 264644099, which is
    // 6000.99997 s, so 100:00.99 becomes 100:00.9.
    EXPECT_EQ(lines[3], "    1  | chapter  1  |          0 |  264599999 |  264600000 | 00:00.00 | 99:59.99 | 100:00.0 ");
    EXPECT_EQ(lines[4], "    2  | chapter  1  |  264600000 |  264644099 |      44100 | 100:00.0 | 100:00.9 | 00:01.00 ");
}

TEST(AudioDiscTableOfContents, TrackWithoutCuesAddsNoRows)
{
    // Cues that begin with track index 1 leave an empty track 0: it adds no row, but a separator still follows it.
    AudioDisc disc = makeDisc({.fileLengths = {441000}, .cues = {{0, 1, 1}}});
    auto lines = disc.tableOfContentsText(AudioDisc::PositionStyle::block, true);
    // Three header lines, the separator after empty track 0 and one row for track index 1 make
    // five lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], blockTableSeparated[5]);
    // Track index 1 prints as track 2. Its 441000 frames are 750 blocks, 0 to 749, or 10 s.
    EXPECT_EQ(lines[4], "    2  | chapter  1  |      0 |    749 |    750 | 00:00:00 | 00:09:74 | 00:10:00 ");
}

TEST(AudioDiscSummary, TracksAndTimeFromTheFirstTrack)
{
    // 12 tracks, the first starting at 2 s, 45 min 30.5 s in all.
    std::vector<CueSpec> cues = {{0, 0, 0}};
    // Track k starts at 2 s plus k minutes, and the file ends at 2730.5 s. The total counts from
    // the first track, 2730.5 - 2 = 2728.5 s, and so prints as 45:28.50.
    for (int64_t track = 0; track < 12; ++track) {
        cues.push_back({88200 + track * 44100 * 60, track, 1});
    }
    AudioDisc twelve = makeDisc({.fileLengths = {int64_t{44100} * 2730 + 22050}, .cues = cues});
    EXPECT_EQ(twelve.summaryText(), "12 Tracks \u2022 45:28.50 Total Time");

    // A single track takes the singular word, and a time under a minute prints no minutes field:
    // 30 s shows as 30.00.
    AudioDisc one = makeDisc({.fileLengths = {44100 * 30}, .cues = {{0, 0, 1}}});
    EXPECT_EQ(one.summaryText(), "1 Track \u2022 30.00 Total Time");
}
