// The player view: its areas stacked top to bottom at their sizes at every window size, the brushed-aluminium
// background with its sheen at pixel ratios 1 and 2, and the drop target (what a drop hands on, unlooked at, that a
// drag of anything else is refused, and that opening waits until the drop is over).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/PlayerWindow/BrushedAluminium.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PathLookupProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

using Plivon::PlayerView;
using PlivonTest::TempDir;

namespace {

/// Records what the view asks of the delegate.
class RecordingActions final : public Plivon::DiscOpenActions {
public:
    void openDocument() override { calls.push_back("openDocument"); }
    void openFolderAsDisc() override { calls.push_back("openFolderAsDisc"); }
    void openDroppedItem(const PlivonKit::Url& url) override { calls.push_back(url.path()); }
    std::vector<std::string> calls;
};

struct ViewHarness {
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::PlayerViewModel playerVM{*player, PlivonTest::settingsStore()};
    Plivon::UserSettings settings{PlivonTest::settingsStore()};
    RecordingActions actions;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerView view{settings, playerVM, actions, desktop};
};

/// The vertical extent of a child in the view's coordinates.
std::pair<int, int> span(const PlayerView& view, const QWidget* child)
{
    const QPoint top = child->mapTo(&view, QPoint(0, 0));
    return {top.y(), top.y() + child->height()};
}

TEST(PlayerView, StacksItsAreasAtTheirSizesAtEveryWindowSize)
{
    ViewHarness harness;
    PlayerView& view = harness.view;
    // At its smallest, the details keep their smallest height and everything else its own.
    const int smallest = PlayerView::toolbarHeight + view.displayArea()->sizeHint().height() + 1 +
                         PlayerView::middleBarHeightWithoutDial + 1 + Plivon::PlayerDetailsView::smallestHeight + 48;
    EXPECT_EQ(view.minimumSizeHint(), QSize(PlayerView::minimumStackWidth, smallest));
    for (QSize size : {QSize(PlayerView::minimumStackWidth, smallest), QSize(1280, 780 + PlayerView::toolbarHeight),
                       QSize(1600, 1000), QSize(1920, 1400)}) {
        SCOPED_TRACE(size.height());
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
        const std::vector<const QWidget*> areas{view.toolbarArea(), view.displayArea(), view.middleBar(),
                                                view.detailsArea(), view.bottomBar()};
        for (const QWidget* area : areas) {
            EXPECT_EQ(area->width(), size.width()) << area->objectName().toStdString();
        }
        EXPECT_EQ(span(view, view.toolbarArea()), std::make_pair(0, PlayerView::toolbarHeight));
        const int display = PlayerView::toolbarHeight;
        // The display keeps its natural height.
        const int displayHeight = view.displayArea()->sizeHint().height();
        EXPECT_EQ(span(view, view.displayArea()), std::make_pair(display, display + displayHeight));
        // A one-pixel rule between the display and the middle bar, and between the middle bar and the details.
        const int middle = display + displayHeight + 1;
        EXPECT_EQ(span(view, view.middleBar()),
                  std::make_pair(middle, middle + PlayerView::middleBarHeightWithoutDial));
        const int details = middle + PlayerView::middleBarHeightWithoutDial + 1;
        EXPECT_EQ(span(view, view.detailsArea()), std::make_pair(details, size.height() - 48));
        EXPECT_EQ(span(view, view.bottomBar()), std::make_pair(size.height() - 48, size.height()));
        EXPECT_EQ(view.stack()->size(), QSize(size.width(), size.height() - PlayerView::toolbarHeight));
    }
}

TEST(PlayerView, TheMiddleBarMakesRoomForTheVolumeDialWhileTheAmplifierIsOn)
{
    ViewHarness harness;
    harness.view.resize(1280, 1000);
    harness.view.show();
    QCoreApplication::processEvents();
    const int detailsHeight = harness.view.detailsArea()->height();
    harness.playerVM.setAmplifierEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.view.middleBar()->height(), PlayerView::middleBarHeightWithDial);
    EXPECT_EQ(harness.view.detailsArea()->height(),
              detailsHeight - (PlayerView::middleBarHeightWithDial - PlayerView::middleBarHeightWithoutDial));
    harness.playerVM.setAmplifierEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.view.middleBar()->height(), PlayerView::middleBarHeightWithoutDial);
}

/// The mean grey level (0...255) of a column of an image, in device pixels.
double columnLevel(const QImage& image, int x)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        sum += qGray(image.pixel(x, y));
    }
    return sum / image.height();
}

TEST(BrushedAluminium, IsDarkMetalUnderASheenBrightestInTheMiddle)
{
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(QSize(1200, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        {
            QPainter painter(&image);
            Plivon::paintBrushedAluminiumBackground(painter, QRectF(0, 0, 1200, 300));
        }
        const int width = image.width();
        const double left = columnLevel(image, 2);
        const double middle = columnLevel(image, width / 2);
        const double right = columnLevel(image, width - 3);
        // The metal alone is a dark grey; a quarter of white lies over it in the middle, nothing at the edges.
        EXPECT_GT(left, 35);
        EXPECT_LT(left, 70);
        EXPECT_NEAR(right, left, 8);
        EXPECT_NEAR(middle, left + 0.25 * (255 - left), 10);
        // Opaque everywhere: nothing of what lay below shows.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255);
        EXPECT_NE(image.pixelColor(width / 3, image.height() / 2), QColor(Qt::magenta));
    }
}

TEST(BrushedAluminium, TheTileHasHorizontalStrokesAndRepeatsWithoutASeam)
{
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage tile = Plivon::brushedDarkAluminiumTile(ratio);
        ASSERT_EQ(tile.size(), QSize(256, 256) * ratio);
        EXPECT_EQ(tile.devicePixelRatio(), ratio);
        EXPECT_EQ(tile, Plivon::brushedDarkAluminiumTile(ratio)) << "the same tile on every run";

        // Neighbours along a row differ far less than neighbours down a column: the strokes run across.
        double alongRows = 0;
        double downColumns = 0;
        for (int y = 0; y + 1 < tile.height(); ++y) {
            for (int x = 0; x + 1 < tile.width(); ++x) {
                alongRows += std::abs(qGray(tile.pixel(x, y)) - qGray(tile.pixel(x + 1, y)));
                downColumns += std::abs(qGray(tile.pixel(x, y)) - qGray(tile.pixel(x, y + 1)));
            }
        }
        EXPECT_LT(alongRows * 1.5, downColumns);

        // The last column meets the first (and the last row the first) like any two neighbours do.
        double seam = 0;
        double inside = 0;
        const int last = tile.width() - 1;
        for (int y = 0; y < tile.height(); ++y) {
            seam += std::abs(qGray(tile.pixel(last, y)) - qGray(tile.pixel(0, y)));
            inside += std::abs(qGray(tile.pixel(last / 2, y)) - qGray(tile.pixel(last / 2 + 1, y)));
        }
        EXPECT_LT(seam, inside * 1.5 + tile.height());
    }
}

TEST(PlayerView, RendersTheBackgroundAndItsAreasAtRatiosOneAndTwo)
{
    ViewHarness harness;
    harness.view.resize(1280, 780 + PlayerView::toolbarHeight);
    for (double ratio : {1.0, 2.0}) {
        const QImage image = PlivonTest::renderWidget(harness.view, ratio);
        PlivonTest::saveArtifact(image, ratio == 1 ? "player-view@1x" : "player-view@2x");
        EXPECT_EQ(image.size(), harness.view.size() * ratio);
        // The sheen down the middle, over the bottom bar too (above its buffer readout).
        const QColor edge = PlivonTest::pixelAt(image, {3, 779});
        const QColor middle = PlivonTest::pixelAt(image, {640, 779});
        EXPECT_GT(middle.lightness(), edge.lightness() + 25);
        EXPECT_EQ(edge.alpha(), 255);
    }
}

// MARK: - Drops

struct DropCase {
    const char* name;
    /// Files created first: a name ending in "/" is a folder.
    std::vector<std::string> files;
    /// The URLs dropped: relative names are files of the test's folder.
    std::vector<std::string> dropped;
    /// The name handed on, or "" for nothing.
    std::string expected;
};

class DropTargets : public ::testing::TestWithParam<DropCase> {};

// The first URL is handed on when it is a local path, whatever it names: the view looks nothing up (a lookup on a
// share that lost its server would hold the window), the disc-open actions do, off the GUI thread.
TEST_P(DropTargets, TheFirstLocalPathIsHandedOnUnlookedAt)
{
    const DropCase& row = GetParam();
    TempDir dir;
    for (const auto& file : row.files) {
        if (file.back() == '/') {
            std::filesystem::create_directories(dir / file);
        } else {
            dir.write(file, "REM\n");
        }
    }
    QList<QUrl> urls;
    for (const auto& name : row.dropped) {
        const QString local = QString::fromStdString((dir / name).string());
        urls.append(name.find("://") != std::string::npos ? QUrl(QString::fromStdString(name))
                                                           : QUrl::fromLocalFile(local));
    }
    PlivonTest::PathLookupProbe probe;
    std::string got;
    if (const auto item = PlayerView::droppedItem(urls)) {
        got = std::filesystem::path(item->path()).lexically_relative(dir.path()).string();
    }
    EXPECT_EQ(got, row.expected);

    // While dragged, only what is handed on is taken; anything else is refused, so the pointer says it cannot be
    // dropped.
    ViewHarness harness;
    QMimeData data;
    data.setUrls(urls);
    const bool taken = !row.expected.empty();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    static_cast<QObject&>(harness.view).event(&enter);
    EXPECT_EQ(enter.isAccepted(), taken) << "drag enter";
    QDragMoveEvent move(QPoint(30, 30), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    static_cast<QObject&>(harness.view).event(&move);
    EXPECT_EQ(move.isAccepted(), taken) << "drag move";

    // The drop is accepted, and the opening asked for only once the drop is over.
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    static_cast<QObject&>(harness.view).event(&event);
    EXPECT_EQ(event.isAccepted(), taken);
    EXPECT_TRUE(harness.actions.calls.empty());
    QCoreApplication::sendPostedEvents();
    std::vector<std::string> expectedCalls;
    if (taken) {
        expectedCalls.push_back((dir / row.expected).string());
    }
    EXPECT_EQ(harness.actions.calls, expectedCalls);
    EXPECT_TRUE(probe.lookupsOnThisThread().empty());
}

INSTANTIATE_TEST_SUITE_P(
    PlayerView, DropTargets,
    ::testing::Values(
        DropCase{"Folder", {"Album/"}, {"Album"}, "Album"},
        DropCase{"CueSheet", {"Disc.cue"}, {"Disc.cue"}, "Disc.cue"},
        DropCase{"NameWithSpacesHashAndPercent", {"A #1 100% Für.cue"}, {"A #1 100% Für.cue"}, "A #1 100% Für.cue"},
        DropCase{"FirstOfTwo", {"Two.cue", "One.cue"}, {"Two.cue", "One.cue"}, "Two.cue"},
        DropCase{"FolderBeforeCueSheet", {"Album/", "One.cue"}, {"Album", "One.cue"}, "Album"},
        // What is not a disc is told in the openers' alert, once looked up.
        DropCase{"AudioFile", {"track.wav"}, {"track.wav"}, "track.wav"},
        DropCase{"Missing", {}, {"Gone.cue"}, "Gone.cue"},
        DropCase{"WebAddress", {}, {"https://example.org/Disc.cue"}, ""},
        DropCase{"WebAddressBeforeACueSheet", {"One.cue"}, {"https://example.org/Disc.cue", "One.cue"}, ""},
        DropCase{"Nothing", {}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
