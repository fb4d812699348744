/*
 * Shows the disc's tracks as a scrolling column of TrackView rows, with a bonus-section header
 * placed before the first bonus track when there is one. setContent reuses row views by track id,
 * creates missing ones and schedules removed ones for deletion, then creates or drops the header,
 * refreshes flags and positions everything through relayout, which walks the item list built by
 * items. refreshFlags recomputes each row's current, paused, repeated and disabled state from the
 * view model whenever it signals a change, and rebinds the row's tap handlers. currentTrackChanged
 * scrolls the new current row into view unless the person scrolled within scrollHold, measured by
 * the settable clock.
 */
#include "Plivon/PlayerWindow/TrackListView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Controls/DividerLine.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Platform/ApplicationScoped.h"

namespace Plivon {

namespace {

/// The list's own room at its sides, beyond the rows' margins.
constexpr double sideInset = 8;
/// The rows' insets above and below (the rows keep them as their margin).
constexpr double rowInset = TrackView::margin;
/// The space after the last row.
constexpr double bottomSpace = 16;

// The header's icon column is one side padding, the 24-point icon width and another side padding;
// the bottom padding is kept under both the icon and the title.
constexpr double headerSidePadding = 16;
constexpr double headerIconWidth = 24;
constexpr double headerBottomPadding = 4;

QFont headerTitleFont()
{
    return systemFont(12, QFont::Normal, false, true);
}

const SymbolImage& headerSymbol()
{
    return applicationScoped([] { return std::make_unique<const SymbolImage>("list.star"); });
}

} // namespace

// MARK: - Items and flags

std::vector<TrackListView::Item> TrackListView::items(size_t rowCount, std::optional<int64_t> bonusTrackStartIndex)
{
    // A header item goes just before the row at bonusTrackStartIndex; a negative index, or one at
    // or past rowCount, adds no header. E.g. 10 rows with index 7 give 11 items, the header at
    // list position 7 and row 7 at 8.
    std::vector<Item> list;
    // One extra slot for the possible header.
    list.reserve(rowCount + 1);
    for (size_t position = 0; position < rowCount; ++position) {
        if (bonusTrackStartIndex && *bonusTrackStartIndex >= 0 &&
            static_cast<uint64_t>(*bonusTrackStartIndex) == position) {
            list.push_back({Item::Kind::bonusHeader, position});
        }
        list.push_back({Item::Kind::row, position});
    }
    return list;
}

TrackView::Flags TrackListView::rowFlags(const RowData& row, size_t position,
                                         const std::optional<PlivonKit::Uuid>& currentTrackID,
                                         PlayerViewModel::State state, PlayerViewModel::RepeatMode repeatMode,
                                         bool bonusTracksDisabled)
{
    TrackView::Flags flags;
    // A row counts as current only while playing or paused: a stopped player marks no row, even
    // with a current track id.
    flags.isCurrent = currentTrackID && *currentTrackID == row.id && state != PlayerViewModel::State::stopped;
    flags.isDisabled = row.isBonus && bonusTracksDisabled;
    // Repeated and paused derive from isCurrent, so they never appear on a row that is not
    // current.
    flags.isRepeated = flags.isCurrent && repeatMode == PlayerViewModel::RepeatMode::track;
    flags.isPaused = flags.isCurrent && state == PlayerViewModel::State::paused;
    // Parity counts row positions, not items, so the alternation carries on across the bonus
    // header.
    flags.isInEvenPosition = position % 2 == 0;
    return flags;
}

// MARK: - Bonus header

TrackListView::BonusHeader::BonusHeader(QWidget* parent) : QWidget(parent)
{
    // Reaches the shared symbol at construction rather than at the first paint.
    headerSymbol();
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrackListView::BonusHeader::setContent(const Theme& theme, std::optional<QString> title, bool bonusTracksDisabled)
{
    // An unchanged accent, title and disabled flag skip the repaint.
    if (theme.accentColor == accent_ && title == title_ && bonusTracksDisabled == disabled_) {
        return;
    }
    accent_ = theme.accentColor;
    title_ = std::move(title);
    disabled_ = bonusTracksDisabled;
    update();
}

Color TrackListView::BonusHeader::contentColor() const
{
    // A disabled section draws in the platform's primary colour, dimmed by disabledOpacity in
    // paintEvent, instead of the accent.
    return disabled_ ? Color::Platform::primary : accent_;
}

double TrackListView::BonusHeader::headerHeight()
{
    // topPadding plus the taller of the icon and the title line, each followed by the bottom
    // padding; e.g. a title line of 15.2 points rounds up to 16 and with padding takes 20.
    const double title = std::ceil(QFontMetricsF(headerTitleFont()).height()) + headerBottomPadding;
    return topPadding + std::max(iconPointSize + headerBottomPadding, title);
}

QRectF TrackListView::BonusHeader::iconRect() const
{
    // The icon's frame with its paddings: the area a click toggles the section in.
    const double height = headerHeight() - topPadding;
    // 16 + 24 + 16 = 56 points wide from the left edge, reaching from topPadding to the header's
    // bottom.
    return QRectF(0, topPadding, headerSidePadding + headerIconWidth + headerSidePadding, height);
}

QRectF TrackListView::BonusHeader::titleRect() const
{
    if (!title_) {
        return {};
    }
    const QRectF icon = iconRect();
    const double lineHeight = std::ceil(QFontMetricsF(headerTitleFont()).height());
    // The title gets what remains after the icon column and two side paddings, one of them before
    // the rule; a narrow header leaves it zero wide, and a long title is elided when painted.
    const double available = std::max(0.0, width() - icon.right() - 2 * headerSidePadding);
    const double width = std::min(available, std::ceil(QFontMetricsF(headerTitleFont()).horizontalAdvance(*title_)));
    // Centred with the icon frame, which leaves the bottom padding below it, so its centre is the
    // column's centre raised by half that padding.
    const double centreY = icon.center().y() - headerBottomPadding / 2;
    return QRectF(icon.right(), centreY - lineHeight / 2, width, lineHeight);
}

QRectF TrackListView::BonusHeader::ruleRect() const
{
    const QRectF icon = iconRect();
    // The rule starts one side padding after the title, or after the icon column without a title,
    // and ends one padding before the right edge; a header too narrow leaves it zero wide.
    const double left = (title_ ? titleRect().right() : icon.right()) + headerSidePadding;
    const double height = 1.5;
    return QRectF(left, icon.center().y() - height / 2, std::max(0.0, width() - headerSidePadding - left), height);
}

QSize TrackListView::BonusHeader::sizeHint() const
{
    // 240 is only a width hint; relayout gives the header the list's real width.
    return QSize(240, static_cast<int>(std::ceil(headerHeight())));
}

void TrackListView::BonusHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(disabled_ ? disabledOpacity : 1.0);
    const Color color = contentColor();

    const QRectF icon = iconRect();
    const QRectF iconFrame(icon.left() + headerSidePadding, icon.top(), headerIconWidth,
                           icon.height() - headerBottomPadding);
    const QSizeF symbol = headerSymbol().sizeForPointSize(iconPointSize);
    // The scale never exceeds 1: a symbol larger than the frame is shrunk to fit, a smaller one is
    // never enlarged.
    const double scale = std::min({1.0, iconFrame.width() / symbol.width(), iconFrame.height() / symbol.height()});
    headerSymbol().paint(
        painter,
        QRectF(iconFrame.center() - QPointF(symbol.width() * scale / 2, symbol.height() * scale / 2), symbol * scale),
        color);

    if (title_) {
        const QRectF rect = titleRect();
        painter.setFont(headerTitleFont());
        painter.setPen(color.toQColor());
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(headerTitleFont()).elidedText(*title_, Qt::ElideRight, rect.width()));
    }

    DividerLine{color, DividerLine::Weight::regular, 0.75, 1.5}.paint(painter, ruleRect());
}

void TrackListView::BonusHeader::mousePressEvent(QMouseEvent* event)
{
    // Only a left press inside the icon column starts a tap; any other press is ignored so it
    // passes on to the parent.
    if (event->button() != Qt::LeftButton || !iconRect().contains(event->position())) {
        event->ignore();
        return;
    }
    pressed_ = true;
}

void TrackListView::BonusHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    // A tap needs both press and release inside the icon column; a release outside only clears
    // pressed_.
    if (iconRect().contains(event->position()) && onIconTap) {
        // The callback is copied before it runs, so it stays alive even if the call replaces
        // onIconTap.
        const auto action = onIconTap;
        action();
    }
}

// MARK: - The list

TrackListView::TrackListView(Theme theme, PlayerViewModel& playerVM, QWidget* parent)
    : QScrollArea(parent), theme_(std::move(theme)), playerVM_(playerVM)
{
    setObjectName("TrackList");
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    // The dark background behind the list shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setFocusPolicy(Qt::NoFocus);
    setWidget(content);
    // With the widget resizable the scroll area matches the content's width to the viewport, while
    // relayout pins its height to exactly the laid-out column.
    setWidgetResizable(true);
    // Set after setWidget, which turns it on.
    content->setAutoFillBackground(false);

    // Both slots are connected in this order, so on a cue change the flags are refreshed before
    // the scroll check runs.
    connect(&playerVM_, &PlayerViewModel::currentCueDataChanged, this, &TrackListView::refreshFlags);
    connect(&playerVM_, &PlayerViewModel::currentCueDataChanged, this, &TrackListView::currentTrackChanged);
    // The scroll bar reports the person's wheel turns, drags and clicks as actions; the list's own scrolling is not.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { lastPersonScroll_ = clock_(); });
    connect(&playerVM_, &PlayerViewModel::stateChanged, this, &TrackListView::refreshFlags);
    connect(&playerVM_, &PlayerViewModel::repeatModeChanged, this, &TrackListView::refreshFlags);
    connect(&playerVM_, &PlayerViewModel::bonusTracksDisabledChanged, this, &TrackListView::refreshFlags);
}

TrackListView::~TrackListView() = default;

void TrackListView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    // Every existing row and the header take the new theme; rows created later receive theme_ at
    // construction.
    for (auto& [id, view] : views_) {
        view->setTheme(theme_);
    }
    if (header_ != nullptr) {
        header_->setContent(theme_, bonusTracksTitle_, bonusTracksDisabled_);
    }
}

void TrackListView::setContent(std::vector<RowData> rows, std::optional<int64_t> bonusTrackStartIndex,
                               std::optional<QString> bonusTracksTitle, bool bonusTracksDisabled)
{
    rows_ = std::move(rows);
    bonusTrackStartIndex_ = bonusTrackStartIndex;
    bonusTracksTitle_ = std::move(bonusTracksTitle);
    bonusTracksDisabled_ = bonusTracksDisabled;

    // Views are kept by track id, so a row whose id stays keeps its widget and only receives the
    // new data.
    std::set<PlivonKit::Uuid> shown;
    for (const RowData& row : rows_) {
        shown.insert(row.id);
        const auto found = views_.find(row.id);
        if (found != views_.end()) {
            found->second->setData(row);
        } else {
            // New views are parented to the content widget and shown at once; relayout gives them
            // their place below.
            auto* view = new TrackView(theme_, row, {}, {}, {}, TrackView::standardHighlightGlowProfile(), widget());
            view->show();
            views_.emplace(row.id, view);
        }
    }
    // Every view whose id is no longer among the rows is removed.
    for (auto it = views_.begin(); it != views_.end();) {
        if (shown.count(it->first) == 0) {
            // A row may be removed from inside its own click: it goes once the event is over.
            it->second->hide();
            it->second->deleteLater();
            it = views_.erase(it);
        } else {
            ++it;
        }
    }

    // The header exists exactly when items places one, i.e. when the bonus index falls on a row.
    const std::vector<Item> entries = items(rows_.size(), bonusTrackStartIndex_);
    const bool wantsHeader = std::any_of(entries.begin(), entries.end(),
                                         [](const Item& item) { return item.kind == Item::Kind::bonusHeader; });
    if (wantsHeader && header_ == nullptr) {
        header_ = new BonusHeader(widget());
        // onBonusIconTap is read at tap time, not when the header is made, so assigning it later
        // still takes effect.
        header_->onIconTap = [this] {
            if (onBonusIconTap) {
                const auto action = onBonusIconTap;
                action();
            }
        };
        header_->show();
    } else if (!wantsHeader && header_ != nullptr) {
        header_->hide();
        // Scheduled for deletion like a removed row, since the header may be dropped from inside
        // its own tap.
        header_->deleteLater();
        header_ = nullptr;
    }
    if (header_ != nullptr) {
        header_->setContent(theme_, bonusTracksTitle_, bonusTracksDisabled_);
    }
    // refreshFlags also binds the tap handlers of views created above; relayout then places rows
    // and header.
    refreshFlags();
    relayout();
}

std::vector<TrackView*> TrackListView::rowViews() const
{
    std::vector<TrackView*> list;
    // Follows the order of rows_, skipping any row without a view.
    for (const RowData& row : rows_) {
        const auto found = views_.find(row.id);
        if (found != views_.end()) {
            list.push_back(found->second);
        }
    }
    return list;
}

TrackListView::BonusHeader* TrackListView::bonusHeader() const
{
    return header_;
}

void TrackListView::refreshFlags()
{
    const auto& currentTrackID = playerVM_.currentCueData().trackID;
    for (size_t position = 0; position < rows_.size(); ++position) {
        const RowData& row = rows_[position];
        const auto found = views_.find(row.id);
        if (found == views_.end()) {
            continue;
        }
        const TrackView::Flags flags = rowFlags(row, position, currentTrackID, playerVM_.state(),
                                                playerVM_.repeatMode(), playerVM_.bonusTracksDisabled());
        TrackView* view = found->second;
        view->setFlags(flags);
        // Rebound on every refresh because the closures capture isCurrent and the row by value; a
        // closure left from an earlier state would play or pause with an outdated current flag.
        view->setOnIconTap([this, isCurrent = flags.isCurrent, row] { handleIconTap(isCurrent, row); });
        view->setOnDoubleTap([this, row] { handleDoubleTap(row); });
    }
}

void TrackListView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void TrackListView::relayout()
{
    QWidget* content = widget();
    const double width = viewport()->width();
    // Each row's slot is the TrackView frame plus its inset above and below.
    const double rowPitch = TrackView::frameHeight() + 2 * rowInset;
    double y = 0;
    for (const Item& item : items(rows_.size(), bonusTrackStartIndex_)) {
        if (item.kind == Item::Kind::bonusHeader) {
            if (header_ != nullptr) {
                const double height = BonusHeader::headerHeight();
                // The header sits rowInset below y and takes headerHeight + 2 · rowInset of the
                // column, the same insets a row keeps.
                header_->setGeometry(static_cast<int>(sideInset), static_cast<int>(std::round(y + rowInset)),
                                     static_cast<int>(std::max(0.0, width - 2 * sideInset)),
                                     static_cast<int>(std::ceil(height)));
                y += height + 2 * rowInset;
            }
            // Without a header widget the header item takes no room.
            continue;
        }
        const auto found = views_.find(rows_[item.rowPosition].id);
        if (found != views_.end()) {
            // Rows start TrackView::margin to the left of sideInset and are 2 · margin wider, so
            // the frame inside their margin lines up with the header at sideInset.
            found->second->setGeometry(static_cast<int>(sideInset - TrackView::margin), static_cast<int>(std::round(y)),
                                       static_cast<int>(std::max(0.0, width - 2 * sideInset + 2 * TrackView::margin)),
                                       static_cast<int>(std::round(rowPitch)));
        }
        // y advances even for a row without a view, so the rows after it keep their places.
        y += rowPitch;
    }
    y += bottomSpace;
    // Minimum and maximum are set to the same value, pinning the content's height to the column
    // plus bottomSpace.
    const int height = static_cast<int>(std::ceil(y));
    content->setMinimumHeight(height);
    content->setMaximumHeight(height);
    // At once, not at the scroll area's next layout pass: the rows are where the pointer finds them right away.
    content->resize(viewport()->width(), height);
}

void TrackListView::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void TrackListView::currentTrackChanged()
{
    const auto& trackID = playerVM_.currentCueData().trackID;
    if (trackID == shownTrackID_) {
        return;
    }
    shownTrackID_ = trackID;
    // Within scrollHold of the person's last scroll the list does not move; shownTrackID_ is
    // already updated, so this track is not revealed later either.
    if (lastPersonScroll_ && clock_() - *lastPersonScroll_ < scrollHold) {
        return;
    }
    revealCurrentTrack();
}

void TrackListView::revealCurrentTrack()
{
    const auto& trackID = playerVM_.currentCueData().trackID;
    if (!trackID) {
        return;
    }
    const auto found = views_.find(*trackID);
    if (found == views_.end()) {
        return;
    }
    const QRect row = found->second->geometry();
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    // A row above the viewport or taller than it is aligned to the top; a row past the bottom is
    // scrolled up just enough to show its last pixel; a fully visible row leaves the scroll alone.
    // E.g. value 100, viewport 200, row 280 to 319: 319 ≥ 300, so the value becomes 319 + 1 − 200
    // = 120.
    if (row.top() < top || row.height() > height) {
        bar->setValue(row.top());
    } else if (row.bottom() >= top + height) {
        bar->setValue(row.bottom() + 1 - height);
    }
}

void TrackListView::handleIconTap(bool isCurrent, const RowData& row)
{
    // isCurrent is the flag captured at the last refreshFlags, which reruns on each cue and state
    // change.
    playerVM_.playOrPauseTrack(row.index, isCurrent);
}

void TrackListView::handleDoubleTap(const RowData& row)
{
    playerVM_.playTrack(row.index);
}

} // namespace Plivon
