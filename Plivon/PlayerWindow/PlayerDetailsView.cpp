/*
 * Builds the details area: a horizontal splitter holding a scrolling pane with the disc card on
 * the left and the track list on the right, over a background this view paints itself, with an
 * overlay widget kept above the splitter. The view model's disc, row and bonus-flag signals drive
 * updateDisc and updateList. updateDisc makes the card pane once, hands each later disc to the
 * same card, and deletes the pane when no disc can be shown. updateList gives the list its rows,
 * the bonus header's position and title, and the bonus flag.
 */
#include "Plivon/PlayerWindow/PlayerDetailsView.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <algorithm>

#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/PlayerWindow/DarkBackgroundAndShadow.h"
#include "Plivon/PlayerWindow/DiscCardShadow.h"
#include "Plivon/PlayerWindow/TrackListView.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

namespace {

/// The card's pane: scrolls the card up and down when the area is shorter than the card, over the dark background.
/// The pane's width limits are the card's, plus the scroll bar's width while one is shown, so that the card itself
/// always keeps its own limits.
class DiscCardPane final : public QScrollArea {
public:
    explicit DiscCardPane(QWidget* parent = nullptr) : QScrollArea(parent)
    {
        setObjectName("DiscCardPane");
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAlignment(Qt::AlignTop | Qt::AlignLeft);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // The vertical bar's range changes when the card grows taller than the viewport or stops
        // being so, and the limits are then recomputed, so the pane is widened by the bar exactly
        // while it shows.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateWidthLimits(); });
        updateWidthLimits();
    }

    void setCard(QWidget* card)
    {
        setWidget(card);
        // Resizable, the card follows the viewport's width within its own limits; a card taller
        // than the viewport scrolls instead.
        setWidgetResizable(true);
        // Set after setWidget, which turns it on.
        card->setAutoFillBackground(false);
    }

private:
    void updateWidthLimits()
    {
        // A maximum above 0 means there is something to scroll, so the bar shows; if its hint
        // width were 15, the limits would become 735 to 975.
        const int bar = verticalScrollBar()->maximum() > 0 ? verticalScrollBar()->sizeHint().width() : 0;
        setMinimumWidth(PlayerDetailsView::discCardMinimumWidth + bar);
        setMaximumWidth(PlayerDetailsView::discCardMaximumWidth + bar);
    }
};

} // namespace

std::optional<int64_t> PlayerDetailsView::bonusTrackStartIndex(const PlivonKit::AudioDisc& disc)
{
    const auto first = disc.firstBonusTrackIndex();
    if (!first) {
        return std::nullopt;
    }
    // Track indexes skip a number where a cue sheet's track had no index points: the header goes before the first
    // bonus track's place in the list, not before the row whose position equals its index.
    const auto& tracks = disc.tracks();
    // Counts the tracks before the first bonus track: with indexes 1, 2, 4, 5 and a first bonus
    // index of 4, two tracks come first, so the header stands at position 2 and not at 4.
    return static_cast<int64_t>(std::count_if(
        tracks.begin(), tracks.end(), [&](const PlivonKit::AudioTrack& track) { return track.index < *first; }));
}

PlayerDetailsView::PlayerDetailsView(UserSettings& uiSettings, PlayerViewModel& playerVM, DesktopServices& desktop,
                                     QWidget* parent)
    : QWidget(parent), uiSettings_(uiSettings), playerVM_(playerVM), desktop_(desktop)
{
    setObjectName("PlayerDetails");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(smallestHeight);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setFocusPolicy(Qt::NoFocus);
    splitter_->setAutoFillBackground(false);
    trackList_ = new TrackListView(uiSettings_.theme(), playerVM_);
    // A click on the header's icon goes through the player's actions rather than setting the flag
    // here, so the list follows the flag's change signal like any other.
    trackList_->onBonusIconTap = [this] { playerVM_.actions().trigger(PlayerActions::Command::toggleBonusTracks); };
    splitter_->addWidget(trackList_);
    // The list is index 0 while it is alone; when the card is inserted before it, updateDisc sets
    // the factors again for the shifted indexes.
    splitter_->setStretchFactor(0, 1);
    // Made after the splitter, so it starts above it in the stacking order.
    overlay_ = new DarkBackgroundAndShadow::Overlay(this);

    connect(&playerVM_, &PlayerViewModel::loadedDiscIDChanged, this, &PlayerDetailsView::updateDisc);
    connect(&playerVM_, &PlayerViewModel::trackRowDataListChanged, this, &PlayerDetailsView::updateList);
    connect(&playerVM_, &PlayerViewModel::bonusTracksDisabledChanged, this, &PlayerDetailsView::updateList);
    connect(&uiSettings_, &UserSettings::themeChanged, this, &PlayerDetailsView::applyTheme);
    // Brings the view into line with the view model's current state before any signal arrives.
    updateDisc();
}

PlayerDetailsView::~PlayerDetailsView() = default;

bool PlayerDetailsView::showsDisc() const
{
    return !splitter_->isHidden();
}

QSize PlayerDetailsView::sizeHint() const
{
    return QSize(discCardMinimumWidth + 560, 360);
}

DiscInfoView* PlayerDetailsView::makeDiscCard(const std::shared_ptr<const PlivonKit::AudioDisc>& disc)
{
    auto* card = new DiscInfoView(disc, uiSettings_.theme(), playerVM_, desktop_);
    card->setMinimumWidth(discCardMinimumWidth);
    card->setMaximumWidth(discCardMaximumWidth);
    return card;
}

void PlayerDetailsView::updateDisc()
{
    const auto& disc = playerVM_.disc();
    // A loaded disc ID whose disc is null is treated like no disc, so the splitter never shows an
    // empty card.
    const bool show = playerVM_.loadedDiscID().has_value() && disc != nullptr;
    if (!show) {
        // Deleting the pane also takes it out of the splitter, leaving the list alone at index 0;
        // clearing discCard_ makes the next loaded disc build a new card and pane.
        delete cardPane_;
        cardPane_ = nullptr;
        discCard_ = nullptr;
        splitter_->hide();
        trackList_->setContent({}, std::nullopt, std::nullopt, false);
        return;
    }
    // The card stays while discs follow one another, keeping the side it shows and its panels' states.
    if (discCard_) {
        discCard_->setDisc(disc);
    } else {
        discCard_ = makeDiscCard(disc);
        discCard_->setFocusPolicy(Qt::NoFocus);
        auto* pane = new DiscCardPane;
        pane->setCard(new DiscCardShadow(discCard_));
        cardPane_ = pane;
        // Inserted at index 0, the card goes left and the list moves to index 1; a stretch of 0
        // for the card and 1 for the list gives all extra width to the list.
        splitter_->insertWidget(0, cardPane_);
        splitter_->setStretchFactor(0, 0);
        splitter_->setStretchFactor(1, 1);
    }
    splitter_->setGeometry(rect());
    splitter_->show();
    // Raised again so the overlay stays on top of the splitter that has just been shown.
    overlay_->raise();
    // A new disc changes the rows and the bonus section, so the list is refilled here as well as
    // on its own signals.
    updateList();
}

void PlayerDetailsView::updateList()
{
    const auto& disc = playerVM_.disc();
    // The same test as in updateDisc, so the list is empty exactly while the splitter is hidden.
    if (!playerVM_.loadedDiscID() || !disc) {
        trackList_->setContent({}, std::nullopt, std::nullopt, false);
        return;
    }
    std::optional<QString> title;
    // The title is set only when the disc has release metadata with a bonus-tracks title, and
    // stays absent otherwise.
    if (disc->releaseMetadata() && disc->releaseMetadata()->bonusTracksTitle) {
        title = QString::fromStdString(*disc->releaseMetadata()->bonusTracksTitle);
    }
    trackList_->setContent(playerVM_.trackRowDataList(), bonusTrackStartIndex(*disc), title,
                           playerVM_.bonusTracksDisabled());
}

void PlayerDetailsView::applyTheme()
{
    trackList_->setTheme(uiSettings_.theme());
    // The card exists only while a disc shows; a card made later takes the current theme in
    // makeDiscCard.
    if (discCard_) {
        discCard_->setTheme(uiSettings_.theme());
    }
}

void PlayerDetailsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The splitter is in no layout, so it is sized by hand to cover the whole view.
    splitter_->setGeometry(rect());
}

void PlayerDetailsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The splitter, pane, viewport and card all have automatic background filling turned off, so
    // this background shows through them.
    DarkBackgroundAndShadow::paintBackground(painter, QRectF(rect()));
}

} // namespace Plivon
