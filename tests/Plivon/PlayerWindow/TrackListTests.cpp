// The track list and its rows on a real player: row flags, duration texts, where the bonus header stands (with and
// without shuffle, and following the disc model's validated bonus index), row backgrounds probed in pixels at ratios
// 1 and 2, clicks and double clicks that play and pause, the header's icon, the playing track kept in view, and the
// details around the list: the splitter's limits, the dark background and its shadow strips, one scroll bar beside
// the card's back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <set>

#include "Plivon/PlayerWindow/DarkBackgroundAndShadow.h"
#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/DiscPanels/InspectorView.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/TrackListView.h"
#include "Plivon/PlayerWindow/TrackView.h"
#include "tests/Plivon/PlayerWindow/PlayerWindowTestSupport.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

using Plivon::PlayerDetailsView;
using Plivon::TrackListView;
using Plivon::TrackView;
using PlivonKit::Timecode;
using State = Plivon::PlayerViewModel::State;
using RepeatMode = Plivon::PlayerViewModel::RepeatMode;
using Flags = TrackView::Flags;

namespace {

TEST(TrackRows, FlagsFromTheViewModel)
{
    TrackListView::RowData row;
    row.id = PlivonKit::Uuid();
    TrackListView::RowData bonus = row;
    bonus.id = PlivonKit::Uuid();
    bonus.isBonus = true;
    const std::optional<PlivonKit::Uuid> current = row.id;
    const struct {
        const char* name;
        const TrackListView::RowData& data;
        size_t position;
        std::optional<PlivonKit::Uuid> currentTrack;
        State state;
        RepeatMode repeat;
        bool bonusDisabled;
        Flags flags;
    } cases[] = {
        {"current, playing",
         row,
         0,
         current,
         State::playing,
         RepeatMode::none,
         false,
         {true, false, false, false, true}},
        {"current but stopped",
         row,
         1,
         current,
         State::stopped,
         RepeatMode::track,
         false,
         {false, false, false, false, false}},
        {"current, paused", row, 2, current, State::paused, RepeatMode::disc, false, {true, false, false, true, true}},
        {"current, repeated",
         row,
         3,
         current,
         State::playing,
         RepeatMode::track,
         false,
         {true, false, true, false, false}},
        {"another track current",
         row,
         4,
         bonus.id,
         State::playing,
         RepeatMode::track,
         false,
         {false, false, false, false, true}},
        {"no current track",
         row,
         4,
         std::nullopt,
         State::playing,
         RepeatMode::none,
         false,
         {false, false, false, false, true}},
        {"bonus, section on",
         bonus,
         5,
         current,
         State::playing,
         RepeatMode::none,
         false,
         {false, false, false, false, false}},
        {"bonus, section off",
         bonus,
         6,
         current,
         State::playing,
         RepeatMode::none,
         true,
         {false, true, false, false, true}},
        {"plain row, section off",
         row,
         7,
         std::nullopt,
         State::stopped,
         RepeatMode::none,
         true,
         {false, false, false, false, false}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(TrackListView::rowFlags(item.data, item.position, item.currentTrack, item.state, item.repeat,
                                          item.bonusDisabled),
                  item.flags)
            << item.name;
    }
}

TEST(TrackRows, DurationTexts)
{
    const struct {
        const char* text;
        const char* whole;
        const char* fraction;
    } splits[] = {
        {"3:35.56", "3:35", ".56"}, {"N/A", "N/A", ""},   {"42", "42", ""}, {"", "", ""}, {".5", "5", ""},
        {"1..2", "1", ".2"},        {"a.b.c", "a", ".b"}, {"7.", "7", ""},
    };
    for (const auto& item : splits) {
        EXPECT_EQ(TrackView::splitDuration(QString::fromUtf8(item.text)),
                  (TrackView::DurationParts{QString::fromUtf8(item.whole), QString::fromUtf8(item.fraction)}))
            << item.text;
    }
    EXPECT_EQ(TrackView::durationText(std::nullopt), "N/A");
    EXPECT_EQ(TrackView::pregapText(std::nullopt), "");
    EXPECT_EQ(TrackView::durationText(Timecode(215 * 44100 + 24696, 44100)), "3:35.56");
    EXPECT_EQ(TrackView::splitDuration(TrackView::durationText(Timecode(215 * 44100 + 24696, 44100))),
              (TrackView::DurationParts{"3:35", ".56"}));
}

TEST(TrackRows, ColoursFromTheAccent)
{
    const Plivon::Color accent = Plivon::Color::rgb255(255, 0, 0);
    const Plivon::Color light = TrackView::lightAccent(accent);
    const Plivon::Color dark = TrackView::darkAccent(accent);
    EXPECT_EQ(light, accent.mixed(Plivon::Color::white, 0.25));
    EXPECT_EQ(dark, accent.mixed(Plivon::Color::black, 0.1));
    const Flags plain{};
    const Flags current{true, false, false, false, false};
    const Flags paused{true, false, false, true, false};
    const Flags disabledOdd{false, true, false, false, false};
    const Flags even{false, false, false, false, true};
    // Background: current, then hovered (unless disabled), then the zebra.
    EXPECT_EQ(TrackView::rowBackgroundColor(current, true, accent), accent.withOpacity(0.2));
    EXPECT_EQ(TrackView::rowBackgroundColor(even, true, accent), accent.withOpacity(0.2).withOpacity(0.25));
    EXPECT_EQ(TrackView::rowBackgroundColor(even, false, accent), Plivon::Color::clear);
    EXPECT_EQ(TrackView::rowBackgroundColor(plain, false, accent), Plivon::Color::Platform::primary.withOpacity(0.081));
    EXPECT_EQ(TrackView::rowBackgroundColor(disabledOdd, true, accent),
              Plivon::Color::Platform::primary.withOpacity(0.081));
    // The icon lightens when hovered; the paused current track's icon is light until hovered.
    EXPECT_EQ(TrackView::iconColor(plain, false, accent), dark);
    EXPECT_EQ(TrackView::iconColor(plain, true, accent), light);
    EXPECT_EQ(TrackView::iconColor(current, false, accent), dark);
    EXPECT_EQ(TrackView::iconColor(paused, false, accent), light);
    EXPECT_EQ(TrackView::iconColor(paused, true, accent), dark);
    EXPECT_EQ(TrackView::iconLabel(current, false), TrackView::IconLabel::pause);
    EXPECT_EQ(TrackView::iconLabel(paused, true), TrackView::IconLabel::pause);
    EXPECT_EQ(TrackView::iconLabel(plain, true), TrackView::IconLabel::play);
    EXPECT_EQ(TrackView::iconLabel(plain, false), TrackView::IconLabel::number);
}

TEST(TrackRows, BonusHeaderPlacement)
{
    using Item = TrackListView::Item;
    const Item header0{Item::Kind::bonusHeader, 0};
    auto rows = [](size_t count) {
        std::vector<Item> list;
        for (size_t position = 0; position < count; ++position) {
            list.push_back({Item::Kind::row, position});
        }
        return list;
    };
    auto withHeaderAt = [&](size_t count, size_t at) {
        std::vector<Item> list = rows(count);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Item{Item::Kind::bonusHeader, at});
        return list;
    };
    EXPECT_EQ(TrackListView::items(5, std::nullopt), rows(5));
    EXPECT_EQ(TrackListView::items(5, 2), withHeaderAt(5, 2));
    EXPECT_EQ(TrackListView::items(5, 0).front(), header0);
    EXPECT_EQ(TrackListView::items(5, 4), withHeaderAt(5, 4));
    // At or beyond the row count, or negative: no header.
    EXPECT_EQ(TrackListView::items(5, 5), rows(5));
    EXPECT_EQ(TrackListView::items(5, 12), rows(5));
    EXPECT_EQ(TrackListView::items(5, -1), rows(5));
    EXPECT_EQ(TrackListView::items(0, 0), rows(0));
}

// MARK: - The list on a player

class TrackListOnAPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.settings.setTheme(PlivonTest::sampleTheme());
        details = std::make_unique<PlayerDetailsView>(harness.settings, harness.vm(), desktop);
        details->resize(1280, 900);
        details->show();
    }

    TrackListView& list() const { return *details->trackList(); }
    TrackView& row(size_t position) const { return *list().rowViews().at(position); }
    /// The list's rows and header from top to bottom, as track numbers and "H".
    std::string shownOrder() const
    {
        std::vector<std::pair<int, std::string>> entries;
        for (TrackView* view : list().rowViews()) {
            entries.push_back({view->y(), std::to_string(view->data().index + 1)});
        }
        if (list().bonusHeader() != nullptr) {
            entries.push_back({list().bonusHeader()->y(), "H"});
        }
        std::sort(entries.begin(), entries.end());
        std::string text;
        for (const auto& [y, name] : entries) {
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    }
    QPoint numberOf(size_t position) const
    {
        return PlivonTest::pixel(row(position).widgetLayout().numberCell.center());
    }
    QPoint textOf(size_t position) const { return PlivonTest::pixel(row(position).widgetLayout().textArea.center()); }
    std::optional<int64_t> currentTrack() const
    {
        const auto& id = harness.viewModel->currentCueData().trackID;
        for (const auto& data : list().rows()) {
            if (id && data.id == *id) {
                return data.index;
            }
        }
        return std::nullopt;
    }

    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    std::unique_ptr<PlayerDetailsView> details;
};

TEST_F(TrackListOnAPlayer, ShowsOneRowPerSequenceEntryWithTheHeaderAtItsListPosition)
{
    EXPECT_FALSE(details->showsDisc());
    EXPECT_TRUE(list().rowViews().empty());
    harness.insert(PlivonTest::twelveTrackDisc());
    ASSERT_TRUE(details->showsDisc());
    ASSERT_EQ(list().rowViews().size(), 12u);
    EXPECT_EQ(shownOrder(), "1 2 3 4 5 6 7 8 9 H 10 11 12");
    ASSERT_NE(list().bonusHeader(), nullptr);
    EXPECT_EQ(list().bonusHeader()->title(), "Bonus Tracks");
    EXPECT_TRUE(row(9).data().isBonus);
    EXPECT_FALSE(row(8).data().isBonus);
    // Track 4 has a pregap; the durations are the tracks' own.
    EXPECT_EQ(TrackView::pregapText(row(3).data().pregapDurationTimecode), "02.00");
    EXPECT_EQ(row(0).flags().isInEvenPosition, true);
    EXPECT_EQ(row(1).flags().isInEvenPosition, false);

    // With shuffle the header stays before the tenth row, whichever track the sequence puts there.
    harness.player->toggleShuffle();
    harness.vm().setShuffleEnabled(harness.player->shuffle());
    std::string expected;
    const auto& sequence = harness.player->sequence();
    for (size_t position = 0; position < sequence.size(); ++position) {
        if (position == 9) {
            expected += "H ";
        }
        expected += std::to_string(sequence[position] + 1) + (position + 1 < sequence.size() ? " " : "");
    }
    EXPECT_EQ(shownOrder(), expected);
    EXPECT_EQ(list().rows().size(), 12u);

    harness.vm().eject();
    EXPECT_FALSE(details->showsDisc());
    EXPECT_TRUE(list().rowViews().empty());
    EXPECT_EQ(list().bonusHeader(), nullptr);
}

// The header follows the disc model's validated bonus index, never the release's raw number: a cue sheet track
// without index points leaves a gap in the track indexes, so an index can name no track, or a track at another
// list position.
TEST_F(TrackListOnAPlayer, TheHeaderFollowsTheValidatedBonusIndex)
{
    const std::vector<int64_t> withGap{0, 1, 3, 4, 5};
    // The release names index 2, which no track has: no bonus section at all.
    harness.insert(PlivonTest::discWithTracks(withGap, 2));
    EXPECT_EQ(PlayerDetailsView::bonusTrackStartIndex(*harness.player->disc()), std::nullopt);
    EXPECT_EQ(list().bonusHeader(), nullptr);
    EXPECT_EQ(shownOrder().find('H'), std::string::npos);
    for (TrackView* view : list().rowViews()) {
        EXPECT_FALSE(view->data().isBonus);
    }

    // Index 4 is the fourth track, at list position 3: the header stands right before it, above every bonus row.
    harness.insert(PlivonTest::discWithTracks(withGap, 4));
    EXPECT_EQ(PlayerDetailsView::bonusTrackStartIndex(*harness.player->disc()), 3);
    EXPECT_NE(shownOrder().find("1 2 4 H 5"), std::string::npos) << shownOrder();
    const int headerY = list().bonusHeader()->y();
    for (TrackView* view : list().rowViews()) {
        EXPECT_EQ(view->data().isBonus, view->y() > headerY) << view->data().index;
    }

    // No release metadata's bonus number: no header.
    harness.insert(PlivonTest::discWithTracks({0, 1, 2}, std::nullopt));
    EXPECT_EQ(list().bonusHeader(), nullptr);
}

TEST_F(TrackListOnAPlayer, ClicksPlayTracksAndPauseTheCurrentOne)
{
    harness.insert(PlivonTest::twelveTrackDisc());
    ASSERT_EQ(harness.vm().state(), State::stopped);
    for (size_t position = 0; position < 12; ++position) {
        EXPECT_FALSE(row(position).flags().isCurrent);
    }

    QTest::mouseClick(&row(1), Qt::LeftButton, {}, numberOf(1));
    EXPECT_EQ(harness.vm().state(), State::playing);
    EXPECT_EQ(currentTrack(), 1);
    EXPECT_TRUE(row(1).flags().isCurrent);
    EXPECT_FALSE(row(1).flags().isPaused);

    QTest::mouseClick(&row(1), Qt::LeftButton, {}, numberOf(1));
    EXPECT_EQ(harness.vm().state(), State::paused);
    EXPECT_TRUE(row(1).flags().isPaused);
    QTest::mouseClick(&row(1), Qt::LeftButton, {}, numberOf(1));
    EXPECT_EQ(harness.vm().state(), State::playing);

    // A single click on the text does nothing; a double click plays that track.
    QTest::mouseClick(&row(4), Qt::LeftButton, {}, textOf(4));
    EXPECT_EQ(currentTrack(), 1);
    QTest::mouseDClick(&row(4), Qt::LeftButton, {}, textOf(4));
    EXPECT_EQ(currentTrack(), 4);
    EXPECT_TRUE(row(4).flags().isCurrent);
    EXPECT_FALSE(row(1).flags().isCurrent);

    harness.player->setRepeatMode(RepeatMode::track);
    EXPECT_TRUE(row(4).flags().isRepeated);

    // A disabled bonus row reacts to neither.
    harness.player->setBonusTracksDisabled(true);
    ASSERT_TRUE(row(10).flags().isDisabled);
    QTest::mouseClick(&row(10), Qt::LeftButton, {}, numberOf(10));
    QTest::mouseDClick(&row(10), Qt::LeftButton, {}, textOf(10));
    EXPECT_EQ(currentTrack(), 4);
}

// The playing track stays in view: a new current track scrolls the list the least that shows its row whole, unless
// the person scrolled the list within the last few seconds (told by a clock the test turns, never by waiting).
TEST_F(TrackListOnAPlayer, TheCurrentTrackScrollsIntoViewUnlessThePersonJustScrolled)
{
    auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    list().setClock([&now] { return now; });
    harness.insert(PlivonTest::twelveTrackDisc());
    // Room for two and a half rows, as on a laptop's screen.
    const int rowPitch = row(1).y() - row(0).y();
    details->resize(1280, rowPitch * 5 / 2);
    QCoreApplication::processEvents();
    QScrollBar* bar = list().verticalScrollBar();
    const int shown = list().viewport()->height();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    const auto whole = [&](size_t position) {
        const QRect rect = row(position).geometry();
        return rect.top() >= bar->value() && rect.bottom() < bar->value() + shown;
    };
    const auto play = [&](int64_t track) {
        harness.vm().playTrack(track);
        harness.main->runUntilIdle();
        QCoreApplication::processEvents();
        ASSERT_EQ(currentTrack(), track);
    };

    // Track 10, below the rows shown: scrolled down just so far that its row stands whole at the foot.
    play(9);
    EXPECT_TRUE(whole(9));
    EXPECT_EQ(bar->value(), row(9).geometry().bottom() + 1 - shown);
    // Track 3, above: its row at the top.
    play(2);
    EXPECT_TRUE(whole(2));
    EXPECT_EQ(bar->value(), row(2).geometry().top());
    // Track 5, half shown below tracks 3 and 4: the least scroll shows it whole. Track 4, still whole: the list
    // stays.
    ASSERT_FALSE(whole(4));
    play(4);
    EXPECT_TRUE(whole(4));
    EXPECT_EQ(bar->value(), row(4).geometry().bottom() + 1 - shown);
    const int settled = bar->value();
    ASSERT_TRUE(whole(3));
    play(3);
    EXPECT_EQ(bar->value(), settled);

    // The person turns the wheel: for a few seconds a new track leaves the list where they put it.
    const QPointF at(list().viewport()->width() / 2.0, shown / 2.0);
    QWheelEvent wheel(at, list().viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list().viewport(), &wheel);
    const int put = bar->value();
    ASSERT_NE(put, settled) << "the wheel scrolled the list";
    now += TrackListView::scrollHold - std::chrono::seconds(1);
    play(11);
    EXPECT_EQ(bar->value(), put);
    EXPECT_FALSE(whole(11));
    // Once they have left it alone that long, the list follows the playing track again.
    now += std::chrono::seconds(2);
    play(7);
    EXPECT_TRUE(whole(7));
    // Dragging the scroll bar counts as the person's scrolling too.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    play(10);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TrackListOnAPlayer, ATrackWithoutIndexPointsLeavesNoOtherTrackOut)
{
    // A cue sheet's TRACK 02 without index points: the disc has tracks 1, 3 and 4. Each has its row, and a double
    // click plays that very track.
    harness.insert(PlivonTest::discWithTracks({0, 2, 3}, std::nullopt));
    ASSERT_EQ(list().rowViews().size(), 3u);
    EXPECT_EQ(shownOrder(), "1 3 4");
    QTest::mouseDClick(&row(2), Qt::LeftButton, {}, textOf(2));
    EXPECT_EQ(currentTrack(), 3);
    EXPECT_TRUE(row(2).flags().isCurrent);
    QTest::mouseDClick(&row(1), Qt::LeftButton, {}, textOf(1));
    EXPECT_EQ(currentTrack(), 2);
    harness.player->nextTrack();
    EXPECT_EQ(currentTrack(), 3);
}

TEST_F(TrackListOnAPlayer, AClickWithoutADiscDoesNothing)
{
    harness.insert(PlivonTest::twelveTrackDisc());
    const auto rows = harness.vm().trackRowDataList();
    harness.vm().eject();
    // A list that still shows rows (as the appearance preview does) while the player holds no disc.
    TrackListView standalone(PlivonTest::sampleTheme(), harness.vm());
    standalone.resize(560, 800);
    standalone.setContent(rows, std::nullopt, std::nullopt, false);
    standalone.show();
    TrackView& first = *standalone.rowViews().front();
    QSignalSpy states(&harness.vm(), &Plivon::PlayerViewModel::stateChanged);
    QTest::mouseClick(&first, Qt::LeftButton, {}, PlivonTest::pixel(first.widgetLayout().numberCell.center()));
    QTest::mouseDClick(&first, Qt::LeftButton, {}, PlivonTest::pixel(first.widgetLayout().textArea.center()));
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(harness.vm().state(), State::stopped);
}

TEST_F(TrackListOnAPlayer, TheHeaderIconTogglesTheBonusSection)
{
    harness.insert(PlivonTest::twelveTrackDisc());
    TrackListView::BonusHeader* header = list().bonusHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->bonusTracksDisabled());
    EXPECT_EQ(header->contentColor(), PlivonTest::sampleTheme().accentColor);
    const QPoint icon = header->iconRect().center().toPoint();

    QTest::mouseClick(header, Qt::LeftButton, {}, icon);
    EXPECT_TRUE(harness.player->bonusTracksDisabled());
    EXPECT_TRUE(harness.vm().bonusTracksDisabled());
    ASSERT_EQ(list().bonusHeader(), header);
    EXPECT_TRUE(header->bonusTracksDisabled());
    EXPECT_EQ(header->contentColor(), Plivon::Color::Platform::primary);
    EXPECT_TRUE(row(9).flags().isDisabled);
    EXPECT_FALSE(row(8).flags().isDisabled);

    // A click on the title or the rule does nothing; a second click on the icon restores the section.
    QTest::mouseClick(header, Qt::LeftButton, {}, header->ruleRect().center().toPoint());
    EXPECT_TRUE(harness.player->bonusTracksDisabled());
    QTest::mouseClick(header, Qt::LeftButton, {}, icon);
    EXPECT_FALSE(harness.player->bonusTracksDisabled());
    EXPECT_FALSE(row(9).flags().isDisabled);
}

/// The pointer moved over a widget with no button held, as the window system reports it.
void hoverTo(QWidget& widget, QPointF position)
{
    QMouseEvent event(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(TrackListOnAPlayer, HoverFollowsThePointerOverTheRowAndItsNumber)
{
    harness.insert(PlivonTest::twelveTrackDisc());
    TrackView& third = row(2);
    QEnterEvent enter(textOf(2), textOf(2), third.mapToGlobal(QPointF(textOf(2))));
    QCoreApplication::sendEvent(&third, &enter);
    EXPECT_TRUE(third.trackIsHovered());
    EXPECT_FALSE(third.iconIsHovered());
    hoverTo(third, numberOf(2));
    EXPECT_TRUE(third.trackIsHovered());
    EXPECT_TRUE(third.iconIsHovered());
    // The margin around the frame is not the row.
    hoverTo(third, QPointF(third.width() / 2.0, 1));
    EXPECT_FALSE(third.trackIsHovered());
    EXPECT_FALSE(third.iconIsHovered());
    hoverTo(third, textOf(2));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&third, &leave);
    EXPECT_FALSE(third.trackIsHovered());
    // A row keeps its hover state across a rebuild of the list.
    hoverTo(third, textOf(2));
    harness.player->setBonusTracksDisabled(true);
    EXPECT_EQ(&row(2), &third);
    EXPECT_TRUE(third.trackIsHovered());
}

// MARK: - Pixels

TEST(TrackRowPixels, EvenOddCurrentHoveredAndDisabledBackgrounds)
{
    PlivonTest::WindowHarness harness;
    harness.insert(PlivonTest::twelveTrackDisc());
    const auto& data = harness.vm().trackRowDataList();
    const Plivon::Theme theme = PlivonTest::redAccentTheme();
    auto render = [&](const Flags& flags, bool hover, double ratio) {
        TrackView view(theme, data[1], flags, {}, {});
        view.resize(560, static_cast<int>(TrackView::frameHeight() + 2 * TrackView::margin));
        if (hover) {
            const QPointF at = view.widgetLayout().textArea.center();
            QEnterEvent enter(at, at, at);
            QCoreApplication::sendEvent(&view, &enter);
            EXPECT_TRUE(view.trackIsHovered());
        }
        const QImage image = PlivonTest::renderWidget(view, ratio);
        return std::pair{image, view.widgetLayout()};
    };
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const auto [even, parts] = render({false, false, false, false, true}, false, ratio);
        const QPointF band(parts.numberCell.right() + 8, parts.frame.top() + 2);
        const QPointF low(parts.numberCell.right() + 8, parts.frame.bottom() - 2);
        EXPECT_EQ(PlivonTest::pixelAt(even, band).alpha(), 0);

        // Odd rows: white at 0.081 at the top, fading to 0.31 of that at the bottom.
        const auto [odd, oddParts] = render({false, false, false, false, false}, false, ratio);
        EXPECT_NEAR(PlivonTest::pixelAt(odd, band).alpha(), 0.081 * 255, 2);
        EXPECT_NEAR(PlivonTest::pixelAt(odd, low).alpha(), 0.081 * 0.31 * 255, 2);
        EXPECT_EQ(PlivonTest::pixelAt(odd, band).red(), PlivonTest::pixelAt(odd, band).blue());
        // Outside the rounded corner nothing is drawn.
        EXPECT_EQ(PlivonTest::pixelAt(odd, parts.frame.topLeft() + QPointF(0.5, 0.5)).alpha(), 0);

        // The current row: the accent at 0.2, also on an even row.
        const auto [current, currentParts] = render({true, false, false, false, true}, false, ratio);
        const QColor tint = PlivonTest::pixelAt(current, band);
        EXPECT_NEAR(tint.alpha(), 0.2 * 255, 2);
        EXPECT_GT(tint.red(), 200);
        EXPECT_LT(tint.green(), 10);

        // A hovered row: the accent at 0.05 inside, and a glowing outline of the accent at 0.5 at its edge.
        const auto [hovered, hoveredParts] = render({false, false, false, false, true}, true, ratio);
        // (Probed half-way down, clear of the outline's inner glow: the gradient is at (1 + 0.31) / 2 there.)
        const QPointF middle(band.x(), parts.frame.center().y());
        EXPECT_NEAR(PlivonTest::pixelAt(hovered, middle).alpha(), 0.05 * 0.655 * 255, 2);
        const QColor edge = PlivonTest::pixelAt(hovered, QPointF(band.x(), parts.frame.top()));
        EXPECT_GT(edge.alpha(), 100);
        EXPECT_GT(edge.red(), 200);
        EXPECT_LT(edge.green(), 60);
        // The glow reaches beyond the frame, into the margin.
        EXPECT_GT(PlivonTest::pixelAt(hovered, QPointF(band.x(), parts.frame.top() - 1.5)).alpha(), 0);
        EXPECT_EQ(PlivonTest::pixelAt(even, QPointF(band.x(), parts.frame.top() - 1.5)).alpha(), 0);

        // A disabled (odd) row: no hover look, everything at 0.21.
        const auto [disabled, disabledParts] = render({false, true, false, false, false}, true, ratio);
        EXPECT_NEAR(PlivonTest::pixelAt(disabled, band).alpha(), 0.081 * 0.21 * 255, 2);
        EXPECT_EQ(PlivonTest::pixelAt(disabled, QPointF(band.x(), parts.frame.top() - 1.5)).alpha(), 0);
    }
}

// MARK: - Details

TEST(PlayerDetails, WithoutADiscOnlyTheBackgroundAndItsShadowsShow)
{
    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerDetailsView details(harness.settings, harness.vm(), desktop);
    details.resize(1280, 400);
    EXPECT_FALSE(details.showsDisc());
    for (double ratio : {1.0, 2.0}) {
        const QImage image = PlivonTest::renderWidget(details, ratio);
        // 5 % grey at the top, 9 % at the bottom; black at 0.42 over the outer edges, fading out by 64 points.
        const double topGrey = 0.05 + (0.09 - 0.05) * 0.5 / 400;
        EXPECT_NEAR(PlivonTest::pixelAt(image, {640, 0.5}).red(), topGrey * 255 * 0.58, 1.5);
        const double middleGrey = 0.05 + 0.04 * 200 / 400;
        EXPECT_NEAR(PlivonTest::pixelAt(image, {640, 200}).red(), middleGrey * 255, 1.5);
        EXPECT_NEAR(PlivonTest::pixelAt(image, {640, 399.5}).red(), 0.09 * 255 * 0.58, 1.5);
        EXPECT_NEAR(PlivonTest::pixelAt(image, {640, 70}).red(), (0.05 + 0.04 * 70 / 400) * 255, 1.5);
        EXPECT_EQ(PlivonTest::pixelAt(image, {640, 200}).alpha(), 255);
    }
}

TEST(PlayerDetails, FadeGradientStops)
{
    const QGradientStops stops = Plivon::DarkBackgroundAndShadow::fadeStops(Plivon::Color::black.withOpacity(0.42), 12);
    ASSERT_EQ(stops.size(), 13);
    for (int i = 0; i <= 12; ++i) {
        const double t = i / 12.0;
        EXPECT_DOUBLE_EQ(stops[i].first, t);
        EXPECT_NEAR(stops[i].second.alphaF(), 0.42 * (1 - t) * (1 - t) * (1 - t), 1e-4) << i;
        EXPECT_EQ(stops[i].second.red(), 0);
    }
    EXPECT_NEAR(stops[6].second.alphaF(), 0.42 * 0.125, 1e-4);
    EXPECT_EQ(Plivon::DarkBackgroundAndShadow::fadeStops(Plivon::Color::black, 0).size(), 2);
    EXPECT_EQ(Plivon::DarkBackgroundAndShadow::stripHeight(400), 64);
    EXPECT_EQ(Plivon::DarkBackgroundAndShadow::stripHeight(100), 50);
}

TEST(PlayerDetails, TheDiscCardKeepsItsWidthLimitsAndTheListTakesTheRest)
{
    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerDetailsView details(harness.settings, harness.vm(), desktop);
    harness.insert(PlivonTest::twelveTrackDisc());
    details.resize(1280, 500);
    details.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(details.showsDisc());
    QSplitter* splitter = details.splitter();
    EXPECT_EQ(splitter->widget(0), static_cast<QWidget*>(details.discCardPane()));
    EXPECT_TRUE(details.discCardPane()->widget()->isAncestorOf(details.discCard()));
    EXPECT_EQ(splitter->widget(1), details.trackList());
    EXPECT_EQ(details.discCard()->width(), 720);
    for (const QList<int>& sizes : {QList<int>{100, 3000}, QList<int>{3000, 100}, QList<int>{800, 800}}) {
        for (int width : {1280, 1920, 2560}) {
            details.resize(width, 500);
            splitter->setSizes(sizes);
            QCoreApplication::processEvents();
            EXPECT_GE(details.discCard()->width(), 720) << width;
            EXPECT_LE(details.discCard()->width(), 960) << width;
            EXPECT_GT(details.trackList()->width(), 0);
        }
    }
    EXPECT_EQ(details.discCard()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(details.trackList()->focusPolicy(), Qt::NoFocus);
}

// A short area (a small screen) keeps the card at the height it needs and scrolls it, and scrolls the list; the card
// keeps its width limits with the scroll bar beside it. Given room again, the card fills the area's height unscrolled.
TEST(PlayerDetails, AShortAreaScrollsTheCardAndTheList)
{
    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerDetailsView details(harness.settings, harness.vm(), desktop);
    harness.insert(PlivonTest::twelveTrackDisc());
    details.resize(1280, PlayerDetailsView::smallestHeight);
    details.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(details.showsDisc());
    EXPECT_EQ(details.minimumHeight(), PlayerDetailsView::smallestHeight);
    QScrollArea& pane = *details.discCardPane();
    const Plivon::DiscInfoView& card = *details.discCard();
    EXPECT_EQ(pane.height(), PlayerDetailsView::smallestHeight);
    EXPECT_EQ(card.height(), card.minimumSizeHint().height());
    EXPECT_GT(card.height(), 300) << "the artwork box and the summary below it";
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(pane.verticalScrollBar()->isVisible());
    EXPECT_GE(card.width(), PlayerDetailsView::discCardMinimumWidth);
    EXPECT_GT(details.trackList()->verticalScrollBar()->maximum(), 0);
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(card.mapTo(&details, QPoint(0, card.height())).y(), PlayerDetailsView::smallestHeight)
        << "scrolled to the card's foot";

    details.resize(1280, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(card.height(), 600);
    EXPECT_EQ(card.mapTo(&details, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(card.width(), PlayerDetailsView::discCardMinimumWidth);
}

// On the card's back one scroll bar shows at most, however short the area: the panel shown scrolls its own content,
// and the card is only as tall as that panel needs, so its pane does not scroll it too. Every part of the inspector
// can be scrolled to.
TEST(PlayerDetails, TheCardsBackShowsOneScrollBar)
{
    using Tab = Plivon::DiscInfoBackView::CustomTab;
    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerDetailsView details(harness.settings, harness.vm(), desktop);
    // Thirty tracks: a table of contents far taller than the area.
    std::vector<int64_t> tracks(30);
    std::iota(tracks.begin(), tracks.end(), 0);
    harness.insert(PlivonTest::discWithTracks(tracks, std::nullopt));
    details.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&details));
    Plivon::DiscInfoView& card = *details.discCard();
    card.toggleDetailedInfo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.flipTime() >= 1 && !card.isTurning(); }, 10000));
    QScrollArea& pane = *details.discCardPane();
    for (const Tab tab : {Tab::inspector, Tab::musicBrainz, Tab::accurateRip}) {
        card.back()->setSelectedTab(tab);
        for (const int height : {PlayerDetailsView::smallestHeight, 160, 200, 260, 360}) {
            SCOPED_TRACE(std::string(Plivon::DiscInfoBackView::rawValue(tab)) + " at " + std::to_string(height));
            details.resize(1280, height);
            QCoreApplication::processEvents();
            std::set<QScrollBar*> shown;
            for (QScrollBar* bar : pane.findChildren<QScrollBar*>()) {
                if (bar->orientation() == Qt::Vertical && bar->isVisible()) {
                    shown.insert(bar);
                }
            }
            EXPECT_LE(shown.size(), 1u);
            if (tab == Tab::inspector) {
                EXPECT_FALSE(pane.verticalScrollBar()->isVisible()) << "the card itself is not scrolled";
                QScrollBar* own = card.back()->inspector()->verticalScrollBar();
                EXPECT_TRUE(own->isVisible());
                EXPECT_EQ(own->maximum(), card.back()->inspector()->widget()->height() -
                                              card.back()->inspector()->viewport()->height());
            }
        }
    }
}

// The card lies on the dark ground with the small drop shadow of raised controls under everything it draws: below
// and right of its texts the ground is darker than bare ground. Nothing else on the front is darker than the ground,
// so without the shadow no pixel between the two shadow strips would be.
TEST(PlayerDetails, TheDiscCardCastsTheButtonShadowOnTheGround)
{
    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerDetailsView details(harness.settings, harness.vm(), desktop);
    details.resize(1280, 500);
    for (double ratio : {1.0, 2.0}) {
        harness.vm().eject();
        QCoreApplication::processEvents();
        const QImage ground = PlivonTest::renderWidget(details, ratio);
        harness.insert(PlivonTest::twelveTrackDisc());
        QCoreApplication::processEvents();
        ASSERT_TRUE(details.showsDisc());
        const QImage withCard = PlivonTest::renderWidget(details, ratio);
        ASSERT_EQ(ground.size(), withCard.size());
        const QRect card = details.discCard()->geometry();
        int darker = 0;
        // Between the strips, which darken the ground's top and bottom 64 points themselves.
        for (int y = static_cast<int>(70 * ratio); y < static_cast<int>(430 * ratio); ++y) {
            for (int x = static_cast<int>(card.left() * ratio); x < static_cast<int>(card.right() * ratio); ++x) {
                if (qGray(withCard.pixel(x, y)) + 3 < qGray(ground.pixel(x, y))) {
                    ++darker;
                }
            }
        }
        EXPECT_GT(darker, 100 * ratio * ratio) << ratio;
    }
}

} // namespace
