/*
 * Checks AudioDisc's position arithmetic on small synthetic discs, each made of one 441000-frame
 * file. It covers cue and track lookups; track, pregap and cue bounds in frames, CD blocks and
 * seconds; release sections with an optional bonus part; and the time shown in each display mode.
 * Each disc is built once on first use and kept in a static map keyed by DiscKind, so every query
 * row borrows it by reference. Rows reduce each answer (a frame, count, flag, ratio or timecode)
 * to an optional double, so one parameterized test compares presence and value for all of them.
 * Separate tests cover cue ordering, pregap-only tracks, excluded pregaps, saturating display
 * times and timecode rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "tests/support/DiscFixtures.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

using Mode = AudioDisc::TrackLengthMode;
using Section = AudioDisc::ReleaseSection;
using Display = AudioDisc::TimeDisplayMode;
// Appending counts the following track's pregap into a track's length, while excluding stops where
// that pregap begins. On the example disc no track is followed by a pregap, so both give the same
// ends.
constexpr auto appending = Mode::appendingFollowingTrackPregap;
constexpr auto excluding = Mode::excludingFollowingTrackPregap;

// The example disc: 441000 frames (750 blocks) at 44100 Hz; track 1 has a pregap at 0 and index 1 at 88200,
// track 2 index 1 at 264600 and index 2 at 352800.
const std::vector<CueSpec> exampleCues = {{0, 0, 0}, {88200, 0, 1}, {264600, 1, 1}, {352800, 1, 2}};

enum class DiscKind {
    // Track 1 runs from 88200 to 264599: 176400 frames, 300 blocks, 4 s, and 0.4 of the disc. Its
    // pregap is 88200 frames, or 2 s.
    example,
    exampleNotCDDA,     // 24 bits: no blocks
    // The original section is frames 0 to 264599 (264600 frames) and the bonus section 264600 to
    // 440999 (176400 frames). At 352800 the original progress is 352800 / 264600 = 4/3, and the
    // bonus progress is (352800 - 264600) / 176400 = 0.5.
    bonusFromTrack2,    // bonus section from 264600
    // With no track 7 there is no bonus section: the original section keeps all 441000 frames, and
    // progress at 352800 is 0.8.
    bonusNamesNoTrack,  // bonus index 7 on a two-track disc
    // The first bonus cue is at frame 0, so the original section has length 0 and its progress
    // answers 0 instead of dividing by zero. The bonus section spans the disc: 352800 / 441000 =
    // 0.8.
    bonusFromFrame0,    // bonus from track 1, whose pregap is at frame 0: the original section is empty
    // The added cue at 441000, the disc's length, leaves the bonus section with no frames; the
    // original section keeps all 441000.
    bonusAtLastFrame,   // bonus track whose only cue is at the end of the disc: the bonus section is empty
    // Two tracks exist, with indexes 0 and 2. Queries about index 1 answer absent, and track 1
    // still ends at 264599 because the next track found is index 2.
    missingTrackIndex,  // a track without index points: tracks hold indexes 0 and 2
};

// Builds every disc on the first call, in a function-local static that C++ initializes once and
// thread-safely. Map nodes never move, so the returned references stay valid for the whole run;
// at() throws for a kind missing from the map.
const AudioDisc& disc(DiscKind kind)
{
    static std::map<DiscKind, AudioDisc> discs = [] {
        std::map<DiscKind, AudioDisc> made;
        // The plain example disc is CD-DA, so its block queries answer.
        made.emplace(DiscKind::example, makeDisc({.fileLengths = {441000}, .cues = exampleCues}));
        // Same cues with a 24-bit description: block queries answer absent while frame queries are
        // unchanged.
        made.emplace(DiscKind::exampleNotCDDA,
                     makeDisc({.fileLengths = {441000},
                               .cues = exampleCues,
                               .description = {AudioFileType::wave, 24, 2, 44100.0}}));
        // Past the original section's end at 264600, the countdown without bonus counts up
        // instead: 300000 - 264600 = 35400.
        made.emplace(DiscKind::bonusFromTrack2,
                     makeDisc({.fileLengths = {441000}, .cues = exampleCues, .firstBonusTrackIndex = 1}));
        made.emplace(DiscKind::bonusNamesNoTrack,
                     makeDisc({.fileLengths = {441000}, .cues = exampleCues, .firstBonusTrackIndex = 7}));
        made.emplace(DiscKind::bonusFromFrame0,
                     makeDisc({.fileLengths = {441000}, .cues = exampleCues, .firstBonusTrackIndex = 0}));
        made.emplace(DiscKind::bonusAtLastFrame,
                     makeDisc({.fileLengths = {441000},
                               .cues = {{0, 0, 0}, {88200, 0, 1}, {264600, 1, 1}, {352800, 1, 2}, {441000, 2, 1}},
                               .firstBonusTrackIndex = 2}));
        made.emplace(DiscKind::missingTrackIndex,
                     makeDisc({.fileLengths = {441000},
                               .cues = {{0, 0, 0}, {88200, 0, 1}, {264600, 2, 1}, {352800, 2, 2}}}));
        return made;
    }();
    return discs.at(kind);
}

// Reduces a cue to its key frame and keeps absence as absence.
std::optional<double> keyFrameOf(const std::optional<AudioCue>& cue)
{
    return cue ? std::optional<double>(static_cast<double>(cue->keyFrame)) : std::nullopt;
}

// Taken for optional results, so an absent answer stays absent.
template <typename T>
std::optional<double> number(const std::optional<T>& value)
{
    return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
}

// Flags become 1 or 0 and are never absent.
std::optional<double> number(bool value)
{
    return value ? 1.0 : 0.0;
}

// Plain frame counts are always present.
std::optional<double> number(int64_t value)
{
    return static_cast<double>(value);
}

// A timecode is compared by its position in frames.
std::optional<double> positionOf(const std::optional<Timecode>& timecode)
{
    return timecode ? std::optional<double>(static_cast<double>(timecode->position())) : std::nullopt;
}

// One row of the table. Its name doubles as the generated test name, so it must be unique and use
// only letters, digits or underscores, as gtest requires.
struct QueryCase {
    const char* name;
    DiscKind kind;
    // Receives the disc selected by kind and returns its answer as an optional double.
    std::function<std::optional<double>(const AudioDisc&)> query;
    std::optional<double> expected;
};

// gtest calls this to print a parameter in failure messages; without it, the row would be shown as
// raw bytes.
void PrintTo(const QueryCase& row, std::ostream* os)
{
    *os << row.name;
}

const std::optional<double> absent = std::nullopt;

// Displayed times on the example disc, traced. At 44100, the disc and track 1 elapsed times are
// 44100 - 88200 = -44100, while the countdown inside the pregap shows 44100, the time since the
// pregap began. At 300000, track 2 has run 300000 - 264600 = 35400, and the countdowns show
// -(441000 - 300000) = -141000. Measured from the first track's start, the disc is 441000 - 88200
// = 352800 frames, or 8 s.
const std::vector<QueryCase> queryCases = {
    // Lookups.
    {"CurrentAt88200", DiscKind::example, [](auto& d) { return keyFrameOf(d.cuesAround(88200).current); }, 88200},
    {"NextAt88200", DiscKind::example, [](auto& d) { return keyFrameOf(d.cuesAround(88200).next); }, 264600},
    {"CurrentAtMinus1", DiscKind::example, [](auto& d) { return keyFrameOf(d.cuesAround(-1).current); }, absent},
    {"NextAtMinus1", DiscKind::example, [](auto& d) { return keyFrameOf(d.cuesAround(-1).next); }, 0},
    {"CurrentAtEnd", DiscKind::example, [](auto& d) { return keyFrameOf(d.cuesAround(441000).current); }, 352800},
    {"NextAtEnd", DiscKind::example, [](auto& d) { return keyFrameOf(d.cuesAround(441000).next); }, absent},
    {"CueIndexAt264599", DiscKind::example, [](auto& d) { return number(d.cueIndexAt(264599)); }, 1},
    {"TrackIndexAt300000", DiscKind::example, [](auto& d) { return number(d.trackIndexAt(300000)); }, 1},
    {"TrackIndexBeforeDisc", DiscKind::example, [](auto& d) { return number(d.trackIndexAt(-5)); }, absent},
    {"CuesOfTrack2", DiscKind::example, [](auto& d) { return number(std::optional(d.cuesOfTrack(1)->size())); }, 2},
    {"CuesOfNoTrack", DiscKind::example, [](auto& d) { return number(std::optional(d.cuesOfTrack(2).has_value())); },
     0},
    {"Track1StartCue", DiscKind::example, [](auto& d) { return keyFrameOf(d.trackStartCue(0)); }, 88200},
    {"Track1PregapCue", DiscKind::example, [](auto& d) { return keyFrameOf(d.pregapCue(0)); }, 0},
    {"Track2PregapCue", DiscKind::example, [](auto& d) { return keyFrameOf(d.pregapCue(1)); }, absent},
    {"Track1HasPregap", DiscKind::example, [](auto& d) { return number(d.trackHasPregap(0)); }, 1},
    {"Track2HasNoPregap", DiscKind::example, [](auto& d) { return number(d.trackHasPregap(1)); }, 0},
    {"Track1HasNoChapters", DiscKind::example, [](auto& d) { return number(d.trackHasChapters(0)); }, 0},
    {"Track2HasChapters", DiscKind::example, [](auto& d) { return number(d.trackHasChapters(1)); }, 1},
    {"LastCueOfTrack1", DiscKind::example, [](auto& d) { return number(d.isLastCueOfTrack(1)); }, 1},
    {"NotLastCueOfTrack1", DiscKind::example, [](auto& d) { return number(d.isLastCueOfTrack(0)); }, 0},
    {"LastCueOfNoCue", DiscKind::example, [](auto& d) { return number(d.isLastCueOfTrack(4)); }, 0},
    {"TrackIndexOfCue3", DiscKind::example, [](auto& d) { return number(d.trackIndexOfCue(3)); }, 1},
    {"TrackOfCueMinus1", DiscKind::example, [](auto& d) { return number(std::optional(d.trackOfCue(-1).has_value())); },
     0},
    // Track 1.
    {"Track1Start", DiscKind::example, [](auto& d) { return number(d.trackStartFrame(0)); }, 88200},
    {"Track1End", DiscKind::example, [](auto& d) { return number(d.trackEndFrame(0, appending)); }, 264599},
    {"Track1Length", DiscKind::example, [](auto& d) { return number(d.trackLengthFrames(0, appending)); }, 176400},
    {"Track1StartBlock", DiscKind::example, [](auto& d) { return number(d.trackStartBlock(0)); }, 150},
    {"Track1EndBlock", DiscKind::example, [](auto& d) { return number(d.trackEndBlock(0, appending)); }, 449},
    {"Track1LengthBlocks", DiscKind::example, [](auto& d) { return number(d.trackLengthBlocks(0, appending)); }, 300},
    {"Track1Duration", DiscKind::example, [](auto& d) { return d.trackDuration(0, appending); }, 4.0},
    {"Track1StartTimecode", DiscKind::example, [](auto& d) { return positionOf(d.trackStartTimecode(0)); }, 88200},
    {"Track1LengthProgress", DiscKind::example, [](auto& d) { return d.trackLengthProgress(0, appending, Section::all); },
     0.4},
    {"Track1PregapStart", DiscKind::example, [](auto& d) { return number(d.pregapStartFrame(0)); }, 0},
    {"Track1PregapLength", DiscKind::example, [](auto& d) { return number(d.pregapLengthFrames(0)); }, 88200},
    {"Track1PregapDuration", DiscKind::example, [](auto& d) { return d.pregapDuration(0); }, 2.0},
    {"Track1PregapTimecode", DiscKind::example, [](auto& d) { return positionOf(d.pregapLengthTimecode(0)); }, 88200},
    // Track 2 and the cues.
    {"Track2PregapLength", DiscKind::example, [](auto& d) { return number(d.pregapLengthFrames(1)); }, absent},
    {"Track2EndAppending", DiscKind::example, [](auto& d) { return number(d.trackEndFrame(1, appending)); }, 440999},
    {"Track2EndExcluding", DiscKind::example, [](auto& d) { return number(d.trackEndFrame(1, excluding)); }, 440999},
    {"Track1EndExcluding", DiscKind::example, [](auto& d) { return number(d.trackEndFrame(0, excluding)); }, 264599},
    {"NoTrack3Start", DiscKind::example, [](auto& d) { return number(d.trackStartFrame(2)); }, absent},
    {"NoTrackMinus1End", DiscKind::example, [](auto& d) { return number(d.trackEndFrame(-1, appending)); }, absent},
    {"Cue3EndBlock", DiscKind::example, [](auto& d) { return number(d.cueEndBlock(3)); }, 749},
    {"Cue3Length", DiscKind::example, [](auto& d) { return number(d.cueLengthFrames(3)); }, 88200},
    {"Cue3LengthBlocks", DiscKind::example, [](auto& d) { return number(d.cueLengthBlocks(3)); }, 150},
    {"Cue3EndFrame", DiscKind::example, [](auto& d) { return number(d.cueEndFrame(3)); }, 440999},
    {"Cue1EndFrame", DiscKind::example, [](auto& d) { return number(d.cueEndFrame(1)); }, 264599},
    {"Cue2StartBlock", DiscKind::example, [](auto& d) { return number(d.cueStartBlock(2)); }, 450},
    {"Cue3Duration", DiscKind::example, [](auto& d) { return d.cueDuration(3); }, 2.0},
    {"Cue2StartProgress", DiscKind::example, [](auto& d) { return d.cueStartProgress(2, Section::all); }, 0.6},
    {"NoCue4End", DiscKind::example, [](auto& d) { return number(d.cueEndFrame(4)); }, absent},
    {"NoCue4Timecode", DiscKind::example, [](auto& d) { return positionOf(d.cueStartTimecode(4)); }, absent},
    // Sections.
    {"AllAbsolute", DiscKind::example, [](auto& d) { return number(d.sectionLength(Section::all, AudioDisc::LengthMode::absolute)); },
     441000},
    {"AllFromFirstTrack", DiscKind::example,
     [](auto& d) { return number(d.sectionLength(Section::all, AudioDisc::LengthMode::firstTrackStart)); }, 352800},
    {"AllDurationFromFirstTrack", DiscKind::example,
     [](auto& d) { return std::optional(d.sectionDuration(Section::all, AudioDisc::LengthMode::firstTrackStart)); }, 8.0},
    // Displayed time.
    {"DiscElapsedAt44100", DiscKind::example, [](auto& d) { return number(d.displayedTime(Display::discElapsed, 44100)); },
     -44100},
    {"TrackElapsedAt44100", DiscKind::example, [](auto& d) { return number(d.displayedTime(Display::trackElapsed, 44100)); },
     -44100},
    {"TrackCountdownAt44100", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::trackCountdown, 44100)); }, 44100},
    {"TrackElapsedAt300000", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::trackElapsed, 300000)); }, 35400},
    {"TrackCountdownAt300000", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::trackCountdown, 300000)); }, -141000},
    {"DiscCountdownAt300000", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::discCountdown, 300000)); }, -141000},
    {"DiscCountdownWithoutBonusNoBonus", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::discCountdownWithoutBonus, 300000)); }, -141000},
    {"TrackElapsedBeforeFirstCue", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::trackElapsed, -10)); }, 0},
    {"SubdivisionElapsed", DiscKind::example,
     [](auto& d) { return number(d.displayedTime(Display::subdivisionElapsed, 300000)); }, 0},
    // Without a bonus section.
    {"NoBonusHasBonusTracks", DiscKind::example, [](auto& d) { return number(d.hasBonusTracks()); }, 0},
    {"NoBonusFirstCueIndex", DiscKind::example, [](auto& d) { return number(d.firstBonusCueIndex()); }, absent},
    {"NoBonusFirstCue", DiscKind::example, [](auto& d) { return keyFrameOf(d.firstBonusCue()); }, absent},
    {"NoBonusIsBonusTrack", DiscKind::example, [](auto& d) { return number(d.isBonusTrack(1)); }, 0},
    {"NoBonusOriginalLastFrame", DiscKind::example, [](auto& d) { return number(d.originalSectionLastFrame()); },
     440999},
    {"NoBonusBonusLength", DiscKind::example, [](auto& d) { return number(d.sectionLengthAbsolute(Section::bonus)); }, 0},
    {"NoBonusOriginalProgress", DiscKind::example, [](auto& d) { return std::optional(d.sectionProgress(352800, Section::original)); },
     0.8},
    // Not CD-DA: no blocks, the same frames.
    {"NotCDDAStartBlock", DiscKind::exampleNotCDDA, [](auto& d) { return number(d.trackStartBlock(0)); }, absent},
    {"NotCDDAEndBlock", DiscKind::exampleNotCDDA, [](auto& d) { return number(d.cueEndBlock(3)); }, absent},
    {"NotCDDALengthBlocks", DiscKind::exampleNotCDDA, [](auto& d) { return number(d.trackLengthBlocks(0, appending)); },
     absent},
    {"NotCDDAStartFrame", DiscKind::exampleNotCDDA, [](auto& d) { return number(d.trackStartFrame(0)); }, 88200},
    {"NotCDDAEndFrame", DiscKind::exampleNotCDDA, [](auto& d) { return number(d.trackEndFrame(0, appending)); }, 264599},
    // A bonus section from track 2.
    {"BonusHasBonusTracks", DiscKind::bonusFromTrack2, [](auto& d) { return number(d.hasBonusTracks()); }, 1},
    {"BonusFirstCueIndex", DiscKind::bonusFromTrack2, [](auto& d) { return number(d.firstBonusCueIndex()); }, 2},
    {"BonusIsBonusTrack2", DiscKind::bonusFromTrack2, [](auto& d) { return number(d.isBonusTrack(1)); }, 1},
    {"BonusIsNotBonusTrack1", DiscKind::bonusFromTrack2, [](auto& d) { return number(d.isBonusTrack(0)); }, 0},
    {"BonusOriginalLastFrame", DiscKind::bonusFromTrack2, [](auto& d) { return number(d.originalSectionLastFrame()); },
     264599},
    {"BonusOriginalLength", DiscKind::bonusFromTrack2,
     [](auto& d) { return number(d.sectionLengthAbsolute(Section::original)); }, 264600},
    {"BonusBonusLength", DiscKind::bonusFromTrack2, [](auto& d) { return number(d.sectionLengthAbsolute(Section::bonus)); },
     176400},
    {"BonusLengthFromFirstTrack", DiscKind::bonusFromTrack2,
     [](auto& d) { return number(d.sectionLength(Section::bonus, AudioDisc::LengthMode::firstTrackStart)); }, 176400},
    {"OriginalLengthFromFirstTrack", DiscKind::bonusFromTrack2,
     [](auto& d) { return number(d.sectionLength(Section::original, AudioDisc::LengthMode::firstTrackStart)); }, 176400},
    {"BonusProgressAll", DiscKind::bonusFromTrack2, [](auto& d) { return std::optional(d.sectionProgress(352800, Section::all)); },
     0.8},
    {"BonusProgressOriginal", DiscKind::bonusFromTrack2,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::original)); }, 4.0 / 3.0},
    {"BonusProgressBonus", DiscKind::bonusFromTrack2,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::bonus)); }, 0.5},
    {"BonusLengthProgressBonus", DiscKind::bonusFromTrack2,
     [](auto& d) { return d.cueLengthProgress(3, Section::bonus); }, 0.5},
    {"BonusCountdownWithoutBonus", DiscKind::bonusFromTrack2,
     [](auto& d) { return number(d.displayedTime(Display::discCountdownWithoutBonus, 300000)); }, 35400},
    // A bonus index that names no track: no bonus section.
    {"NoTrackHasBonusTracks", DiscKind::bonusNamesNoTrack, [](auto& d) { return number(d.hasBonusTracks()); }, 0},
    {"NoTrackFirstCueIndex", DiscKind::bonusNamesNoTrack, [](auto& d) { return number(d.firstBonusCueIndex()); },
     absent},
    {"NoTrackIsBonusTrack", DiscKind::bonusNamesNoTrack, [](auto& d) { return number(d.isBonusTrack(9)); }, 0},
    {"NoTrackOriginalLastFrame", DiscKind::bonusNamesNoTrack,
     [](auto& d) { return number(d.originalSectionLastFrame()); }, 440999},
    {"NoTrackBonusLength", DiscKind::bonusNamesNoTrack,
     [](auto& d) { return number(d.sectionLengthAbsolute(Section::bonus)); }, 0},
    {"NoTrackProgressOriginal", DiscKind::bonusNamesNoTrack,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::original)); }, 0.8},
    {"NoTrackCountdownWithoutBonus", DiscKind::bonusNamesNoTrack,
     [](auto& d) { return number(d.displayedTime(Display::discCountdownWithoutBonus, 300000)); }, -141000},
    // Zero-length sections answer progress 0.
    {"EmptyOriginalFirstBonusCue", DiscKind::bonusFromFrame0, [](auto& d) { return keyFrameOf(d.firstBonusCue()); }, 0},
    {"EmptyOriginalLength", DiscKind::bonusFromFrame0,
     [](auto& d) { return number(d.sectionLengthAbsolute(Section::original)); }, 0},
    {"EmptyOriginalProgress", DiscKind::bonusFromFrame0,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::original)); }, 0},
    {"EmptyOriginalCueProgress", DiscKind::bonusFromFrame0, [](auto& d) { return d.cueStartProgress(2, Section::original); },
     0},
    {"EmptyOriginalLengthProgress", DiscKind::bonusFromFrame0,
     [](auto& d) { return d.trackLengthProgress(0, appending, Section::original); }, 0},
    {"EmptyOriginalBonusProgress", DiscKind::bonusFromFrame0,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::bonus)); }, 0.8},
    {"EmptyBonusLength", DiscKind::bonusAtLastFrame, [](auto& d) { return number(d.sectionLengthAbsolute(Section::bonus)); },
     0},
    {"EmptyBonusProgress", DiscKind::bonusAtLastFrame,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::bonus)); }, 0},
    {"EmptyBonusLengthProgress", DiscKind::bonusAtLastFrame,
     [](auto& d) { return d.cueLengthProgress(3, Section::bonus); }, 0},
    {"EmptyBonusOriginalProgress", DiscKind::bonusAtLastFrame,
     [](auto& d) { return std::optional(d.sectionProgress(352800, Section::original)); }, 0.8},
    // A track without index points: tracks are found by their index, not their position.
    {"GapTrackCount", DiscKind::missingTrackIndex, [](auto& d) { return number(std::optional(d.tracks().size())); }, 2},
    {"GapTrackOfCue3", DiscKind::missingTrackIndex, [](auto& d) { return number(std::optional(d.trackOfCue(3)->index)); },
     2},
    {"GapLastCueOfTrack3", DiscKind::missingTrackIndex, [](auto& d) { return number(d.isLastCueOfTrack(3)); }, 1},
    {"GapTrack3Start", DiscKind::missingTrackIndex, [](auto& d) { return number(d.trackStartFrame(2)); }, 264600},
    {"GapTrack3HasChapters", DiscKind::missingTrackIndex, [](auto& d) { return number(d.trackHasChapters(2)); }, 1},
    {"GapTrack2Start", DiscKind::missingTrackIndex, [](auto& d) { return number(d.trackStartFrame(1)); }, absent},
    {"GapTrack2Cues", DiscKind::missingTrackIndex,
     [](auto& d) { return number(std::optional(d.cuesOfTrack(1).has_value())); }, 0},
    {"GapTrack1End", DiscKind::missingTrackIndex, [](auto& d) { return number(d.trackEndFrame(0, appending)); }, 264599},
    {"GapTrack3End", DiscKind::missingTrackIndex, [](auto& d) { return number(d.trackEndFrame(2, appending)); }, 440999},
    {"GapTrackElapsed", DiscKind::missingTrackIndex,
     [](auto& d) { return number(d.displayedTime(Display::trackElapsed, 300000)); }, 35400},
    {"GapTrackCountdown", DiscKind::missingTrackIndex,
     [](auto& d) { return number(d.displayedTime(Display::trackCountdown, 300000)); }, -141000},
};

// Parameterized over queryCases; the fixture adds nothing of its own.
class ExampleDiscQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ExampleDiscQuery, Answers)
{
    const QueryCase& row = GetParam();
    std::optional<double> actual = row.query(disc(row.kind));
    // Presence is compared first, so an absent answer fails here instead of being dereferenced
    // below.
    ASSERT_EQ(actual.has_value(), row.expected.has_value());
    if (row.expected) {
        // The tolerance absorbs rounding in ratios such as 4/3 and in seconds computed as frames /
        // 44100.
        EXPECT_NEAR(*actual, *row.expected, 1e-12);
    }
}

// Names each generated test after its row, for example
// AudioDisc/ExampleDiscQuery.Answers/Track1Start.
INSTANTIATE_TEST_SUITE_P(AudioDisc, ExampleDiscQuery, ::testing::ValuesIn(queryCases),
                         [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

} // namespace

// Together the rows set out the ordering rules. There must be at least one cue, and key frames
// must be non-negative and strictly rising. Track indexes never fall, though they may skip.
// Subdivisions are non-negative and strictly rising within a track, and they restart at any
// non-negative value when a new track begins.
TEST(AudioDiscPositions, CuesAreOrdered)
{
    struct Row {
        const char* name;
        std::vector<CueSpec> cues;
        bool ordered;
    };
    const std::vector<Row> rows = {
        {"empty", {}, false},
        {"example", exampleCues, true},
        {"one cue", {{0, 0, 1}}, true},
        {"negative key frame", {{-1, 0, 1}}, false},
        {"negative first subdivision", {{0, 0, -1}}, false},
        {"equal key frames", {{0, 0, 1}, {0, 1, 1}}, false},
        {"decreasing key frames", {{10, 0, 1}, {5, 1, 1}}, false},
        {"decreasing track index", {{0, 1, 1}, {5, 0, 1}}, false},
        {"repeated subdivision", {{0, 0, 1}, {5, 0, 1}}, false},
        {"decreasing subdivision", {{0, 0, 2}, {5, 0, 1}}, false},
        {"new track restarts subdivisions", {{0, 0, 2}, {5, 1, 0}}, true},
        {"negative subdivision of a new track", {{0, 0, 1}, {5, 1, -1}}, false},
        {"skipped track index", {{0, 0, 1}, {5, 2, 1}}, true},
    };
    for (const auto& row : rows) {
        // The row name is streamed into the failure message to tell the rows apart.
        EXPECT_EQ(AudioDisc::cuesAreOrdered(makeCues(row.cues)), row.ordered) << row.name;
    }
}

TEST(AudioDiscPositions, DisplayedTimeOfTrackWithPregapCueAloneIsZero)
{
    // Track 2 holds only its pregap cue, so there is no start to count from.
    AudioDisc d = makeDisc({.fileLengths = {441000}, .cues = {{0, 0, 1}, {264600, 1, 0}}});
    // Both modes answer 0 rather than measuring from the pregap cue at 264600.
    EXPECT_EQ(d.displayedTime(AudioDisc::TimeDisplayMode::trackElapsed, 300000), 0);
    EXPECT_EQ(d.displayedTime(AudioDisc::TimeDisplayMode::trackCountdown, 300000), 0);
    EXPECT_EQ(d.trackEndFrame(0, appending), std::nullopt); // the next track has no start cue
}

TEST(AudioDiscPositions, TrackEndExcludingTheNextPregap)
{
    // Track 2's pregap begins at 200000 and its INDEX 01 at 264600.
    AudioDisc d = makeDisc({.fileLengths = {441000}, .cues = {{0, 0, 1}, {200000, 1, 0}, {264600, 1, 1}}});
    EXPECT_EQ(d.trackEndFrame(0, appending), 264599);
    // Excluding stops one frame before the pregap, so track 1 covers frames 0 to 199999: 200000
    // frames.
    EXPECT_EQ(d.trackEndFrame(0, excluding), 199999);
    EXPECT_EQ(d.trackLengthFrames(0, excluding), 200000);
    // Inside track 2's pregap the countdown shows the time since the pregap began; after it, the time to the end.
    EXPECT_EQ(d.displayedTime(AudioDisc::TimeDisplayMode::trackCountdown, 250000), 50000);
    // At track 2's start, the countdown is -(441000 - 264600) = -176400.
    EXPECT_EQ(d.displayedTime(AudioDisc::TimeDisplayMode::trackCountdown, 264600), -176400);
}

TEST(AudioDiscPositions, DisplayedTimeSaturatesForExtremePositions)
{
    const AudioDisc& d = disc(DiscKind::example);
    // Counting down from INT64_MIN would overflow; the result clamps at INT64_MIN instead.
    EXPECT_EQ(d.displayedTime(AudioDisc::TimeDisplayMode::discCountdown, INT64_MIN), INT64_MIN);
    // At INT64_MAX the position lies in track 2, and subtracting its 264600-frame start cannot
    // overflow, so the result is exact.
    EXPECT_EQ(d.displayedTime(AudioDisc::TimeDisplayMode::trackElapsed, INT64_MAX), INT64_MAX - 264600);
}

TEST(AudioDiscPositions, TimecodesRunAtTheDiscRate)
{
    const AudioDisc& d = disc(DiscKind::example);
    auto pregap = d.pregapLengthTimecode(0);
    ASSERT_TRUE(pregap.has_value());
    // Timecodes count frames at the disc's 44100 Hz rate, so the 88200-frame pregap formats as
    // 0:02 in the disc-player style.
    EXPECT_EQ(pregap->frameRate(), 44100);
    EXPECT_EQ(pregap->formatted(TimecodeFormat::Style::discPlayer), "0:02");
    // Section timecodes keep the frame position: the absolute length of the whole disc is its
    // 441000 frames.
    EXPECT_EQ(d.sectionLengthTimecode(AudioDisc::ReleaseSection::all, AudioDisc::LengthMode::absolute).position(), 441000);
}
