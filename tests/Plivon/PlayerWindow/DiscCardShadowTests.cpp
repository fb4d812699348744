// The disc card's shadow is kept: a repaint inside the card (the corner button lighting up) paints only around what
// changed and casts no shadow; a changed shape casts its part again, to the pixels the whole card's cast would give;
// a turn between unchanged faces casts none; and the premise of it all, that no widget of the card fills its
// rectangle (so every repaint in the card reaches the view under it), holds on both faces with every panel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPaintEvent>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Plivon/DiscPanels/DiscCardCornerButton.h"
#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/DiscPanels/DiscInfoFrontView.h"
#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/PlayerWindow/DiscCardShadow.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "tests/Plivon/PlayerWindow/PlayerWindowTestSupport.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

using Plivon::DiscCardShadow;
using Plivon::PlayerDetailsView;

namespace {

/// The player details of the twelve-track disc, shown (offscreen) at 1280 by 500 points and painted once.
struct ShownDetails {
    ShownDetails()
    {
        harness.insert(PlivonTest::twelveTrackDisc());
        details.resize(1280, 500);
        details.show();
        QApplication::processEvents();
    }

    Plivon::DiscInfoView& card() const { return *details.discCard(); }
    DiscCardShadow& shadow() const { return *static_cast<DiscCardShadow*>(card().parentWidget()); }

    PlivonTest::WindowHarness harness;
    PlivonTest::RecordingDesktopServices desktop;
    PlayerDetailsView details{harness.settings, harness.vm(), desktop};
};

/// Records the regions a widget is asked to paint.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintRecorder() override { widget_.removeEventFilter(this); }
    QRegion painted;
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++count;
        }
        return false;
    }

private:
    QWidget& widget_;
};

void hover(Plivon::DiscCardCornerButton& button, bool inside)
{
    if (inside) {
        const QPointF at = button.iconRect().center();
        QEnterEvent enter(at, button.mapTo(button.window(), at), button.mapToGlobal(at));
        QApplication::sendEvent(&button, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
    }
}

// (The shadow was a graphics effect on the card, which drew the whole card again at every repaint inside it.)
TEST(DiscCardShadow, AChildsRepaintRepaintsOnlyAroundIt)
{
    ShownDetails shown;
    Plivon::DiscCardCornerButton& button = *shown.card().cornerButton();
    PaintRecorder front(*shown.card().front());
    hover(button, true);
    QApplication::processEvents();
    EXPECT_EQ(button.color(), shown.card().theme().accentColor);
    hover(button, false);
    QApplication::processEvents();
    // The front (under the button) is drawn again only near the button: for the screen, and to see whether the
    // card's shape changed there.
    ASSERT_GT(front.count, 0);
    const int room = 2 * static_cast<int>(std::ceil(Plivon::ButtonShadowViewModifier::reach())) + 8;
    const QRect near = button.geometry().adjusted(-room, -room, room, room);
    EXPECT_TRUE(near.contains(front.painted.boundingRect()))
        << front.painted.boundingRect().width() << "×" << front.painted.boundingRect().height();
}

TEST(DiscCardShadow, AChangeOfColourOrNoChangeCastsNoShadow)
{
    ShownDetails shown;
    Plivon::DiscCardCornerButton& button = *shown.card().cornerButton();
    const int casts = shown.shadow().castCount();
    EXPECT_GE(casts, 1);
    hover(button, true);
    QApplication::processEvents();
    hover(button, false);
    QApplication::processEvents();
    // A colour is no shape.
    EXPECT_EQ(shown.shadow().castCount(), casts);
    // A repaint of the whole card that changes nothing casts nothing either.
    shown.card().update();
    QApplication::processEvents();
    EXPECT_EQ(shown.shadow().castCount(), casts);
}

/// The largest difference of any channel of two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(DiscCardShadow, AChangedShapeCastsItsPartAsTheWholeCardWould)
{
    ShownDetails shown;
    DiscCardShadow& shadow = shown.shadow();
    const int casts = shadow.castCount();
    // Another icon in the corner: a new shape, in the button's rectangle only.
    shown.card().cornerButton()->setIcon(Plivon::DiscCardCornerButton::Icon::folderCircle);
    QApplication::processEvents();
    EXPECT_EQ(shadow.castCount(), casts + 1) << "the part around the button";

    // What the view keeps and paints (the card at rest, unchanged since: nothing is cast for it)…
    const QImage kept = PlivonTest::renderWidget(shadow, 1.0);
    EXPECT_EQ(shadow.castCount(), casts + 1);
    // …is what a whole cast of the card as it is now paints (a cast for another ratio, then this one).
    PlivonTest::renderWidget(shadow, 2.0);
    const QImage whole = PlivonTest::renderWidget(shadow, 1.0);
    EXPECT_EQ(shadow.castCount(), casts + 3);
    ASSERT_EQ(kept.size(), whole.size());
    EXPECT_LE(largestDifference(kept, whole), 1);
    // And the button's new shape casts a shadow: below and right of the icon the ground is darker than without one.
    const QRectF icon = shown.card().cornerButton()->geometry();
    EXPECT_GT(PlivonTest::pixelAt(kept, icon.center() + QPointF(3, 8)).alpha(), 0);
}

TEST(DiscCardShadow, ATurnBetweenUnchangedFacesCastsNoShadow)
{
    ShownDetails shown;
    Plivon::DiscInfoView& card = shown.card();
    DiscCardShadow& shadow = shown.shadow();
    const auto turnAndRest = [&](double rest) {
        card.setFlipTime(0.5);
        QApplication::processEvents();
        EXPECT_TRUE(card.isTurning());
        card.setFlipTime(rest);
        QApplication::processEvents();
    };
    // The first turn casts both faces' shadows, and resting on the back casts the card's at rest anew.
    const int before = shadow.castCount();
    turnAndRest(1);
    const int afterFirst = shadow.castCount();
    EXPECT_EQ(afterFirst - before, 3) << "both faces, and the back at rest";
    turnAndRest(0);
    turnAndRest(1);
    turnAndRest(0);
    // Both faces are kept: the later turns cast nothing for them; resting on the other side casts the card's.
    EXPECT_EQ(shadow.castCount() - afterFirst, 3);
    const int atFront = shadow.castCount();
    turnAndRest(0);
    EXPECT_EQ(shadow.castCount(), atFront) << "a turn called off, back to an unchanged side";
}

TEST(DiscCardShadow, NoWidgetOfTheCardFillsItsRectangle)
{
    ShownDetails shown;
    Plivon::DiscInfoView& card = shown.card();
    ASSERT_NE(card.back(), nullptr);
    // Every panel of the back built and shown once.
    for (auto tab : {Plivon::DiscInfoBackView::CustomTab::musicBrainz, Plivon::DiscInfoBackView::CustomTab::accurateRip,
                     Plivon::DiscInfoBackView::CustomTab::inspector}) {
        card.back()->setSelectedTab(tab);
    }
    std::vector<QWidget*> widgets{&card};
    for (QWidget* widget : card.findChildren<QWidget*>()) {
        widgets.push_back(widget);
    }
    for (QWidget* widget : widgets) {
        SCOPED_TRACE(widget->metaObject()->className() + std::string(" ") + widget->objectName().toStdString());
        EXPECT_FALSE(widget->autoFillBackground());
        EXPECT_FALSE(widget->testAttribute(Qt::WA_OpaquePaintEvent));
    }
}

} // namespace
