// Every clickable control of the player window answers where it is drawn: at the centre of each control (toolbar
// buttons, the middle bar's buttons and dial, the rate strip, the display's cells and navigator, the card's corner
// button, the track rows and the bonus header), and just inside each side of those drawn as a box, the window's
// widget under the pointer is that control (no neighbour's glow room lies over it), and a click sent to the window
// there reaches it and is taken by it (it goes no further up), with the control's effect where one can be seen.
// Walked at the window's smallest size and at a large one; the program runs once at pixel ratio 1 and once more at
// ratio 2 (see tests/CMakeLists.txt).

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Controls/AudioVolumeDialView.h"
#include "Plivon/Controls/RulerSlider.h"
#include "Plivon/DiscPanels/DiscCardCornerButton.h"
#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DisplayView.h"
#include "Plivon/PlayerWindow/PlaybackRateControlView.h"
#include "Plivon/PlayerWindow/PlayerBottomBarView.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"
#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "Plivon/PlayerWindow/ToolbarButton.h"
#include "Plivon/PlayerWindow/TrackListView.h"
#include "Plivon/PlayerWindow/TrackView.h"
#include "Plivon/Shell/MainWindow.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "tests/Plivon/PlayerWindow/PlayerWindowTestSupport.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

namespace {

using Plivon::DisplayPlaybackView;

class NoOpenActions final : public Plivon::DiscOpenActions {
public:
    void openDocument() override { ++requests; }
    void openFolderAsDisc() override { ++requests; }
    void openDroppedItem(const PlivonKit::Url&) override {}
    int requests = 0;
};

/// The player window with a twelve-track disc (a bonus section of three), the rate controls and the amplifier on.
struct PlayerWindow {
    explicit PlayerWindow(QSize size)
    {
        harness.vm().setRateControlsEnabled(true);
        harness.vm().setAmplifierEnabled(true);
        harness.insert(PlivonTest::twelveTrackDisc());
        view = new Plivon::PlayerView(harness.settings, harness.vm(), actions, desktop);
        window = std::make_unique<Plivon::MainWindow>(PlivonTest::settingsStore(), view);
        window->resize(size.expandedTo(window->minimumSizeHint()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }

    Plivon::PlayerToolbar& toolbar() const { return *static_cast<Plivon::PlayerToolbar*>(view->toolbarArea()); }
    Plivon::PlayerMiddleBarView& middleBar() const
    {
        return *static_cast<Plivon::PlayerMiddleBarView*>(view->middleBar());
    }
    Plivon::PlaybackRateControlView& rateStrip() const { return *middleBar().rateControl(); }
    Plivon::DisplayView& display() const { return *static_cast<Plivon::DisplayView*>(view->displayArea()); }
    Plivon::PlayerDetailsView& details() const { return *static_cast<Plivon::PlayerDetailsView*>(view->detailsArea()); }
    Plivon::PlayerBottomBarView& bottomBar() const
    {
        return *static_cast<Plivon::PlayerBottomBarView*>(view->bottomBar());
    }
    int64_t currentTrack() const
    {
        const auto& disc = harness.player->disc();
        return disc->cues()[static_cast<size_t>(harness.player->currentCueIndex())].trackIndex;
    }

    PlivonTest::WindowHarness harness;
    NoOpenActions actions;
    PlivonTest::RecordingDesktopServices desktop;
    Plivon::PlayerView* view = nullptr;
    std::unique_ptr<Plivon::MainWindow> window;
};

/// The area where a control is drawn and answers (its own coordinates); `whole` when every point of it answers
/// (probed at its centre and just inside the middle of each side), else only its centre is probed.
struct Area {
    QRectF rect;
    bool whole = true;
};

/// One control: the widget that must answer, where it is drawn, how it is clicked, and what the click must have
/// done (none: the press is taken, nothing more to see).
struct Control {
    std::string name;
    std::function<QWidget*(PlayerWindow&)> widget;
    std::function<Area(PlayerWindow&, QWidget&)> area;
    enum class Click { single, twice, none } click = Click::single;
    std::function<void(PlayerWindow&)> prepare = {};
    std::function<bool(PlayerWindow&)> effect = {};
    /// The click changes what other controls show or where they are (the disc, the bonus section): a window of its
    /// own. The others share one, their clicks changing nothing another control's check depends on.
    bool ownWindow = false;
};

/// Only the point itself.
Area pointArea(QPointF point)
{
    return {QRectF(point, QSizeF(0, 0)), false};
}

Area symbolButtonArea(PlayerWindow&, QWidget& widget)
{
    return {static_cast<Plivon::SymbolButton&>(widget).frameRect()};
}

Area wholeWidget(PlayerWindow&, QWidget& widget)
{
    return {QRectF(widget.rect())};
}

/// The player plays `track`.
bool plays(PlayerWindow& w, int64_t track)
{
    w.harness.main->runUntilIdle();
    return w.harness.player->state() == PlivonKit::AudioDiscPlayer::State::playing && w.currentTrack() == track;
}

std::vector<Control> toolbarControls()
{
    std::vector<Control> controls;
    using Command = Plivon::PlayerActions::Command;
    for (Command command : Plivon::toolbarCommands) {
        Control control;
        control.name = "toolbar button " + std::to_string(static_cast<int>(command));
        // The rate-controls and amplifier buttons hide the rate strip and the volume dial.
        control.ownWindow = command == Command::eject || command == Command::toggleBonusTracks ||
                            command == Command::toggleRateControls || command == Command::toggleAmplifier;
        control.widget = [command](PlayerWindow& w) -> QWidget* { return w.toolbar().button(command); };
        control.area = [](PlayerWindow&, QWidget& widget) {
            return Area{static_cast<Plivon::ToolbarButton&>(widget).iconRect()};
        };
        controls.push_back(std::move(control));
    }
    return controls;
}

std::vector<Control> middleBarControls()
{
    std::vector<Control> controls;
    controls.push_back({"dim button", [](PlayerWindow& w) -> QWidget* { return w.middleBar().dimButton(); },
                        symbolButtonArea, Control::Click::single, {},
                        [](PlayerWindow& w) { return w.harness.settings.displayBrightness() == 0.5; }});
    controls.push_back({"brighten button",
                        [](PlayerWindow& w) -> QWidget* { return w.middleBar().brightenButton(); }, symbolButtonArea,
                        Control::Click::single,
                        [](PlayerWindow& w) { w.harness.settings.setDisplayBrightness(0.25); },
                        [](PlayerWindow& w) { return w.harness.settings.displayBrightness() == 0.5; }});
    controls.push_back({"volume dial's knob", [](PlayerWindow& w) -> QWidget* { return w.middleBar().volumeDial(); },
                        [](PlayerWindow&, QWidget& widget) {
                            auto& dial = static_cast<Plivon::AudioVolumeDialView&>(widget);
                            return pointArea(dial.areaOrigin() + Plivon::AudioVolumeDialView::Geometry::knobCentre());
                        },
                        Control::Click::twice, {}, [](PlayerWindow& w) { return w.harness.player->volume() == 0.0f; }});
    controls.push_back({"rate reset button",
                        [](PlayerWindow& w) -> QWidget* { return w.rateStrip().resetButton(); }, symbolButtonArea,
                        Control::Click::single, [](PlayerWindow& w) { w.harness.player->setPlaybackRate(2.0f); },
                        [](PlayerWindow& w) { return w.harness.player->playbackRate() == 1.0f; }});
    controls.push_back({"rate text", [](PlayerWindow& w) -> QWidget* { return w.rateStrip().rateTextView(); },
                        wholeWidget, Control::Click::twice,
                        [](PlayerWindow& w) { w.harness.player->setPlaybackRate(2.0f); },
                        [](PlayerWindow& w) { return w.harness.player->playbackRate() == 1.0f; }});
    controls.push_back({"rate ruler", [](PlayerWindow& w) -> QWidget* { return w.rateStrip().ruler(); },
                        [](PlayerWindow& w, QWidget&) {
                            const Plivon::RulerSlider& ruler = *w.rateStrip().ruler();
                            const QRectF strip =
                                Plivon::RulerSlider::Geometry(ruler.configuration(), std::nullopt).stripRect();
                            // Two-thirds along: 2.0 (the cursor rests at 1.0, a third along).
                            return pointArea(ruler.rulerOrigin() +
                                             QPointF(strip.left() + strip.width() * 2 / 3, strip.center().y()));
                        },
                        Control::Click::single, {},
                        [](PlayerWindow& w) { return std::abs(w.harness.player->playbackRate() - 2.0f) < 0.015f; }});
    controls.push_back({"rate presets button",
                        [](PlayerWindow& w) -> QWidget* { return w.rateStrip().presetsButton(); }, symbolButtonArea,
                        Control::Click::single, {},
                        [](PlayerWindow& w) { return w.rateStrip().presetsMenu()->isVisible(); }});
    return controls;
}

std::vector<Control> displayControls()
{
    std::vector<Control> controls;
    for (DisplayPlaybackView::Item item : DisplayPlaybackView::allItems) {
        // The digits and the CD-DA mark are no buttons.
        if (item == DisplayPlaybackView::Item::trackNumbers || item == DisplayPlaybackView::Item::cdda) {
            continue;
        }
        controls.push_back({"display cell " + std::to_string(static_cast<int>(item)),
                            [](PlayerWindow& w) -> QWidget* { return &w.display().playbackView(); },
                            [item](PlayerWindow&, QWidget& widget) {
                                auto& panel = static_cast<DisplayPlaybackView&>(widget);
                                // A group answers on its cells: the centre of its frame may fall between them.
                                const QRectF frame = panel.itemRect(item);
                                for (double dx : {0.0, -0.25, 0.25, -0.4, 0.4}) {
                                    const QPointF at(frame.center().x() + dx * frame.width(), frame.center().y());
                                    if (panel.itemAt(at) == item) {
                                        return pointArea(at);
                                    }
                                }
                                ADD_FAILURE() << "no point of the item's frame answers";
                                return pointArea(frame.center());
                            },
                            Control::Click::single, {}, {}, item == DisplayPlaybackView::Item::bonus});
    }
    // The navigator's segments: the first, one inside and the last of the main section (before the bonus tracks).
    for (size_t marker : {0u, 4u, 8u}) {
        controls.push_back(
            {"navigator segment " + std::to_string(marker),
             [](PlayerWindow& w) -> QWidget* { return &w.display().navigatorView(); },
             [marker](PlayerWindow&, QWidget& widget) {
                 auto& navigator = static_cast<Plivon::DiscNavigatorView&>(widget);
                 const Plivon::DiscNavigatorContent& content = *navigator.content();
                 const QRectF region = content.segmentRegion(content.markers().at(marker),
                                                             navigator.contentRect().width());
                 return Area{region.translated(navigator.contentRect().topLeft())};
             },
             Control::Click::single, {},
             [marker](PlayerWindow& w) {
                 const Plivon::DiscNavigatorContent& content = *w.display().navigatorView().content();
                 const auto tag = static_cast<size_t>(content.markers().at(marker).tag);
                 return plays(w, content.cachedCues().at(tag).trackIndex);
             }});
    }
    return controls;
}

std::vector<Control> detailsControls()
{
    std::vector<Control> controls;
    controls.push_back({"card corner button",
                        [](PlayerWindow& w) -> QWidget* { return w.details().discCard()->cornerButton(); },
                        [](PlayerWindow&, QWidget& widget) {
                            return Area{static_cast<Plivon::DiscCardCornerButton&>(widget).iconRect()};
                        },
                        Control::Click::single, {},
                        [](PlayerWindow& w) { return w.details().discCard()->showDetailedInfo(); }});
    for (size_t row : {0u, 1u, 2u}) {
        const auto rowView = [row](PlayerWindow& w) -> QWidget* { return w.details().trackList()->rowViews().at(row); };
        controls.push_back({"track row " + std::to_string(row) + " number", rowView,
                            [](PlayerWindow&, QWidget& widget) {
                                return Area{static_cast<Plivon::TrackView&>(widget).widgetLayout().numberCell};
                            },
                            Control::Click::single, {},
                            [row](PlayerWindow& w) { return plays(w, static_cast<int64_t>(row)); }});
        controls.push_back({"track row " + std::to_string(row) + " title", rowView,
                            [](PlayerWindow&, QWidget& widget) {
                                return Area{static_cast<Plivon::TrackView&>(widget).widgetLayout().textArea};
                            },
                            Control::Click::twice, {},
                            [row](PlayerWindow& w) { return plays(w, static_cast<int64_t>(row)); }});
    }
    controls.push_back({"bonus header icon",
                        [](PlayerWindow& w) -> QWidget* { return w.details().trackList()->bonusHeader(); },
                        [](PlayerWindow&, QWidget& widget) {
                            return Area{static_cast<Plivon::TrackListView::BonusHeader&>(widget).iconRect()};
                        },
                        Control::Click::single, {},
                        [](PlayerWindow& w) { return w.harness.player->bonusTracksDisabled(); }, true});
    // Not clickable, but the readout's tooltip must be found at its centre.
    controls.push_back({"buffer readout", [](PlayerWindow& w) -> QWidget* { return w.bottomBar().readout(); },
                        wholeWidget, Control::Click::none});
    return controls;
}

/// Records every widget a mouse press or double click is delivered to, in order (a press a widget ignores goes
/// on to its parent).
class PressRecorder final : public QObject {
public:
    PressRecorder() { qApp->installEventFilter(this); }
    ~PressRecorder() override { qApp->removeEventFilter(this); }
    std::vector<QPointer<QObject>> receivers;
    QEvent::Type type = QEvent::MouseButtonPress;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type && watched->isWidgetType()) {
            receivers.emplace_back(watched);
        }
        return false;
    }
};

/// The pixel ratio the run asked for (tests/CMakeLists.txt runs the walk once more at 2).
double expectedRatio()
{
    const QString factor = qEnvironmentVariable("PLIVON_TEST_SCALE_FACTOR");
    return factor.isEmpty() ? 1.0 : factor.toDouble();
}

/// The control's checks in window `w`.
void checkControl(const Control& control, PlayerWindow& w)
{
    ASSERT_DOUBLE_EQ(w.window->windowHandle()->devicePixelRatio(), expectedRatio());
    if (control.prepare) {
        control.prepare(w);
        QApplication::processEvents();
    }
    QWidget* widget = control.widget(w);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    // A row or header below the list's fold is scrolled to first, as a person would.
    for (QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* scrollArea = qobject_cast<QScrollArea*>(parent)) {
            scrollArea->ensureWidgetVisible(widget, 0, 0);
            QApplication::processEvents();
        }
    }
    const Area area = control.area(w, *widget);
    const auto windowPoint = [&](QPointF point) {
        return widget->mapTo(w.window.get(), QPoint(static_cast<int>(std::floor(point.x())),
                                                     static_cast<int>(std::floor(point.y()))));
    };
    const QPoint at = windowPoint(area.rect.center());
    ASSERT_TRUE(w.window->rect().contains(at)) << at.x() << "," << at.y();
    std::vector<QPointF> probes{area.rect.center()};
    if (area.whole) {
        // Just inside each side: a neighbour's margin must not cover the control's edge either.
        const QRectF inside = area.rect.adjusted(1, 1, -1, -1);
        probes.insert(probes.end(), {QPointF(inside.left(), inside.center().y()),
                                     QPointF(inside.right(), inside.center().y()),
                                     QPointF(inside.center().x(), inside.top()),
                                     QPointF(inside.center().x(), inside.bottom())});
    }
    for (QPointF probe : probes) {
        QWidget* found = w.window->childAt(windowPoint(probe));
        EXPECT_EQ(found, widget) << "at " << probe.x() << "," << probe.y() << " of the control, found "
                                 << (found ? found->metaObject()->className() : "nothing");
    }
    if (control.click == Control::Click::none) {
        return;
    }
    PressRecorder recorder;
    recorder.type = control.click == Control::Click::twice ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
    if (control.click == Control::Click::twice) {
        QTest::mouseDClick(w.window->windowHandle(), Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(w.window->windowHandle(), Qt::LeftButton, {}, at);
    }
    QApplication::processEvents();
    // Delivered to the control, which took it.
    ASSERT_FALSE(recorder.receivers.empty());
    EXPECT_EQ(recorder.receivers.front().data(), widget);
    EXPECT_EQ(recorder.receivers.size(), 1u) << "the control let the press go on to its parents";
    if (control.effect) {
        EXPECT_TRUE(control.effect(w));
    }
}

/// Closes a menu a click opened: it would take the next click.
void closePopups()
{
    for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;
         popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    QApplication::processEvents();
}

TEST(PlayerWindowControls, EveryControlAnswersWhereItIsDrawn)
{
    std::vector<Control> controls = toolbarControls();
    for (auto* more : {middleBarControls, displayControls, detailsControls}) {
        std::vector<Control> added = more();
        controls.insert(controls.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    }
    // The window at its smallest size and at a large one.
    for (QSize size : {QSize(0, 0), QSize(1600, 1100)}) {
        PlayerWindow shared(size);
        for (const Control& control : controls) {
            SCOPED_TRACE(control.name + " in a window of " + std::to_string(shared.window->width()) + "×" +
                         std::to_string(shared.window->height()));
            if (control.ownWindow) {
                PlayerWindow own(size);
                checkControl(control, own);
            } else {
                checkControl(control, shared);
            }
            closePopups();
        }
    }
}

} // namespace
