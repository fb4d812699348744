/*
 * Table-driven tests pin down the playback rules: which sequence position comes after or before
 * another, what plays when a track ends or a cue is reached, how a shuffle orders tracks, how a
 * requested frame is sanitized, and how rate and volume requests become a value plus the lines
 * reported to the user. Each test builds rows of inputs and expected outputs and feeds them
 * through one PlaybackRules function in a loop. SCOPED_TRACE makes a failing row name its own
 * inputs. The sequence tests share a small helper that fills a SequenceContext from length, repeat
 * mode, shuffle, the bonus-disabled flag and an optional first bonus track.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>

#include "PlivonKit/Playback/PlaybackRules.h"

using namespace PlivonKit;

namespace {

using Mode = AudioDiscPlayer::RepeatMode;
using Reason = AudioDiscPlayer::SanitizationReason;
using Context = PlaybackRules::SequenceContext;
using Change = PlaybackRules::TrackChange;
// Lets rows write an absent optional as none; Mode::none is a different name, the repeat mode.
constexpr auto none = std::nullopt;

// The defaults describe a plain disc: no shuffle, bonus section enabled and no first bonus track.
// The argument order must match the field order of SequenceContext, because the return builds it
// by aggregate initialisation in that order.
Context context(int length, Mode mode, bool shuffle = false, bool bonusDisabled = false,
                std::optional<int> firstBonus = std::nullopt)
{
    return Context{length, mode, shuffle, bonusDisabled, firstBonus};
}

} // namespace

TEST(PlaybackRules, SequenceIndexAfterAndBefore)
{
    struct Row {
        Context context;
        // p is the current position; after and before are what the two functions should return,
        // with none meaning there is no move.
        int p;
        std::optional<int> after;
        std::optional<int> before;
    };
    // Outside 0..length-1, or on an empty sequence, both directions give none. Repeat disc wraps
    // at either end. With the bonus section disabled, moving forward from the last original track
    // (9 when the first bonus is 10) ends or wraps, while a position already inside the bonus part
    // still moves on to its neighbour.
    const Row rows[] = {
        // Five tracks, no bonus section.
        {context(5, Mode::none), 0, 1, 0},
        {context(5, Mode::none), 2, 3, 1},
        {context(5, Mode::none), 4, none, 3},
        {context(5, Mode::disc), 4, 0, 3},
        {context(5, Mode::disc), 0, 1, 4},
        {context(5, Mode::none), 5, none, none},
        {context(5, Mode::none), -1, none, none},
        {context(0, Mode::disc), 0, none, none},
        // Twelve tracks, bonus section from track index 10, disabled: the original part ends at position 9.
        {context(12, Mode::none, false, true, 10), 9, none, 8},
        {context(12, Mode::disc, false, true, 10), 9, 0, 8},
        {context(12, Mode::none, false, true, 10), 10, 11, 9},
        {context(12, Mode::none, false, true, 10), 11, none, 10},
        {context(12, Mode::disc, false, true, 10), 0, 1, 11}, // going back ignores the disabled section
        // The same section enabled plays on into it.
        {context(12, Mode::none, false, false, 10), 9, 10, 8},
        // Disabled without a named first bonus track: the sequence end is the only end.
        {context(12, Mode::none, false, true, none), 10, 11, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "length " << row.context.length << " repeat "
                                        << row.context.repeatMode.rawValue() << " p " << row.p);
        EXPECT_EQ(PlaybackRules::sequenceIndexAfter(row.context, row.p), row.after);
        EXPECT_EQ(PlaybackRules::sequenceIndexBefore(row.context, row.p), row.before);
    }
    // Repeat track: both directions stay on p for every valid position, whatever else holds.
    for (bool bonusDisabled : {false, true}) {
        auto repeatTrack = context(12, Mode::track, false, bonusDisabled, 10);
        for (int p = 0; p < 12; ++p) {
            EXPECT_EQ(PlaybackRules::sequenceIndexAfter(repeatTrack, p), p);
            EXPECT_EQ(PlaybackRules::sequenceIndexBefore(repeatTrack, p), p);
        }
    }
}

TEST(PlaybackRules, EndOfDiscOrOriginalSection)
{
    // positionAfterEnd: the position played next, absent to stop.
    struct Row {
        Context context;
        int p;
        // Tells whether the playing track belongs to the bonus section, independent of p.
        bool inBonusTrack;
        std::optional<int> next;
    };
    // Shuffle rows treat p as a place in the shuffled order, so the next entry is p + 1. The last
    // place (4 of 5, or 9 before a disabled bonus part starting at 10) stops under repeat none and
    // returns to 0 under repeat disc. It is inBonusTrack, not p, that selects the disabled-bonus
    // case: p 10 with the flag set stops even under repeat track.
    const Row rows[] = {
        // Repeat none.
        {context(5, Mode::none), 4, false, none},
        {context(5, Mode::none, true), 2, false, 3}, // shuffle: the next entry
        {context(5, Mode::none, true), 4, false, none},
        {context(12, Mode::none, true, true, 10), 9, false, none}, // shuffle, end of the original part
        {context(12, Mode::none, true, true, 10), 4, false, 5},    // shuffled original track ended the section
        // Repeat track: the same entry again.
        {context(5, Mode::track), 4, false, 4},
        {context(5, Mode::track, true), 2, false, 2},
        // Repeat disc.
        {context(5, Mode::disc), 4, false, 0},
        {context(5, Mode::disc, true), 2, false, 3},
        {context(5, Mode::disc, true), 4, false, 0},
        {context(12, Mode::disc, false, true, 10), 9, false, 0},
        {context(12, Mode::disc, true, true, 10), 9, false, 0},
        {context(12, Mode::disc, true, true, 10), 3, false, 4},
        // A bonus track that plays while the section is disabled ends as the disc ends, whatever the mode.
        {context(12, Mode::none, true, true, 10), 10, true, none},
        {context(12, Mode::none, false, true, 10), 10, true, none},
        {context(12, Mode::track, false, true, 10), 11, true, none},
        {context(12, Mode::track, true, true, 10), 10, true, none},
        {context(12, Mode::disc, true, true, 10), 10, true, 0},
        {context(12, Mode::disc, false, true, 10), 11, true, 0},
        // Enabled bonus tracks play on as any other.
        {context(12, Mode::none, true, false, 10), 10, true, 11},
        // A position outside the sequence stops.
        {context(5, Mode::disc), 7, false, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "repeat " << row.context.repeatMode.rawValue() << " shuffle "
                                        << row.context.shuffle << " bonus disabled " << row.context.bonusTracksDisabled
                                        << " p " << row.p);
        EXPECT_EQ(PlaybackRules::positionAfterEnd(row.context, row.p, row.inBonusTrack), row.next);
    }
}

TEST(PlaybackRules, TrackChangeAtACue)
{
    struct Row {
        Context context;
        int p;
        bool inBonusTrack;
        Change change;
    };
    // Without shuffle and outside a disabled bonus track, repeat none and repeat disc both give
    // advance with 0, even at the last track. Repeat track replays p, with or without shuffle.
    // With shuffle, the change names the next shuffled place or stops, mirroring positionAfterEnd:
    // p 4 of 5 stops under none and plays 0 under disc.
    const Row rows[] = {
        {context(5, Mode::none), 1, false, {Change::advance, 0}},
        {context(5, Mode::disc), 4, false, {Change::advance, 0}},
        {context(5, Mode::track), 1, false, {Change::play, 1}},
        {context(5, Mode::track, true), 3, false, {Change::play, 3}},
        {context(5, Mode::none, true), 1, false, {Change::play, 2}},
        {context(5, Mode::none, true), 4, false, {Change::stop, 0}},
        {context(5, Mode::disc, true), 4, false, {Change::play, 0}},
        {context(12, Mode::none, true, true, 10), 9, false, {Change::stop, 0}},
        {context(12, Mode::disc, true, true, 10), 9, false, {Change::play, 0}},
        {context(12, Mode::none, true, false, 10), 9, false, {Change::play, 10}},
        {context(12, Mode::none, true, true, 10), 10, true, {Change::stop, 0}},
        {context(12, Mode::track, false, true, 10), 10, true, {Change::stop, 0}},
        {context(12, Mode::disc, false, true, 10), 10, true, {Change::play, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "repeat " << row.context.repeatMode.rawValue() << " shuffle "
                                        << row.context.shuffle << " p " << row.p);
        // TrackChange is compared whole, so its second field must match too, including the 0
        // carried by advance and stop.
        EXPECT_EQ(PlaybackRules::trackChange(row.context, row.p, row.inBonusTrack), row.change);
    }
}

TEST(PlaybackRules, ShuffleIsAPermutationKeepingTheBonusPartAtTheEnd)
{
    struct Row {
        int length;
        std::optional<int> firstBonus;
    };
    // The rows cover a bonus part of two tracks and of one, no bonus part, a first bonus index
    // equal to or past the length, a single track and an empty list.
    for (auto row : {Row{12, 10}, Row{12, 11}, Row{5, none}, Row{5, 5}, Row{5, 9}, Row{1, none}, Row{0, none}}) {
        std::vector<int> sorted(static_cast<size_t>(row.length));
        std::iota(sorted.begin(), sorted.end(), 0);
        // split is the first bonus place, or the length when no bonus index lies inside the list.
        // Row{5, 9} therefore gives split 5, so all five tracks shuffle together.
        int split = row.firstBonus && *row.firstBonus < row.length ? *row.firstBonus : row.length;
        // How often each track lands on each position, to see that every order is reachable.
        std::map<std::pair<int, int>, int> seen;
        // Fixed seeds 0..1999 make each run repeat exactly, so the tolerance checked below holds
        // or fails the same way every time.
        for (uint64_t seed = 0; seed < 2000; ++seed) {
            std::mt19937_64 random(seed);
            auto order = PlaybackRules::shuffled(sorted, row.firstBonus, random);
            auto check = order;
            std::sort(check.begin(), check.end());
            // Sorting the output and comparing it with 0..length-1 shows that no track is lost or
            // repeated.
            ASSERT_EQ(check, sorted);
            for (int position = 0; position < row.length; ++position) {
                int track = order[static_cast<size_t>(position)];
                // A track lies below split exactly when its place does, so bonus tracks never mix
                // into the original part.
                ASSERT_EQ(track < split, position < split) << "seed " << seed;
                ++seen[{track, position}];
            }
        }
        for (int track = 0; track < row.length; ++track) {
            int begin = track < split ? 0 : split;
            int end = track < split ? split : row.length;
            // For Row{12, 10}, an original track has 10 possible places, so each place is expected
            // about 200 times and 150 to 250 passes. A bonus track has 2 places, about 1000 each.
            // A part with a single track expects 2000, which it always gets.
            double expected = 2000.0 / (end - begin);
            for (int position = begin; position < end; ++position) {
                // Uniform: each place within its part about equally often (a loose bound, never flaky for fixed seeds).
                int count = seen[std::make_pair(track, position)];
                EXPECT_NEAR(count, expected, expected * 0.25) << track << " at " << position;
            }
        }
    }
}

TEST(PlaybackRules, SanitizeFrame)
{
    struct Row {
        int64_t frame;
        bool snap;
        std::optional<int64_t> disabledBonusStart;
        std::optional<int64_t> sampleRate;
        AudioBlock block;
        int64_t expected;
        Reason::Value reason;
    };
    // Valid frames run from 0 to total - 1; total itself is out of range.
    constexpr int64_t total = 441000;
    constexpr int64_t start = 88200; // the first sequence entry's index 01
    // Out-of-range frames go to start, even when snapping was asked for. A frame at or past
    // disabledBonusStart also goes to start, while the frame just before it is kept. Snapping
    // rounds down to a block: 44100 / 75 is 588 frames, so 1000 gives 588 and 264599 gives 449 ×
    // 588 = 264012. Fifty, five and twenty-five blocks per second give 882, 8820 and 1764 frames.
    // An exact boundary such as 588 still reports snappedToBlock.
    const Row rows[] = {
        {-1, false, none, 44100, AudioBlock::fiftyPerSecond, start, Reason::outOfDiscRange},
        {total, false, none, 44100, AudioBlock::fiftyPerSecond, start, Reason::outOfDiscRange},
        {total, true, none, 44100, AudioBlock::fiftyPerSecond, start, Reason::outOfDiscRange},
        {total - 1, false, none, 44100, AudioBlock::fiftyPerSecond, total - 1, Reason::notNeeded},
        {0, false, none, 44100, AudioBlock::fiftyPerSecond, 0, Reason::notNeeded},
        {264600, false, 264600, 44100, AudioBlock::fiftyPerSecond, start, Reason::inDisabledBonusSection},
        {264599, false, 264600, 44100, AudioBlock::fiftyPerSecond, 264599, Reason::notNeeded},
        {264599, true, 264600, 44100, AudioBlock::seventyFivePerSecond, 264012, Reason::snappedToBlock},
        {1000, true, none, 44100, AudioBlock::seventyFivePerSecond, 588, Reason::snappedToBlock},
        {588, true, none, 44100, AudioBlock::seventyFivePerSecond, 588, Reason::snappedToBlock},
        {1000, true, none, 44100, AudioBlock::fiftyPerSecond, 882, Reason::snappedToBlock},
        {10000, true, none, 44100, AudioBlock::fivePerSecond, 8820, Reason::snappedToBlock},
        {2000, true, none, 44100, AudioBlock::twentyFivePerSecond, 1764, Reason::snappedToBlock},
        {1000, true, none, 11025, AudioBlock::fiftyPerSecond, 1000, Reason::notNeeded},
        {1000, true, none, none, AudioBlock::fiftyPerSecond, 1000, Reason::notNeeded},
        {1000, false, none, 44100, AudioBlock::seventyFivePerSecond, 1000, Reason::notNeeded},
    };
    // At 11025 frames per second a fiftieth is 220.5 frames, and that row expects no snap, just as
    // the row with no sample rate does.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "frame " << row.frame << " snap " << row.snap);
        // The result carries the requested frame, the frame to use and the reason, and the
        // comparison checks all three.
        auto result = PlaybackRules::sanitize(row.frame, row.snap, total, row.disabledBonusStart, start, row.sampleRate,
                                              row.block);
        EXPECT_EQ(result, (AudioDiscPlayer::SanitizedFrame{row.frame, row.expected, row.reason}));
    }
    // Without a sequence start, out-of-range frames go to 0.
    EXPECT_EQ(PlaybackRules::sanitize(-5, false, total, none, none, 44100, AudioBlock::fiftyPerSecond).frame, 0);
}

TEST(PlaybackRules, SubdivisionNavigation)
{
    struct Row {
        std::vector<int> subdivisions;
        int current;
        int previous;
        std::optional<int> next;
    };
    // previousSubdivision never goes below the first index point in the list, and an empty list
    // yields -1.
    const Row rows[] = {
        {{0, 1, 2}, 2, 1, 3},    // index 02 goes back to 01; 3 names no cue, so playTrack does nothing
        {{0, 1, 2}, 1, 0, 2},    // index 01 with a pregap plays the pregap
        {{0, 1, 2}, 0, 0, 1},    // the pregap restarts itself
        {{1, 2}, 1, 1, 2},       // index 01 without a pregap restarts
        {{1, 2}, 2, 1, none},    // the last index point has no next
        {{1}, 1, 1, none},
        {{}, 0, -1, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "current " << row.current << " of " << row.subdivisions.size() << " cues");
        EXPECT_EQ(PlaybackRules::previousSubdivision(row.subdivisions, row.current), row.previous);
        EXPECT_EQ(PlaybackRules::nextSubdivision(row.subdivisions, row.current), row.next);
    }
}

TEST(PlaybackRules, IntegerSampleRate)
{
    // Fractions are cut off, not rounded: 44100.9 gives 44100.
    EXPECT_EQ(PlaybackRules::integerSampleRate(44100.0), 44100);
    EXPECT_EQ(PlaybackRules::integerSampleRate(44100.9), 44100);
    EXPECT_EQ(PlaybackRules::integerSampleRate(1.0), 1);
    // The rejected values are: below 1 (0.5 would truncate to 0), negatives, NaN, infinity, 1e19
    // (beyond the int64_t range) and 4294967296, which is 2^32.
    for (double bad : {0.0, 0.5, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e19, 4294967296.0}) {
        EXPECT_FALSE(PlaybackRules::integerSampleRate(bad)) << bad;
    }
}

TEST(PlaybackRules, RateRequests)
{
    struct Row {
        float current;
        float requested;
        std::optional<float> value;
        std::vector<std::string> lines;
    };
    // Requests outside 0.25..3.0 are clamped and reported with a warning line before the new
    // value. NaN counts as too low and gives 0.25; infinity counts as too high and gives 3.0. The
    // new value is printed with two decimals and the request in its shortest form. Only an
    // in-range request equal to the current rate gives no change; 0.0 at a current 0.25 still
    // reports.
    const Row rows[] = {
        {1.0f, 0.1f, 0.25f,
         {"0.1 is a value too low for playback rate. It must be between 0.25 and 3.0.", "New playback rate: 0.25"}},
        {3.0f, 5.0f, 3.0f,
         {"5.0 is a value too high for playback rate. It must between 0.25 and 3.0.", "New playback rate: 3.00"}},
        {0.25f, 0.0f, 0.25f,
         {"0.0 is a value too low for playback rate. It must be between 0.25 and 3.0.", "New playback rate: 0.25"}},
        {1.0f, std::nanf(""), 0.25f,
         {"nan is a value too low for playback rate. It must be between 0.25 and 3.0.", "New playback rate: 0.25"}},
        {1.0f, std::numeric_limits<float>::infinity(), 3.0f,
         {"inf is a value too high for playback rate. It must between 0.25 and 3.0.", "New playback rate: 3.00"}},
        {1.0f, 1.35f, 1.35f, {"New playback rate: 1.35"}},
        {1.35f, 1.0f, 1.0f, {"New playback rate: 1.00"}},
        {1.0f, 1.0f, none, {}},
        {3.0f, 3.0f, none, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.current << " -> " << row.requested);
        auto change = PlaybackRules::rateChange(row.current, row.requested);
        // Checking presence first keeps the dereference below from reading an empty optional.
        ASSERT_EQ(change.has_value(), row.value.has_value());
        if (change) {
            EXPECT_EQ(change->value, *row.value);
            EXPECT_EQ(change->lines, row.lines);
        }
    }

    struct Step {
        float current;
        int hundredths;
        bool up;
        float expected;
    };
    // A step of 500 hundredths from 1.0 lands on 2.0, as a step of one whole would. A step of -3
    // only rounds the rate to hundredths: 1.234 becomes 1.23 and 1.235 becomes 1.24. The result is
    // not held inside 0.25..3.0: 0.3 minus 100 hundredths gives -0.7.
    for (auto step : {Step{1.0f, 5, true, 1.05f}, Step{1.0f, 500, true, 2.0f}, Step{1.0f, 1, false, 0.99f},
                      Step{1.234f, -3, true, 1.23f}, Step{1.235f, -3, false, 1.24f}, Step{0.3f, 100, false, -0.7f}}) {
        EXPECT_EQ(PlaybackRules::steppedRate(step.current, step.hundredths, step.up), step.expected)
            << step.current << (step.up ? " + " : " - ") << step.hundredths;
    }
}

TEST(PlaybackRules, PresetRatesAreExactBitPatterns)
{
    using Preset = AudioDiscPlayer::PlaybackRatePreset;
    struct Row {
        Preset preset;
        const char* name;
        uint32_t bits;
    };
    // The rows follow the order of allCases, and each preset's name and id are the same string.
    const Row rows[] = {
        {Preset::newBeat, "New Beat (45 rpm played as 33⅓, pitch +8)", 0x3F4CCCCD},
        {Preset::v45as33, "45 rpm played as 33⅓", 0x3F3DA12F},
        {Preset::v33as45, "33⅓ rpm played as 45", 0x3FACCCCD},
        {Preset::v45as78, "45 rpm played as 78", 0x3FDDDDDE},
        {Preset::v33as78, "33⅓ rpm played as 78", 0x4015C290},
        {Preset::v78as45, "78 rpm played as 45", 0x3F13B13B},
        {Preset::v78as33, "78 rpm played as 33⅓", 0x3EDACDAC},
    };
    ASSERT_EQ(Preset::allCases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(Preset::allCases[i], rows[i].preset);
        EXPECT_EQ(rows[i].preset.name(), rows[i].name);
        EXPECT_EQ(rows[i].preset.id(), rows[i].name);
        // bit_cast compares the stored float bit for bit, so a rate that differs only in its last
        // bit fails where a tolerance would pass.
        EXPECT_EQ(std::bit_cast<uint32_t>(rows[i].preset.rate()), rows[i].bits) << rows[i].name;
    }
    // Not the nearest Floats to the decimal values: a rate set from a literal would not match the menu.
    EXPECT_NE(Preset(Preset::v33as78).rate(), 2.34f);
    EXPECT_NE(Preset(Preset::v78as33).rate(), 100.0f / 234.0f);
}

TEST(PlaybackRules, VolumeRequests)
{
    struct Row {
        float current;
        float requested;
        bool amplifier;
        std::optional<float> value;
        std::vector<std::string> lines;
    };
    // With the amplifier off, the volume is held at 1.0: a change appears only when current is not
    // already 1.0, and it is 1.0 whatever was requested. With the amplifier on, requests are
    // clamped to 0.0..1.0 with a warning, and an unchanged value gives nothing. NaN is ignored in
    // both cases.
    const Row rows[] = {
        {1.0f, 0.5f, false, none, {}},
        {1.0f, 1.0f, false, none, {}},
        {0.4f, 1.0f, false, 1.0f, {"New volume value: 1.00"}}, // switching the amplifier off
        {1.0f, 0.5f, true, 0.5f, {"New volume value: 0.50"}},
        {0.5f, 0.5f, true, none, {}},
        {1.0f, 1.05f, true, 1.0f, {"Playback volume can't be above 1.0.", "New volume value: 1.00"}},
        {0.0f, -0.05f, true, 0.0f, {"Playback volume can't be below 0.0.", "New volume value: 0.00"}},
        {0.6f, 0.0f, true, 0.0f, {"New volume value: 0.00"}},
        {0.6f, std::nanf(""), true, none, {}},
        {1.0f, std::nanf(""), false, none, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.current << " -> " << row.requested << " amplifier " << row.amplifier);
        auto change = PlaybackRules::volumeChange(row.current, row.requested, row.amplifier);
        ASSERT_EQ(change.has_value(), row.value.has_value());
        if (change) {
            EXPECT_EQ(change->value, *row.value);
            EXPECT_EQ(change->lines, row.lines);
        }
    }
    // mutedVolume toggles: a nonzero volume mutes to 0. At 0 it restores the second argument, or
    // 1.0 when that is also 0.
    EXPECT_EQ(PlaybackRules::mutedVolume(0.6f, 0.6f), 0.0f);
    EXPECT_EQ(PlaybackRules::mutedVolume(0.0f, 0.6f), 0.6f);
    EXPECT_EQ(PlaybackRules::mutedVolume(0.0f, 0.0f), 1.0f);
}

TEST(PlaybackRules, DiscreteLevelAndShortestText)
{
    using Level = AudioDiscPlayer::AudioLevel;
    // Levels snap to steps of 0.05. 0.165 is 3.3 steps and becomes 0.15; 0.025 is half a step and
    // goes up to 0.05; 0.975 is 19.5 steps and becomes 1.0; 0.024 drops to 0.
    EXPECT_EQ(PlaybackRules::discreteLevel(Level{0.4, 0.165}), (Level{0.4, 0.15}));
    EXPECT_EQ(PlaybackRules::discreteLevel(Level{0.025, 0.975}), (Level{0.05, 1.0})); // halves away from zero
    EXPECT_EQ(PlaybackRules::discreteLevel(Level{0.024, 0.0}), (Level{0.0, 0.0}));

    // Whole numbers keep one decimal, and 2.34f prints as 2.34 rather than a longer expansion.
    EXPECT_EQ(PlaybackRules::shortestText(5.0f), "5.0");
    EXPECT_EQ(PlaybackRules::shortestText(3.0f), "3.0");
    EXPECT_EQ(PlaybackRules::shortestText(0.1f), "0.1");
    EXPECT_EQ(PlaybackRules::shortestText(-2.0f), "-2.0");
    EXPECT_EQ(PlaybackRules::shortestText(2.34f), "2.34");
}
