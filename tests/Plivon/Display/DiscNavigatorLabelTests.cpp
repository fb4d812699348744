// The navigator's labels on crowded discs: no two drawn labels meet, the current track's number always shows, the
// first and last track's whenever they have room, and what is drawn under the bar is exactly the placed labels, at
// pixel ratios 1 and 2.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Plivon/Display/DiscNavigatorContent.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/Display/NavigatorTestSupport.h"

using namespace PlivonTest;
using Plivon::DiscNavigatorContent;
using Section = PlivonKit::AudioDisc::ReleaseSection;
using Style = DiscNavigatorContent::Marker::Style;

namespace {

// One test case: a name for the trace, the disc's total length in seconds, and the cues passed to
// secondsDisc with that length.
struct CrowdedDisc {
    std::string name;
    int64_t seconds;
    std::vector<CueSpec> cues;
};

/// Tracks of these lengths, one after the other from 0.
CrowdedDisc tracksOf(std::string name, const std::vector<int64_t>& lengths)
{
    // seconds starts at 0 and doubles as the running start: each track's index-1 cue goes at the
    // sum of the lengths before it, and after the loop it holds the disc's length. For example,
    // lengths {3, 1, 4} give cues at 0, 3 and 4 and a disc of 8 seconds.
    CrowdedDisc disc{std::move(name), 0, {}};
    for (size_t t = 0; t < lengths.size(); ++t) {
        disc.cues.push_back(cueAt(disc.seconds, static_cast<int64_t>(t), 1));
        disc.seconds += lengths[t];
    }
    return disc;
}

std::vector<CrowdedDisc> crowdedDiscs()
{
    std::vector<CrowdedDisc> discs;
    // 36 tracks, 1-second ones between tracks of 3 to 6 seconds.
    std::vector<int64_t> mixed;
    for (int64_t t = 0; t < 36; ++t) {
        // Odd tracks last 1 second; even ones 3 + t % 4, where t % 4 is 0 or 2. So t = 0, 1, 2, 3
        // give 3, 1, 5, 1.
        mixed.push_back(t % 2 == 1 ? 1 : 3 + t % 4);
    }
    discs.push_back(tracksOf("many short tracks", mixed));
    // The length 2 + 30 * 99 = 2972 seconds is the same sum the model tests give secondsDisc with
    // manyTrackCues(99).
    discs.push_back({"99 tracks", 2 + 30 * 99, manyTrackCues(99)});
    std::vector<int64_t> longAndShort{3000};
    // resize keeps the first 3000 and appends 40 twos: one long track, then 40 two-second tracks,
    // 3080 seconds in all.
    longAndShort.resize(41, 2);
    discs.push_back(tracksOf("one long and many short", longAndShort));
    // A track with 30 index points a second apart among others: the Roman numerals crowd too.
    CrowdedDisc chapters{"many index points", 400, {cueAt(0, 0, 1)}};
    for (int64_t i = 2; i <= 30; ++i) {
        chapters.cues.push_back(cueAt(10 + i, 0, i));
    }
    chapters.cues.push_back(cueAt(200, 1, 1));
    chapters.cues.push_back(cueAt(300, 2, 1));
    discs.push_back(chapters);
    return discs;
}

/// A theme whose lit parts do not glow, so that what lies under the bar is the labels' ink alone.
Plivon::Theme glowlessTheme()
{
    Plivon::Theme theme = Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme();
    // Replaces the fallback theme's glow profile with a default-constructed one, so the ink test
    // below counts only label pixels.
    theme.glowProfile = Plivon::Bloom::Profile{};
    return theme;
}

/// The content painted on a transparent image of the bar's width at a pixel ratio, in content coordinates.
QImage render(const DiscNavigatorContent& content, double w, double ratio)
{
    const QMarginsF margins = content.paintMargins();
    // Logical size is the bar width or content height plus the paint margins on both sides.
    // Multiplying by the ratio gives the pixel size, and setDevicePixelRatio lets the painter keep
    // working in logical units.
    const QSizeF size(w + margins.left() + margins.right(),
                      DiscNavigatorContent::contentHeight + margins.top() + margins.bottom());
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // QImage does not clear its pixels; the alpha test below needs untouched pixels to be fully
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Shifts the origin by the margins, so content coordinate (0, 0) lands at pixel (margins.left,
    // margins.top) times the ratio.
    painter.translate(margins.left(), margins.top());
    content.paint(painter, w);
    // Ends painting before the image is returned and read.
    painter.end();
    return image;
}

bool meet(const QRectF& a, const QRectF& b)
{
    // Strict comparisons, so boxes that only share an edge do not meet. For example, [0, 10] and
    // [10, 20] give 10 < 10, which is false.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

TEST(DiscNavigatorLabels, NeverMeetOnCrowdedDiscsAndTheCurrentTrackAlwaysShows)
{
    for (const CrowdedDisc& crowded : crowdedDiscs()) {
        const auto disc = secondsDisc(crowded.seconds, crowded.cues);
        for (const double w : {1200.0, 600.0}) {
            // Includes both ends of the bar and values near them, where the current track is the
            // first or the last.
            for (const double progress : {0.0, 0.013, 0.37, 0.5, 0.71, 0.999, 1.0}) {
                SCOPED_TRACE(crowded.name + ", " + std::to_string(int(w)) + " wide, at " + std::to_string(progress));
                DiscNavigatorContent content(disc, glowlessTheme(), Section::all, false);
                content.setProgress(progress);
                const auto placed = content.placedLabels(w);
                ASSERT_FALSE(placed.empty());
                for (size_t i = 0; i < placed.size(); ++i) {
                    for (size_t j = i + 1; j < placed.size(); ++j) {
                        // Only box i is widened, by labelSpacing on each side, so any two placed
                        // labels must lie at least labelSpacing apart horizontally. Widening
                        // symmetrically makes one check per pair enough.
                        EXPECT_FALSE(meet(placed[i].box.adjusted(-DiscNavigatorContent::labelSpacing, 0,
                                                                 DiscNavigatorContent::labelSpacing, 0),
                                          placed[j].box))
                            << content.markers()[placed[i].index].label->toStdString() << " and "
                            << content.markers()[placed[j].index].label->toStdString();
                    }
                }
                const auto isPlaced = [&](size_t index) {
                    return std::any_of(placed.begin(), placed.end(), [&](const auto& l) { return l.index == index; });
                };
                // There must always be a current label, and its marker must be among the placed
                // labels.
                const auto current = content.currentLabelMarker();
                ASSERT_TRUE(current.has_value());
                EXPECT_TRUE(isPlaced(*current)) << "the current track's number";
                // The first and the last track's numbers, unless the current one's takes their room.
                std::vector<size_t> primaries;
                // Primary markers are the track numbers; the first and last in marker order are
                // the disc's first and last tracks.
                for (size_t i = 0; i < content.markers().size(); ++i) {
                    if (content.markers()[i].style == Style::primary) {
                        primaries.push_back(i);
                    }
                }
                // An end label is required only when its box stays clear of the current label's
                // box widened by labelSpacing. If the end track is itself the current one, the
                // boxes meet and the check is skipped.
                const QRectF currentBox = DiscNavigatorContent::labelBox(content.markers()[*current], w).adjusted(
                    -DiscNavigatorContent::labelSpacing, 0, DiscNavigatorContent::labelSpacing, 0);
                for (const size_t end : {primaries.front(), primaries.back()}) {
                    if (!meet(currentBox, DiscNavigatorContent::labelBox(content.markers()[end], w))) {
                        EXPECT_TRUE(isPlaced(end)) << content.markers()[end].label->toStdString();
                    }
                }
                // Every left-out label would have met a placed one.
                for (size_t i = 0; i < content.markers().size(); ++i) {
                    const QRectF box = DiscNavigatorContent::labelBox(content.markers()[i], w);
                    // Markers with an empty box have no label to place. Every other unplaced
                    // marker must be crowded out.
                    if (box.isEmpty() || isPlaced(i)) {
                        continue;
                    }
                    // A left-out label must come within labelSpacing of some placed label.
                    // Otherwise placement left a free slot unused.
                    const QRectF reach = box.adjusted(-DiscNavigatorContent::labelSpacing, 0,
                                                      DiscNavigatorContent::labelSpacing, 0);
                    EXPECT_TRUE(std::any_of(placed.begin(), placed.end(),
                                            [&](const auto& l) { return meet(reach, l.box); }))
                        << content.markers()[i].label->toStdString() << " was left out with room for it";
                }
            }
        }
    }
}

TEST(DiscNavigatorLabels, WhatIsDrawnUnderTheBarIsThePlacedLabelsAtRatiosOneAndTwo)
{
    const std::vector<CrowdedDisc> discs = crowdedDiscs();
    for (size_t number = 0; number < discs.size(); ++number) {
        const CrowdedDisc& crowded = discs[number];
        const auto disc = secondsDisc(crowded.seconds, crowded.cues);
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(crowded.name + " at ratio " + std::to_string(ratio));
            // One width for both ratios, so only the ratio differs between the two renders of a
            // disc.
            const double w = 1200;
            DiscNavigatorContent content(disc, glowlessTheme(), Section::all, false);
            content.setProgress(0.37);
            const auto placed = content.placedLabels(w);
            const QImage image = render(content, w, ratio);
            const QMarginsF margins = content.paintMargins();
            // Below the handle's foot, in the label row: every inked pixel lies in a placed label's box (give or take
            // a point of anti-aliasing), and every placed label has ink.
            const double top = DiscNavigatorContent::barCentreY + DiscNavigatorContent::handleHeight / 2 + 1;
            const double bottom = DiscNavigatorContent::labelRowTop + DiscNavigatorContent::labelRowHeight;
            std::vector<int> inked(placed.size(), 0);
            int stray = 0;
            // ceil makes the first scanned row start at or below top; truncation keeps endRow at
            // or above bottom. For example, at ratio 2 a top of 30.25 becomes row 61.
            const int firstRow = int(std::ceil((top + margins.top()) * ratio));
            const int endRow = int((bottom + margins.top()) * ratio);
            for (int y = firstRow; y < endRow; ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Pixels under quarter opacity are not counted as ink, which drops faint
                    // anti-aliased fringes.
                    if (qAlpha(image.pixel(x, y)) < 64) {
                        continue;
                    }
                    // Maps a pixel back to content coordinates. At ratio 2, x = 50 with a left
                    // margin of 5 gives 25 - 5 = 20.
                    const double cx = x / ratio - margins.left();
                    const double cy = y / ratio - margins.top();
                    bool inside = false;
                    for (size_t i = 0; i < placed.size(); ++i) {
                        // The box is grown by one point for anti-aliasing. A pixel inside several
                        // boxes counts for each of them, but as a stray at most once.
                        if (placed[i].box.adjusted(-1, -1, 1, 1).contains(QPointF(cx, cy))) {
                            ++inked[i];
                            inside = true;
                        }
                    }
                    stray += inside ? 0 : 1;
                }
            }
            EXPECT_EQ(stray, 0) << "ink outside every placed label";
            for (size_t i = 0; i < placed.size(); ++i) {
                EXPECT_GT(inked[i], 0) << content.markers()[placed[i].index].label->toStdString() << " is not drawn";
            }
            // For example, "navigator-labels-0@2x" for the first disc at ratio 2.
            const std::string artifact =
                "navigator-labels-" + std::to_string(number) + "@" + std::to_string(int(ratio)) + "x";
            saveArtifact(image, artifact.c_str());
        }
    }
}

// A new current track places the labels around its own: the label row is repainted with the move.
TEST(DiscNavigatorLabels, ANewCurrentTrackRepaintsTheLabelRow)
{
    // The disc with 36 alternating long and short tracks.
    const CrowdedDisc crowded = crowdedDiscs().front();
    const auto disc = secondsDisc(crowded.seconds, crowded.cues);
    DiscNavigatorContent content(disc, glowlessTheme(), Section::all, false);
    const double w = 1200;
    content.setProgress(0.30);
    const auto before = content.currentLabelMarker();
    // A move of a ten-thousandth of the bar is expected to stay within the same track.
    content.setProgress(0.3001);
    EXPECT_EQ(content.currentLabelMarker(), before);
    // progressChangeRect takes the previous progress. Staying within a track must dirty nothing
    // lower than 8 points into the label row.
    EXPECT_LT(content.progressChangeRect(0.30, w).bottom(), DiscNavigatorContent::labelRowTop + 8)
        << "a move within a track leaves the labels";
    // A progress that changes the current label must dirty the whole width, down to the bottom of
    // the label row, because the labels are placed again.
    content.setProgress(0.62);
    ASSERT_NE(content.currentLabelMarker(), before);
    const QRectF changed = content.progressChangeRect(0.3001, w);
    EXPECT_LE(changed.left(), 0);
    EXPECT_GE(changed.right(), w);
    EXPECT_GE(changed.bottom(), DiscNavigatorContent::labelRowTop + DiscNavigatorContent::labelRowHeight);
}
