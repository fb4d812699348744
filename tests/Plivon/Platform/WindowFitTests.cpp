// Where windows go on laptop screens: a window and its frame inside the screen's available area, moved the least,
// made smaller only where it has to be and never below its smallest size, the title bar on screen whatever happens;
// and the size of a scroll area that shows content taller than the room.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <string>
#include <vector>

#include "Plivon/Platform/WindowFit.h"

namespace {

using namespace Plivon;

/// The two laptop screens: 1366×768 below a 32-pixel panel, and 1280×720.
const std::vector<std::pair<std::string, QRect>> laptops{
    {"1366x768 with a panel", QRect(0, 0, 1366, 768 - 32)},
    {"1280x720", QRect(0, 0, 1280, 720)},
};

TEST(WindowFit, AWindowWithItsFrameLiesInTheAvailableAreaMovedTheLeast)
{
    const QMargins frame(1, 24, 1, 1);
    struct Case {
        const char* name;
        QRect content;
        QSize minimum;
        QRect expected;
    };
    const QRect area(0, 0, 1280, 720);
    const std::vector<Case> cases{
        {"inside: left alone", QRect(100, 100, 600, 400), {}, QRect(100, 100, 600, 400)},
        {"title bar above the screen", QRect(100, 10, 600, 400), {}, QRect(100, 24, 600, 400)},
        {"foot below the screen", QRect(100, 500, 600, 400), {}, QRect(100, 719 - 400, 600, 400)},
        {"off the right", QRect(1000, 100, 600, 400), {}, QRect(1279 - 600, 100, 600, 400)},
        {"off the left", QRect(-50, 100, 600, 400), {}, QRect(1, 100, 600, 400)},
        {"taller than the room: made smaller", QRect(100, -9, 740, 777), {}, QRect(100, 24, 740, 720 - 25)},
        {"smallest size larger than the room: the title bar stays on screen", QRect(300, 300, 600, 400),
         QSize(1400, 800), QRect(1, 24, 1400, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFit::fitted(c.content, frame, area, c.minimum), c.expected);
    }
    // Without a screen nothing is known: the window stays as it is.
    EXPECT_EQ(WindowFit::fitted(QRect(5, -50, 3000, 3000), frame, QRect()), QRect(5, -50, 3000, 3000));
}

TEST(WindowFit, ACentredWindowFitsEachLaptopScreenWithItsTitleBar)
{
    for (const auto& [name, area] : laptops) {
        SCOPED_TRACE(name);
        // The Settings window on Appearance before it scrolled: 740 × 777 with its toolbar.
        const QRect placed = WindowFit::centred(QSize(740, 777), WindowFit::assumedFrame, area);
        EXPECT_TRUE(area.contains(placed.marginsAdded(WindowFit::assumedFrame)));
        EXPECT_EQ(placed.size(), QSize(740, area.height() - 64));
        EXPECT_EQ(WindowFit::room(area, WindowFit::assumedFrame), area.size() - QSize(16, 64));
        // A window with room to spare is centred.
        const QRect small = WindowFit::centred(QSize(400, 300), WindowFit::assumedFrame, area);
        const QRect outer = small.marginsAdded(WindowFit::assumedFrame);
        EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 1);
        EXPECT_LE(std::abs(outer.center().y() - area.center().y()), 1);
    }
}

TEST(WindowFit, ContentTallerThanTheRoomScrollsWithABarBesideIt)
{
    const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ASSERT_GT(bar, 0);
    EXPECT_EQ(WindowFit::scrollingSize(QSize(680, 392), QSize(1264, 600)), QSize(680, 392));
    EXPECT_EQ(WindowFit::scrollingSize(QSize(740, 720), QSize(1264, 600)), QSize(740 + bar, 600));
    EXPECT_EQ(WindowFit::scrollingSize(QSize(740, 720), QSize(700, 900)), QSize(700, 720 + bar));
    EXPECT_EQ(WindowFit::scrollingSize(QSize(740, 720), QSize(700, 600)), QSize(700, 600));
    EXPECT_EQ(WindowFit::scrollingSize(QSize(740, 720), QSize(-5, -5)), QSize(0, 0));
}

// A scroll area fitted to its content shows exactly the bars its size leaves room for: none where the content fits,
// even after it once scrolled, and one beside content taller than the room.
TEST(WindowFit, AFittedScrollAreaShowsTheBarsItsSizeLeavesRoomFor)
{
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(740, 720);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(WindowFit::fitScrollArea(area, content->size(), QSize(1264, 600)));
    QApplication::processEvents();
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
    EXPECT_EQ(area.viewport()->size(), QSize(740, 600));
    EXPECT_EQ(area.verticalScrollBar()->maximum(), 120);

    ASSERT_TRUE(WindowFit::fitScrollArea(area, content->size(), QSize(1264, 900)));
    QApplication::processEvents();
    EXPECT_FALSE(area.verticalScrollBar()->isVisible());
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
    EXPECT_EQ(area.viewport()->size(), content->size());
    EXPECT_FALSE(WindowFit::fitScrollArea(area, content->size(), QSize(1264, 900))) << "nothing changed";
}

} // namespace
