// The display assembled: which section its navigator shows, where its parts lie, that clicks reach the part under
// the pointer although their glow areas overlap, that the brightness dims the content and not the frame, the
// frame's reflection band, and the theme's overall blur over all of it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DisplayView.h"
#include "Plivon/Display/DisplayViewModifier.h"
#include "Plivon/Display/DotMatrixView.h"
#include "Plivon/Graphics/RasterEffects.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "tests/Plivon/Display/NavigatorTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::DiscNavigatorContent;
using Plivon::DisplayView;
using Section = PlivonKit::AudioDisc::ReleaseSection;
using State = PlivonKit::AudioDiscPlayer::State;

namespace {

struct RecordingOpenActions final : Plivon::DiscOpenActions {
    void openDocument() override { sent.emplace_back("openDocument"); }
    void openFolderAsDisc() override { sent.emplace_back("openFolderAsDisc"); }
    void openDroppedItem(const PlivonKit::Url&) override { sent.emplace_back("openDroppedItem"); }
    std::vector<std::string> sent;
};

struct DisplayTest : testing::Test {
    DisplayTest()
    {
        settings.setDotFontFamily(Plivon::DotFont::Family::ibmVGA8x14);
        settings.setDisplayBrightness(1.0);
    }

    void makeView()
    {
        view = std::make_unique<DisplayView>(Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme(), settings,
                                             *device.model, &actions);
        view->resize(1100, view->sizeHint().height());
        view->show();
        QTest::mouseMove(view.get(), QPoint(1, 1));
    }

    NullDevicePlayer device;
    Plivon::UserSettings settings{PlivonTest::settingsStore()};
    RecordingOpenActions actions;
    std::unique_ptr<DisplayView> view;
};

/// The largest difference of one channel between the average of two images and a third.
int largestDeviationFromMean(const QImage& a, const QImage& b, const QImage& middle)
{
    int largest = 0;
    for (int y = 0; y < middle.height(); ++y) {
        for (int x = 0; x < middle.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const QColor m = middle.pixelColor(x, y);
            largest = std::max({largest, std::abs((p.red() + q.red()) - 2 * m.red()) / 2,
                                std::abs((p.green() + q.green()) - 2 * m.green()) / 2,
                                std::abs((p.blue() + q.blue()) - 2 * m.blue()) / 2});
        }
    }
    return largest;
}

/// The largest difference of one channel (alpha included) between two images of one size, inside `inset` pixels
/// from their edges.
int largestDifference(const QImage& a, const QImage& b, int inset = 0)
{
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (int y = inset; y < std::min(a.height(), b.height()) - inset; ++y) {
        for (int x = inset; x < std::min(a.width(), b.width()) - inset; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

/// The largest step of one colour channel between two neighbouring pixels inside `area` (logical points): how hard
/// the hardest edge there is.
int hardestEdge(const QImage& image, const QRectF& area)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & image.rect();
    int hardest = 0;
    for (int y = pixels.top(); y < pixels.bottom(); ++y) {
        for (int x = pixels.left(); x < pixels.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (const QRgb q : {image.pixel(x + 1, y), image.pixel(x, y + 1)}) {
                hardest = std::max({hardest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            }
        }
    }
    return hardest;
}

} // namespace

TEST_F(DisplayTest, TheNavigatorShowsTheOriginalSectionOnlyWhenABonusSectionIsDisabled)
{
    const auto bonus = secondsDisc(1000, shortBonusCues(), std::nullopt, 4);
    const auto plain = secondsDisc(1000, pregapsAndChaptersCues());
    // The release names a bonus track the disc does not have: no bonus section.
    const auto phantom = secondsDisc(1000, pregapsAndChaptersCues(), std::nullopt, 30);
    struct Row {
        const char* name;
        std::shared_ptr<const PlivonKit::AudioDisc> disc;
        bool disabled;
        Section section;
    };
    const std::vector<Row> rows = {
        {"bonus section, disabled", bonus, true, Section::original},
        {"bonus section, enabled", bonus, false, Section::all},
        {"no bonus section, disabled", plain, true, Section::all},
        {"bonus track that is no track, disabled", phantom, true, Section::all},
        {"no disc, disabled", nullptr, true, Section::all},
    };
    makeView();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        device.player->setBonusTracksDisabled(row.disabled);
        if (row.disc) {
            PlivonTest::insertModelDisc(*device.player, row.disc);
        } else {
            device.player->eject();
        }
        EXPECT_EQ(DisplayView::navigatorSection(*device.model), row.section);
        EXPECT_EQ(view->navigatorView().section(), row.section);
    }

    // Switching bonus tracks on and off moves the navigator between the sections and rebuilds its markers.
    PlivonTest::insertModelDisc(*device.player, bonus);
    device.player->setBonusTracksDisabled(false);
    EXPECT_EQ(view->navigatorView().content()->markers().size(), 7u);
    device.player->setBonusTracksDisabled(true);
    EXPECT_EQ(view->navigatorView().section(), Section::original);
    EXPECT_EQ(view->navigatorView().content()->markers().size(), 5u);
}

TEST_F(DisplayTest, Layout)
{
    PlivonTest::insertModelDisc(*device.player, secondsDisc(1000, pregapsAndChaptersCues()));
    makeView();
    const double digits = view->playbackView().content().digitSize;
    const double row = std::max(Plivon::DotMatrixView::naturalHeight(Plivon::DotFont::Family::ibmVGA8x14),
                                Plivon::DisplayPlaybackView::contentHeight(digits));
    EXPECT_EQ(view->height(), int(std::ceil(32 + row + 8 + 44 + 16)));
    EXPECT_EQ(view->matrixRect(), QRectF(32, 32, 1100 - 64 - 32 - 256, row));
    EXPECT_EQ(view->panelRect(), QRectF(1100 - 32 - 256, 32, 256, row));
    EXPECT_EQ(view->navigatorRect(), QRectF(32, 32 + row + 8, 1100 - 64, 44));
    // The navigator's bar is where the display says, whatever room its widget keeps for the glow.
    const QRectF bar = view->navigatorView().contentRect().translated(view->navigatorView().pos());
    EXPECT_EQ(bar, view->navigatorRect());

    // A taller font family makes the row, and the display, taller.
    const int before = view->sizeHint().height();
    settings.setDotFontFamily(Plivon::DotFont::Family::astPremiumExec);
    EXPECT_GT(view->sizeHint().height(), before);
    EXPECT_EQ(view->navigatorView().contentRect().translated(view->navigatorView().pos()), view->navigatorRect());
}

TEST_F(DisplayTest, ThePanelsWidgetHoldsEveryCellInEveryTheme)
{
    // The bonus star stands 4 points before the panel's content and the main timecode ends 3 points after it; a
    // theme whose glow needs little room must not cut them off at the panel's widget.
    PlivonTest::insertModelDisc(*device.player, secondsDisc(1000, pregapsAndChaptersCues()));
    makeView();
    Plivon::DisplayPlaybackView& panel = view->playbackView();
    for (const Plivon::BuiltInTheme theme : Plivon::BuiltInTheme::allCases) {
        SCOPED_TRACE(std::string(theme.caseName()));
        view->setTheme(theme.theme());
        for (const auto item : Plivon::DisplayPlaybackView::allItems) {
            EXPECT_TRUE(QRectF(panel.rect()).contains(panel.itemRect(item)))
                << "item " << static_cast<int>(item) << " at " << panel.itemRect(item).x() << ", width "
                << panel.itemRect(item).width() << ", in a widget " << panel.width() << " wide";
        }
    }
}

TEST_F(DisplayTest, TheNavigatorsWidgetHoldsEveryLabelInEveryTheme)
{
    // Track numbers stand centred under their markers, the first one on the bar's left end and a short last track's
    // near its right end, and the label row reaches below the bar: a theme without glow must not cut them off.
    PlivonTest::insertModelDisc(*device.player, secondsDisc(1000, {cueAt(0, 0, 1), cueAt(500, 1, 1),
                                                                   cueAt(999, 2, 1)}));
    makeView();
    const Plivon::DiscNavigatorView& navigator = view->navigatorView();
    ASSERT_NE(navigator.content(), nullptr);
    for (const Plivon::BuiltInTheme theme : Plivon::BuiltInTheme::allCases) {
        SCOPED_TRACE(std::string(theme.caseName()));
        view->setTheme(theme.theme());
        const QRectF content = navigator.contentRect();
        int labels = 0;
        for (const DiscNavigatorContent::Marker& marker : navigator.content()->markers()) {
            if (!marker.label || marker.label->isEmpty()) {
                continue;
            }
            ++labels;
            const QFontMetricsF metrics(DiscNavigatorContent::labelFont(marker.style));
            const double width = metrics.horizontalAdvance(*marker.label);
            const double x = content.left() + marker.drawnStart() * content.width();
            const QRectF label(x - width / 2,
                               content.top() + DiscNavigatorContent::labelRowTop +
                                   (DiscNavigatorContent::labelRowHeight - metrics.height()) / 2,
                               width, metrics.height());
            EXPECT_TRUE(QRectF(navigator.rect()).contains(label))
                << "label " << marker.label->toStdString() << " from " << label.left() << " to " << label.right()
                << ", bottom " << label.bottom() << ", in a widget " << navigator.width() << " by "
                << navigator.height();
        }
        EXPECT_EQ(labels, 3);
    }
}

TEST_F(DisplayTest, ClicksReachThePartUnderThePointer)
{
    const auto disc = secondsDisc(1000, pregapsAndChaptersCues());
    PlivonTest::insertModelDisc(*device.player, disc);
    makeView();
    // Through the window, as the pointer's events come: each goes to the topmost part under the pointer.
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    const QRectF bar = view->navigatorRect();
    // Track 3's segment (300…400 s of 1000) in the middle of the bar.
    const QPoint track3 = (bar.topLeft() + QPointF(bar.width() * 0.35, DiscNavigatorContent::barCentreY)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, track3);
    EXPECT_EQ(device.player->absolutePosition(), 300 * second);
    EXPECT_EQ(device.player->state(), State::playing);
    // Under the panel: track 4's second chapter (700…1000 s), on the bar just below the panel's room for its glow.
    const double regionTop = DiscNavigatorContent::barCentreY - DiscNavigatorContent::segmentRegionHeight / 2;
    const QPoint chapter = (bar.topLeft() + QPointF(bar.width() * 0.9, regionTop + 1)).toPoint();
    ASSERT_GT(chapter.x(), view->panelRect().left());
    QTest::mouseClick(window, Qt::LeftButton, {}, chapter);
    EXPECT_EQ(device.player->absolutePosition(), 700 * second);
    QTest::mouseClick(window, Qt::LeftButton, {}, track3);
    ASSERT_EQ(device.player->absolutePosition(), 300 * second);

    // The panel's lowest row, just above the navigator, still answers.
    Plivon::DisplayPlaybackView& panel = view->playbackView();
    const QPoint folder =
        panel.mapTo(view.get(), panel.itemRect(Plivon::DisplayPlaybackView::Item::folder).center().toPoint());
    QTest::mouseClick(window, Qt::LeftButton, {}, folder);
    EXPECT_EQ(actions.sent, std::vector<std::string>{"openFolderAsDisc"});

    // The text block takes no clicks.
    const QPoint text = view->matrixRect().center().toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, text);
    EXPECT_EQ(device.player->absolutePosition(), 300 * second);
    EXPECT_EQ(actions.sent.size(), 1u);
}

TEST_F(DisplayTest, BrightnessDimsTheContentAndNotTheFrame)
{
    PlivonTest::insertModelDisc(*device.player, secondsDisc(1000, pregapsAndChaptersCues()));
    device.player->playFromFrame(500 * second, false, true);
    makeView();
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        settings.setDisplayBrightness(1.0);
        const QImage bright = renderWidget(*view, ratio);
        settings.setDisplayBrightness(0.55);
        const QImage middle = renderWidget(*view, ratio);
        settings.setDisplayBrightness(0.1);
        const QImage dim = renderWidget(*view, ratio);
        saveArtifact(middle, ratio == 1 ? "display-dimmed-x1" : "display-dimmed-x2");
        // Drawn at an opacity, the content over the frame changes linearly with the brightness (up to rounding).
        EXPECT_LE(largestDeviationFromMean(bright, dim, middle), 2);
        // Lit parts do dim: the handle of the navigator at the middle of its bar.
        const QPointF handle = view->navigatorRect().topLeft() +
                               QPointF(view->navigatorRect().width() / 2 - 0.5, DiscNavigatorContent::barCentreY + 6);
        EXPECT_GT(qGray(pixelAt(bright, handle).rgb()), qGray(pixelAt(dim, handle).rgb()) + 40);
        // The frame outside every part's glow stays as it is.
        const QPointF corner(2, view->height() - 2);
        EXPECT_EQ(pixelAt(bright, corner), pixelAt(dim, corner));
    }
}

TEST(DisplayViewModifier, ReflectionBand)
{
    EXPECT_EQ(Plivon::DisplayViewModifier::reflectionRect(QRectF(0, 0, 500, 200)), QRectF(2, 1, 496, 80));
    EXPECT_EQ(Plivon::DisplayViewModifier::reflectionRect(QRectF(10, 20, 3, 10)), QRectF(12, 21, 0, 4));
}

TEST_F(DisplayTest, TheOverallBlurSoftensTheWholeDisplayContentIncluded)
{
    PlivonTest::insertModelDisc(*device.player, secondsDisc(1000, pregapsAndChaptersCues()));
    device.player->playFromFrame(500 * second, false, true);
    makeView();
    const Plivon::Theme radium = Plivon::BuiltInTheme(Plivon::BuiltInTheme::radiumDial).theme();
    ASSERT_GT(radium.overallBlur, 0);
    Plivon::Theme sharp = radium;
    sharp.overallBlur = 0;
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        view->setTheme(sharp);
        const QImage plain = renderWidget(*view, ratio);
        view->setTheme(radium);
        const QImage soft = renderWidget(*view, ratio);
        saveArtifact(soft, ratio == 1 ? "display-blurred-x1" : "display-blurred-x2");
        // One blur over everything: the text, the panel, the navigator, the frame and its reflection together.
        EXPECT_LE(largestDifference(soft, Plivon::RasterEffects::blurred(plain, radium.overallBlur)), 1);
        if (ratio == 2) {
            // The lit digits and texts have hard edges without the blur and soft ones with it (half a point is one
            // standard deviation of a pixel here).
            for (const QRectF& part : {view->panelRect(), view->matrixRect(), view->navigatorRect()}) {
                const int hard = hardestEdge(plain, part);
                EXPECT_GT(hard, 120);
                EXPECT_LT(hardestEdge(soft, part), hard * 3 / 4);
            }
        }
    }
}

TEST_F(DisplayTest, UnderTheOverallBlurARepaintOfAChangedPartMatchesAWholeRenderAndTakesItsRing)
{
    PlivonTest::insertModelDisc(*device.player, secondsDisc(1000, pregapsAndChaptersCues()));
    device.player->playFromFrame(500 * second, false, true);
    makeView();
    view->setTheme(Plivon::BuiltInTheme(Plivon::BuiltInTheme::radiumDial).theme());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    // Counts the paint events the view gets. `quiet` waits until several passes of the event loop in a row and
    // 150 ms have brought none: a repaint that queues the next one takes a pass or two, and a loaded machine may not
    // run this process for longer than any fixed time.
    struct PaintRecorder final : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                regions.push_back(static_cast<QPaintEvent*>(event)->region());
            }
            return false;
        }
        bool quiet()
        {
            size_t seen = regions.size();
            int calmPasses = 0;
            QElapsedTimer calm;
            calm.start();
            return QTest::qWaitFor(
                [&] {
                    QCoreApplication::processEvents();
                    if (regions.size() != seen) {
                        seen = regions.size();
                        calmPasses = 0;
                        calm.restart();
                        return false;
                    }
                    return ++calmPasses >= 8 && calm.elapsed() >= 150;
                },
                20000);
        }
        std::vector<QRegion> regions;
    } recorder;
    view->installEventFilter(&recorder);
    ASSERT_TRUE(recorder.quiet());

    // Only the timecode and the navigator repaint on screen, then the ring around them that the blur reaches: once
    // the repaints are over, the screen is what a whole render draws.
    device.player->playFromFrame(620 * second, false, true);
    QImage screen;
    QImage whole;
    const bool matches = QTest::qWaitFor(
        [&] {
            screen = view->screen()->grabWindow(view->winId()).toImage();
            whole = renderWidget(*view, screen.devicePixelRatio());
            return !screen.isNull()
                   && largestDifference(screen.convertToFormat(QImage::Format_ARGB32_Premultiplied), whole, 4) <= 1;
        },
        20000);
    ASSERT_FALSE(screen.isNull());
    // Away from the outer edge, where the blurred display shows the window's background through.
    EXPECT_TRUE(matches) << largestDifference(screen.convertToFormat(QImage::Format_ARGB32_Premultiplied), whole, 4);

    // A part's repaint is followed by one of the ring around it that the blur reaches, and no further.
    ASSERT_TRUE(recorder.quiet());
    recorder.regions.clear();
    const QRect changed(view->panelRect().topLeft().toPoint() + QPoint(20, 20), QSize(30, 10));
    view->playbackView().update(changed.translated(-view->playbackView().pos()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.regions.size() >= 2; }, 20000))
        << recorder.regions.size() << " repaints";
    ASSERT_TRUE(recorder.quiet());
    view->removeEventFilter(&recorder);
    const int reach = Plivon::DisplayViewModifier{view->theme()}.blurReach(view->devicePixelRatioF());
    ASSERT_GT(reach, 0);
    ASSERT_EQ(recorder.regions.size(), 2u);
    EXPECT_EQ(recorder.regions[0], QRegion(changed));
    EXPECT_EQ(recorder.regions[1], QRegion(changed.adjusted(-reach, -reach, reach, reach)) - changed);
}
