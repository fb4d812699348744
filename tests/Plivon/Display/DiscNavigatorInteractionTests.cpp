// The navigator driven as a user drives it, with QTest input on the widget over a real player (null device, manual
// queues): clicks play the clicked segment's cue, drags of the handle slide the player and resume where they end,
// pointing shows the segment's title and highlight and sets the pointer image, and the bar is drawn where its
// geometry says.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/Display/NavigatorTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::DiscNavigatorContent;
using Plivon::DiscNavigatorView;
using PlivonKit::AudioDisc;
using State = PlivonKit::AudioDiscPlayer::State;
using Section = AudioDisc::ReleaseSection;

namespace {

constexpr double barWidth = 500;

Plivon::Theme theme()
{
    return Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme();
}

struct NavigatorInteraction : testing::Test {

    /// Loads the disc (stopped at the start of its sequence) and shows a navigator of `section` with a bar
    /// 500 points wide.
    void load(std::shared_ptr<const AudioDisc> disc, Section section = Section::all, bool bonusTracksDisabled = false)
    {
        device.player->setBonusTracksDisabled(bonusTracksDisabled);
        PlivonTest::insertModelDisc(*device.player, disc);
        view = std::make_unique<DiscNavigatorView>(theme(), section, *device.model);
        view->setContentMargins(QMarginsF(32, 20, 32, 20));
        view->resize(static_cast<int>(32 + barWidth + 32), 20 + 44 + 20);
        view->show();
        ASSERT_TRUE(view->content());
        // The pointer starts off the bar (Qt drops a move to where the pointer already is, even across tests).
        QTest::mouseMove(view.get(), QPoint(1, 1));
    }

    /// A point of the content (x along the bar, y down from the content's top) in widget coordinates.
    QPoint at(double x, double y = DiscNavigatorContent::barCentreY) const
    {
        return (view->contentRect().topLeft() + QPointF(x, y)).toPoint();
    }

    const DiscNavigatorContent& content() const { return *view->content(); }
    int64_t position() const { return device.player->absolutePosition(); }
    Qt::CursorShape cursor() const { return view->cursor().shape(); }

    NullDevicePlayer device;
    std::unique_ptr<DiscNavigatorView> view;
};

} // namespace

TEST_F(NavigatorInteraction, ClickingASegmentPlaysItsCue)
{
    load(secondsDisc(1000, pregapsAndChaptersCues()));
    struct Row {
        const char* name;
        double x;
        int64_t expectedSecond;
    };
    // 1000 s over 500 points: a point is two seconds.
    const std::vector<Row> rows = {
        {"track 2: index 1, not its pregap", 100, 120},
        {"track 3's second chapter", 210, 400},
        {"track 3's first chapter", 160, 300},
        {"track 4 beyond its chapters", 400, 700},
        {"track 1", 40, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        device.player->togglePause(); // playing → paused (or nothing while stopped): a click always plays
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(row.x));
        EXPECT_EQ(position(), row.expectedSecond * second);
        EXPECT_EQ(device.player->state(), State::playing);
        EXPECT_FALSE(device.player->isSliding());
        EXPECT_EQ(device.model->absolutePosition(), row.expectedSecond * second);
    }
}

TEST_F(NavigatorInteraction, ClicksThatPlayNothing)
{
    load(secondsDisc(1000, pregapsAndChaptersCues()));
    // Beside the bar, and a press on one segment released on another.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(100, DiscNavigatorContent::barCentreY + 12));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(100));
    QTest::mouseMove(view.get(), at(210));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(210));
    // The right button does nothing.
    QTest::mouseClick(view.get(), Qt::RightButton, {}, at(100));
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(device.player->state(), State::stopped);
}

TEST_F(NavigatorInteraction, PressingTheHandleWithoutMovingSlidesThereAndPlays)
{
    load(secondsDisc(1000, pregapsAndChaptersCues()));
    ASSERT_EQ(content().progress(), 0);
    // The handle stands at the left end; its hit area reaches 5.75 points to either side.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(3));
    EXPECT_TRUE(device.player->isSliding());
    EXPECT_TRUE(content().isDragging());
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(3));
    EXPECT_FALSE(device.player->isSliding());
    EXPECT_EQ(device.player->state(), State::playing);
    EXPECT_EQ(position(), device.snapped(6 * second));
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
}

TEST_F(NavigatorInteraction, DraggingSlidesAndTheRightEndIsTheLastFrame)
{
    const auto disc = secondsDisc(1000, pregapsAndChaptersCues());
    load(disc);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(1));
    QTest::mouseMove(view.get(), at(250));
    EXPECT_TRUE(device.player->isSliding());
    EXPECT_EQ(device.player->state(), State::stopped);
    EXPECT_EQ(position(), device.snapped(500 * second));
    // The handle and the fill follow the player's position.
    EXPECT_DOUBLE_EQ(content().progress(), disc->sectionProgress(position(), Section::all));

    // Past the right end: the section's last frame, on the block grid (not the first frame after the disc, which
    // the player would turn into a jump back to track 1).
    QTest::mouseMove(view.get(), at(barWidth + 40));
    const int64_t lastFrame = disc->totalFrames() - 1;
    EXPECT_EQ(position(), device.snapped(lastFrame));
    EXPECT_GT(position(), disc->totalFrames() - 2 * second);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(barWidth + 40));
    EXPECT_EQ(device.player->state(), State::playing);
    EXPECT_EQ(position(), device.snapped(lastFrame));

    // Past the left end: frame 0.
    device.player->togglePause();
    ASSERT_EQ(device.player->state(), State::paused);
    const double handleX = content().progress() * barWidth;
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(handleX - 1));
    QTest::mouseMove(view.get(), at(-30));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(-30));
    EXPECT_EQ(position(), 0);
    // Paused before the drag: paused after it.
    EXPECT_EQ(device.player->state(), State::paused);
}

TEST_F(NavigatorInteraction, WithBonusTracksDisabledTheBarEndsBeforeTheBonusSection)
{
    const auto disc = secondsDisc(1000, shortBonusCues(), std::nullopt, 4);
    load(disc, Section::original, true);
    ASSERT_TRUE(device.model->bonusTracksDisabled());
    ASSERT_EQ(content().markers().size(), 5u);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(0));
    QTest::mouseMove(view.get(), at(barWidth));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(barWidth));
    EXPECT_EQ(position(), device.snapped(800 * second - 1));
    EXPECT_LT(position(), 800 * second);
    EXPECT_EQ(device.player->state(), State::playing);
    EXPECT_DOUBLE_EQ(content().progress(), disc->sectionProgress(position(), Section::original));
    EXPECT_GT(content().progress(), 0.99);
}

TEST_F(NavigatorInteraction, DragsOnNothingAreIgnored)
{
    // Every track is a bonus track: with bonus tracks disabled the shown section has no length.
    load(secondsDisc(100, {cueAt(0, 0, 1), cueAt(50, 1, 1)}, std::nullopt, 0), Section::original, true);
    const int64_t before = position();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(1));
    QTest::mouseMove(view.get(), at(200));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(200));
    EXPECT_FALSE(device.player->isSliding());
    EXPECT_EQ(position(), before);
    EXPECT_EQ(device.player->state(), State::stopped);

    // A bar without width maps no point to a fraction.
    DiscNavigatorContent bare(secondsDisc(100, {cueAt(0, 0, 1)}), theme(), Section::all, false);
    int calls = 0;
    bare.onDragChanged = [&](double) { ++calls; };
    bare.onDragEnded = [&] { ++calls; };
    bare.handleDragChanged(10, 0);
    bare.handleDragChanged(10, -5);
    bare.handleDragChanged(10, std::nan(""));
    bare.handleDragEnded();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(bare.isDragging());
    EXPECT_EQ(bare.targetAt(QPointF(0, DiscNavigatorContent::barCentreY), 0).kind,
              DiscNavigatorContent::HoverTarget::Kind::none);
}

TEST_F(NavigatorInteraction, ContentMarginsThatAreNotFiniteOrNegativeAreNone)
{
    load(secondsDisc(100, {cueAt(0, 0, 1), cueAt(50, 1, 1)}));
    view->setContentMargins(QMarginsF());
    const QSize bare = view->sizeHint();
    EXPECT_EQ(bare.height(), 44);
    const double infinity = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), infinity, -infinity, -10.0}) {
        SCOPED_TRACE(bad);
        view->setContentMargins(QMarginsF(bad, bad, bad, bad));
        EXPECT_EQ(view->contentMargins(), QMarginsF());
        EXPECT_EQ(view->sizeHint(), bare);
        EXPECT_EQ(view->minimumSizeHint(), QSize(0, 44));
    }
}

TEST_F(NavigatorInteraction, PointingAtSegmentsAndTheHandle)
{
    load(secondsDisc(1000, pregapsAndChaptersCues(),
                     std::vector{titled("Intro"), titled("Second"), titled("Suite"), titled("Finale")}));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    // Track 2 (its index-1 marker over its pregap marker), 60…150 points.
    QTest::mouseMove(view.get(), at(100));
    EXPECT_TRUE(content().isHovered());
    EXPECT_EQ(content().hoveredTitle(), "2. Second (3:00)");
    EXPECT_DOUBLE_EQ(content().hoveredRectangleOffset(), 62);
    EXPECT_DOUBLE_EQ(content().hoveredRectangleWidth(), 86);
    EXPECT_EQ(content().hoveredRectangleRadii(), (DiscNavigatorContent::Radii{0, 0, 0, 0}));
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);

    // The first segment has rounded left corners, the last rounded right ones.
    QTest::mouseMove(view.get(), at(30));
    EXPECT_EQ(content().hoveredTitle(), "1. Intro (1:40)");
    EXPECT_EQ(content().hoveredRectangleRadii(), (DiscNavigatorContent::Radii{2, 0, 0, 2}));
    QTest::mouseMove(view.get(), at(450));
    EXPECT_EQ(content().hoveredTitle(), "4. Finale: chapter ii. (5:00)");
    EXPECT_EQ(content().hoveredRectangleRadii(), (DiscNavigatorContent::Radii{0, 2, 2, 0}));

    // Beside the bar: the title goes, the pointer is an arrow again.
    QTest::mouseMove(view.get(), at(450, DiscNavigatorContent::barCentreY + 15));
    EXPECT_FALSE(content().isHovered());
    EXPECT_EQ(content().hoveredTitle(), " ");
    EXPECT_EQ(content().hoveredRectangleWidth(), 0);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    // The handle lies over the first segment.
    QTest::mouseMove(view.get(), at(2));
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    QTest::mouseMove(view.get(), at(30));
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    EXPECT_FALSE(content().isHovered());
}

TEST_F(NavigatorInteraction, PointingIsIgnoredWhileDragging)
{
    load(secondsDisc(1000, pregapsAndChaptersCues(), std::vector{titled("Intro"), titled("Second")}));
    QTest::mouseMove(view.get(), at(30));
    ASSERT_EQ(content().hoveredTitle(), "1. Intro (1:40)");
    // Onto the handle (over the first segment): the segment is left.
    QTest::mouseMove(view.get(), at(2));
    ASSERT_EQ(content().hoveredTitle(), " ");
    ASSERT_EQ(cursor(), Qt::OpenHandCursor);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(2));
    ASSERT_TRUE(content().isDragging());
    // Over track 2's segment and off the bar while dragging: nothing of the pointing changes.
    QTest::mouseMove(view.get(), at(100));
    EXPECT_EQ(content().hoveredTitle(), " ");
    EXPECT_FALSE(content().isHovered());
    EXPECT_EQ(content().hoveredRectangleWidth(), 0);
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseMove(view.get(), at(100, -10));
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(100, -10));
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    EXPECT_EQ(content().hoveredTitle(), " ");
    // The next pointing after the drag counts again.
    QTest::mouseMove(view.get(), at(200));
    EXPECT_EQ(content().hoveredTitle().left(3), "3. ");
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);
}

TEST_F(NavigatorInteraction, TitlePlacement)
{
    // Titles are measured in the title font; offsets follow the three placements.
    load(secondsDisc(1000, pregapsAndChaptersCues(),
                     std::vector{titled("A"), titled("B"), titled("C"), titled(std::string(200, 'W'))}));
    const QFontMetricsF metrics(DiscNavigatorContent::titleFont());
    const auto& markers = content().markers();

    // Fits to the right: starts where the label starts.
    const auto& second = markers[2];
    EXPECT_DOUBLE_EQ(content().hoverTitleOffset(second, barWidth), 60 - metrics.horizontalAdvance("2") / 2);

    // Too long for the right of its marker, shorter than the bar: ends at the bar's right end.
    DiscNavigatorContent::Marker late = markers[7];
    late.title = QString(30, 'x');
    const double width = metrics.horizontalAdvance(*late.title);
    ASSERT_GT(width, barWidth - 305 + metrics.horizontalAdvance("4") / 2);
    ASSERT_LT(width, barWidth);
    late.normalizedPosition = 0.61;
    EXPECT_DOUBLE_EQ(content().hoverTitleOffset(late, barWidth), barWidth - width);

    // Longer than the bar: starts at the marker.
    EXPECT_DOUBLE_EQ(content().hoverTitleOffset(markers[7], barWidth), 305);
}

TEST_F(NavigatorInteraction, PaintsTheBarWhereItsGeometrySays)
{
    const auto disc = secondsDisc(1000, pregapsAndChaptersCues());
    load(disc);
    device.player->playFromFrame(500 * second, false, true);
    ASSERT_DOUBLE_EQ(content().progress(), 0.5);
    const Plivon::Theme colours = theme();
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = renderWidget(*view, ratio);
        saveArtifact(image, ratio == 1 ? "navigator-x1" : "navigator-x2");
        const QPointF origin = view->contentRect().topLeft();
        // The handle's body at the middle of the bar, in its own colour.
        const QColor handle = pixelAt(image, origin + QPointF(250 - 0.5, DiscNavigatorContent::barCentreY + 6));
        EXPECT_EQ(handle.rgb(), colours.navigatorCursor.symbol.toQColor().rgb());
        EXPECT_EQ(handle.alpha(), 255);
        // A track's label below the bar: some lit pixel near the marker of track 3 (150 points).
        bool lit = false;
        for (double dx = -4; dx <= 4; dx += 0.5) {
            for (double dy = 6; dy <= 22; dy += 0.5) {
                lit = lit || pixelAt(image, origin + QPointF(150 + dx, DiscNavigatorContent::barCentreY + dy))
                                     .alpha() > 128;
            }
        }
        EXPECT_TRUE(lit);
    }

    // Without a disc: nothing at all.
    device.player->eject();
    EXPECT_EQ(view->content(), nullptr);
    const QImage empty = renderWidget(*view, 2);
    for (int y = 0; y < empty.height(); ++y) {
        for (int x = 0; x < empty.width(); ++x) {
            ASSERT_EQ(empty.pixelColor(x, y).alpha(), 0);
        }
    }
}

TEST_F(NavigatorInteraction, ANewDiscStartsAfresh)
{
    load(secondsDisc(1000, pregapsAndChaptersCues()));
    QTest::mouseMove(view.get(), at(100));
    ASSERT_TRUE(content().isHovered());
    const auto other = secondsDisc(300, {cueAt(0, 0, 1), cueAt(100, 1, 1)});
    PlivonTest::insertModelDisc(*device.player, other);
    ASSERT_NE(view->content(), nullptr);
    EXPECT_EQ(content().disc().id(), other->id());
    EXPECT_EQ(content().markers().size(), 2u);
    EXPECT_EQ(content().hoveredTitle(), " ");
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    // Switching bonus tracks off rebuilds for the new key; the widget's section is the owner's choice.
    const int builds = content().markerBuildCount();
    device.player->setBonusTracksDisabled(true);
    EXPECT_EQ(content().markerBuildCount(), builds + 1);
}

TEST_F(NavigatorInteraction, RepaintsOfAMovingPositionLeaveNothingBehind)
{
    const auto disc = secondsDisc(1000, pregapsAndChaptersCues());
    PlivonTest::insertModelDisc(*device.player, disc);
    // On an opaque parent, as in the display: a partial repaint draws the parent's background first.
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.resize(32 + 500 + 32, 20 + 44 + 20);
    DiscNavigatorView navigator(theme(), Section::all, *device.model, &window);
    navigator.setContentMargins(QMarginsF(32, 20, 32, 20));
    navigator.setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    // Forward in small and large steps, to both ends (where the outline's corners change) and back.
    for (const int64_t at : {0, 1, 3, 7, 300, 301, 650, 999, 1000, 999, 500, 2, 0, 420}) {
        device.player->playFromFrame(at * second, false, true);
        QApplication::processEvents();
    }
    // What the window shows after those partial repaints is what a full repaint draws.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), full.size());
    saveArtifact(shown, "navigator-repainted");
    int differing = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = full.pixelColor(x, y);
            differing += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())}) > 2;
        }
    }
    EXPECT_EQ(differing, 0);
}
