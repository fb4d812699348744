#pragma once
// The large area between the middle and bottom bars: the disc card and the track list of the loaded disc side by side
// in a splitter the user can drag, over the dark background with its shadow strips. Without a loaded disc (or while
// the view model names a disc the player no longer holds) the splitter is hidden and only the background shows.
//
// The disc card keeps a width of 720 to 960 points, and casts the small drop shadow of raised controls; the track list
// takes the rest. The area is the first part of the window to give up height on a small screen: down to
// `smallestHeight`, the list and the card (in a pane of its own, as tall as the face it shows needs: the back's panels
// scroll their own content, so one scroll bar shows beside the back) then scroll. The card is made with the first
// disc and handed every next one, so the side it shows and its panels' states last until no disc is loaded. The
// bonus header stands before the list position of the disc's first bonus track as the disc model validates it (a
// release index that names no track with a cue gives no header). A click on the header's icon flips the player's
// bonus-tracks flag.
//
// The view follows the view model (disc, rows, bonus flag) and the interface settings (theme) by their signals.

#include <QWidget>

#include <memory>
#include <optional>

#include "PlivonKit/Disc/AudioDisc.h"

class QScrollArea;
class QSplitter;

namespace Plivon {

class DesktopServices;
class DiscInfoView;
class PlayerViewModel;
class TrackListView;
class UserSettings;

class PlayerDetailsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int discCardMinimumWidth = 720;
    static constexpr int discCardMaximumWidth = 960;
    /// Two track rows and the top of the card.
    static constexpr int smallestHeight = 128;

    /// The list position before which the bonus header stands: the position in the disc's track order of its
    /// validated first bonus track; absent when the disc has no valid bonus section.
    static std::optional<int64_t> bonusTrackStartIndex(const PlivonKit::AudioDisc& disc);

    /// The settings, view model and desktop services (the disc card's file manager, clipboard and browser) must
    /// outlive the view.
    PlayerDetailsView(UserSettings& uiSettings, PlayerViewModel& playerVM, DesktopServices& desktop,
                      QWidget* parent = nullptr);
    ~PlayerDetailsView() override;

    /// The splitter; hidden without a disc.
    QSplitter* splitter() const { return splitter_; }
    /// The splitter's left pane: the card, scrolled when the area is shorter than the card; null without a disc.
    QScrollArea* discCardPane() const { return cardPane_; }
    /// The disc card (left pane; null without a disc) and the track list (right pane).
    DiscInfoView* discCard() const { return discCard_; }
    TrackListView* trackList() const { return trackList_; }
    /// Whether the panes are shown.
    bool showsDisc() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DiscInfoView* makeDiscCard(const std::shared_ptr<const PlivonKit::AudioDisc>& disc);
    void updateDisc();
    void updateList();
    void applyTheme();

    UserSettings& uiSettings_;
    PlayerViewModel& playerVM_;
    DesktopServices& desktop_;
    QSplitter* splitter_ = nullptr;
    QScrollArea* cardPane_ = nullptr;
    DiscInfoView* discCard_ = nullptr;
    TrackListView* trackList_ = nullptr;
    QWidget* overlay_ = nullptr;
};

} // namespace Plivon
