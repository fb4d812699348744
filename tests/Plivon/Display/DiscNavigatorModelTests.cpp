// The navigator's marker model on generated discs: which cues a section shows, each marker's glyph, label, position
// and length, the segment titles, and when the list is built again.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Display/DiscNavigatorContent.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/Display/NavigatorTestSupport.h"

using namespace PlivonTest;
using Plivon::DiscNavigatorContent;
using PlivonKit::AudioCue;
using PlivonKit::AudioDisc;
using Marker = DiscNavigatorContent::Marker;
using Style = Marker::Style;
using Section = AudioDisc::ReleaseSection;

namespace {

Plivon::Theme anyTheme()
{
    return Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme();
}

/// A marker as the tables give it: style, label (empty: none), start and length in thousandths of the section.
struct ExpectedMarker {
    Style style;
    std::string label;
    double start;
    double length;
};

void expectMarkers(const std::vector<Marker>& markers, const std::vector<ExpectedMarker>& expected)
{
    ASSERT_EQ(markers.size(), expected.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        EXPECT_EQ(markers[i].tag, static_cast<int64_t>(i));
        EXPECT_EQ(markers[i].style, expected[i].style);
        EXPECT_EQ(markers[i].label.value_or("(none)").toStdString(),
                  expected[i].label.empty() ? "(none)" : expected[i].label);
        EXPECT_NEAR(markers[i].normalizedPosition * 1000, expected[i].start, 1e-9);
        EXPECT_NEAR(markers[i].normalizedLength * 1000, expected[i].length, 1e-9);
    }
}

std::vector<Marker> markersOf(const AudioDisc& disc, Section section, bool bonusTracksDisabled)
{
    return DiscNavigatorContent::makeMarkers(disc, section, bonusTracksDisabled,
                                             DiscNavigatorContent::sectionCues(disc, section));
}

} // namespace

TEST(DiscNavigatorMarkers, PregapsAndChapters)
{
    const auto disc = secondsDisc(1000, pregapsAndChaptersCues());
    // Track 2's pregap marker lies under its index-1 marker with the same segment (its track has no chapters);
    // chapter segments end at the next cue, so track 3's last chapter stops where track 4's pregap begins.
    expectMarkers(markersOf(*disc, Section::all, false), {
                                                             {Style::primary, "1", 0, 120},
                                                             {Style::hidden, "", 120, 180},
                                                             {Style::primary, "2", 120, 180},
                                                             {Style::primary, "3", 300, 100},
                                                             {Style::secondary, "ii", 400, 50},
                                                             {Style::secondary, "iii", 450, 150},
                                                             {Style::hidden, "", 610, 390},
                                                             {Style::primary, "4", 610, 90},
                                                             {Style::secondary, "ii", 700, 300},
                                                         });
}

TEST(DiscNavigatorMarkers, OneTrack)
{
    const auto disc = secondsDisc(200, {cueAt(0, 0, 1)});
    expectMarkers(markersOf(*disc, Section::all, false), {{Style::primary, "1", 0, 1000}});
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*disc, disc->cues()[0]), "1.  (3:20)");
}

TEST(DiscNavigatorMarkers, NinetyNineTracks)
{
    const auto disc = secondsDisc(2 + 99 * 30, manyTrackCues(99));
    const auto markers = markersOf(*disc, Section::all, false);
    ASSERT_EQ(markers.size(), disc->cues().size());
    ASSERT_EQ(markers.size(), 99u + 33u);
    int primaries = 0;
    double previousStart = -1;
    for (size_t i = 0; i < markers.size(); ++i) {
        const Marker& marker = markers[i];
        const AudioCue& cue = disc->cues()[i];
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(marker.style, cue.subdivision == 0 ? Style::hidden : Style::primary);
        if (cue.subdivision == 1) {
            ++primaries;
            EXPECT_EQ(marker.label, QString::number(cue.trackIndex + 1));
            EXPECT_GT(marker.normalizedPosition, previousStart);
            previousStart = marker.normalizedPosition;
        }
        EXPECT_GE(marker.drawnStart(), 0.0);
        EXPECT_LE(marker.drawnEnd(), 1.0);
    }
    EXPECT_EQ(primaries, 99);
    EXPECT_EQ(markers.back().label, "99");
    // Each track's segment reaches the next track's index 1: its pregap counts to the track before it.
    EXPECT_NEAR(markers.back().normalizedLength, 30.0 / (2 + 99 * 30), 1e-12);
    EXPECT_NEAR(markers[0].normalizedLength, 30.0 / (2 + 99 * 30), 1e-12);
    EXPECT_GT(markers[0].normalizedPosition, 0.0);
}

TEST(DiscNavigatorMarkers, DisabledBonusSectionIsSplitOffEvenWhenShort)
{
    // The bonus section is only two cues long; the bar of the original section still ends where it begins, so no
    // marker lies past the bar's right end.
    const auto disc = secondsDisc(1000, shortBonusCues(), std::nullopt, 4);
    ASSERT_EQ(disc->firstBonusCueIndex(), 5);

    const auto original = markersOf(*disc, Section::original, true);
    // Fractions of the original section's 800 s; the last track before the bonus section stops at its pregap.
    expectMarkers(original, {
                                {Style::primary, "1", 0, 250},
                                {Style::primary, "2", 250, 250},
                                {Style::primary, "3", 500, 125},
                                {Style::secondary, "ii", 625, 125},
                                {Style::primary, "4", 750, 250},
                            });
    for (const Marker& marker : original) {
        EXPECT_LE(marker.normalizedPosition + marker.normalizedLength, 1.0 + 1e-12);
    }

    // With bonus tracks on, the whole disc: the fourth track reaches the bonus track's index 1.
    const auto all = markersOf(*disc, Section::all, false);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_NEAR(all[4].normalizedLength * 1000, 220, 1e-9);

    // The bonus section alone: its two cues, as fractions of its 200 s.
    expectMarkers(markersOf(*disc, Section::bonus, false), {
                                                               {Style::hidden, "", 100, 900},
                                                               {Style::primary, "5", 100, 900},
                                                           });
}

TEST(DiscNavigatorMarkers, SectionCues)
{
    const auto bonus = secondsDisc(1000, shortBonusCues(), std::nullopt, 4);
    const auto plain = secondsDisc(1000, pregapsAndChaptersCues());
    // A bonus track that names no track of the disc is no bonus section.
    const auto unknownBonus = secondsDisc(1000, pregapsAndChaptersCues(), std::nullopt, 40);
    // The whole disc a bonus section: nothing before it.
    const auto allBonus = secondsDisc(1000, pregapsAndChaptersCues(), std::nullopt, 0);

    struct Row {
        const char* name;
        const AudioDisc& disc;
        Section section;
        std::vector<int64_t> cueIndexes;
    };
    const std::vector<Row> rows = {
        {"all of a bonus disc", *bonus, Section::all, {0, 1, 2, 3, 4, 5, 6}},
        {"original of a bonus disc", *bonus, Section::original, {0, 1, 2, 3, 4}},
        {"bonus of a bonus disc", *bonus, Section::bonus, {5, 6}},
        {"original without bonus", *plain, Section::original, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"bonus without bonus", *plain, Section::bonus, {}},
        {"original, bonus names no track", *unknownBonus, Section::original, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"original, all bonus", *allBonus, Section::original, {}},
        {"bonus, all bonus", *allBonus, Section::bonus, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int64_t> indexes;
        for (const AudioCue& cue : DiscNavigatorContent::sectionCues(row.disc, row.section)) {
            indexes.push_back(cue.index);
        }
        EXPECT_EQ(indexes, row.cueIndexes);
    }
}

TEST(DiscNavigatorMarkers, SegmentTitles)
{
    // Track 3 has no pregap: its chapter titles start with index 1. Track 4 has one: its first title belongs to
    // the pregap, so index 1 takes the second and index 2 the third.
    const auto disc = secondsDisc(1000, pregapsAndChaptersCues(),
                                  std::vector{titled("Intro"), titled(std::nullopt),
                                              titled("Suite", {"Prelude", std::nullopt, "Gigue"}),
                                              titled("Finale", {std::nullopt, "Theme", "Coda"})});
    const std::vector<std::string> expected = {
        "1. Intro (1:40)",
        "2.  (3:00)",
        "2.  (3:00)",
        "3. Suite: i. Prelude (1:40)",
        "3. Suite: chapter ii. (0:50)",
        "3. Suite: iii. Gigue (2:30)",
        "4. Finale (6:30)",
        "4. Finale: i. Theme (1:30)",
        "4. Finale: ii. Coda (5:00)",
    };
    ASSERT_EQ(disc->cues().size(), expected.size());
    const auto markers = markersOf(*disc, Section::all, false);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(DiscNavigatorContent::segmentTitle(*disc, disc->cues()[i]).toStdString(), expected[i]);
        EXPECT_EQ(markers[i].title.value_or("(none)").toStdString(), expected[i]);
    }
}

TEST(DiscNavigatorMarkers, SegmentTitleEdges)
{
    // A chapter list shorter than the track's points, a subdivision beyond Roman numerals, and no metadata at all.
    const auto disc = secondsDisc(100, {cueAt(0, 0, 1), cueAt(10, 0, 2), cueAt(20, 0, 4000), cueAt(60, 1, 1)},
                                  std::vector{titled("Long", {"First"}), titled("Short")});
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*disc, disc->cues()[0]), "1. Long: i. First (0:10)");
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*disc, disc->cues()[1]), "1. Long: chapter ii. (0:10)");
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*disc, disc->cues()[2]), "1. Long: chapter n/a. (0:40)");
    EXPECT_EQ(markersOf(*disc, Section::all, false)[2].label, "n/a");

    const auto bare = secondsDisc(100, {cueAt(0, 0, 1), cueAt(10, 0, 2)});
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*bare, bare->cues()[1]), "1. : chapter ii. (1:30)");

    // A cue the disc does not have: its track is unknown (empty title), its length too ("N/A").
    AudioCue stranger = bare->cues()[1];
    stranger.trackIndex = 7;
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*bare, stranger), "");
    stranger.trackIndex = 0;
    stranger.index = 99;
    EXPECT_EQ(DiscNavigatorContent::segmentTitle(*bare, stranger), "1. : chapter ii. (N/A)");
}

TEST(DiscNavigatorMarkers, FractionsAsDrawn)
{
    struct Row {
        double value;
        double drawn;
    };
    for (const Row& row : std::vector<Row>{{0.25, 0.25},
                                           {-0.5, 0},
                                           {1.5, 1},
                                           {std::nan(""), 0},
                                           {INFINITY, 0},
                                           {-INFINITY, 0}}) {
        EXPECT_EQ(DiscNavigatorContent::drawnFraction(row.value), row.drawn) << row.value;
    }
    Marker marker;
    marker.normalizedPosition = 0.9;
    marker.normalizedLength = 0.3;
    EXPECT_DOUBLE_EQ(marker.drawnEnd(), 1.0);
    marker.normalizedLength = std::nan("");
    EXPECT_DOUBLE_EQ(marker.drawnEnd(), 0.9);
    marker.normalizedLength = -0.1;
    EXPECT_DOUBLE_EQ(marker.drawnEnd(), 0.9);

    DiscNavigatorContent content(secondsDisc(100, {cueAt(0, 0, 1)}), anyTheme(), Section::all, false);
    content.setProgress(std::nan(""));
    EXPECT_EQ(content.progress(), 0);
    content.setProgress(7);
    EXPECT_EQ(content.progress(), 1);
    content.setProgress(-1);
    EXPECT_EQ(content.progress(), 0);
}

TEST(DiscNavigatorMarkers, BuiltOncePerKey)
{
    const auto disc = secondsDisc(1000, shortBonusCues(), std::nullopt, 4);
    DiscNavigatorContent content(disc, anyTheme(), Section::all, false);
    EXPECT_EQ(content.markerBuildCount(), 1);
    EXPECT_EQ(content.lastMarkersKey(), (DiscNavigatorContent::MarkersKey{disc->id(), Section::all, false}));
    const PlivonKit::Uuid firstID = content.markers().front().id;

    content.setProgress(0.5);
    content.setTheme(Plivon::BuiltInTheme(Plivon::BuiltInTheme::allCases.back()).theme());
    content.setInputs(Section::all, false);
    EXPECT_EQ(content.markerBuildCount(), 1);
    EXPECT_EQ(content.markers().front().id, firstID);

    content.setInputs(Section::original, true);
    EXPECT_EQ(content.markerBuildCount(), 2);
    EXPECT_EQ(content.markers().size(), 5u);
    EXPECT_EQ(content.cachedCues().size(), 5u);
    EXPECT_NE(content.markers().front().id, firstID);
    for (size_t i = 0; i < content.markers().size(); ++i) {
        EXPECT_EQ(content.markers()[i].tag, static_cast<int64_t>(i));
        EXPECT_EQ(content.cachedCues()[i].index, static_cast<int64_t>(i));
    }

    // Only the bonus setting changes: the key changes, and the last original track's length with it.
    content.setInputs(Section::original, false);
    EXPECT_EQ(content.markerBuildCount(), 3);
}
