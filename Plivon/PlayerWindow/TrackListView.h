#pragma once
// The right pane of the player details: a scrolling list with one TrackView per entry of the view model's track rows
// (the player's playing sequence), a bonus-section header before the row at the bonus section's list position, and
// 16 points of space after the last row. The list shows through to the dark background behind it.
//
// The owner hands in the rows and the bonus values (`setContent`); the list reads the current track, transport state,
// repeat mode and bonus flag from the view model and follows their signals. Rows are kept by their id, so a row keeps
// its hover state across updates. A click on a row's number plays the track (or pauses and resumes the current one);
// a double click on its text plays it; a click on the header's icon calls `onBonusIconTap`.
//
// The header stays at its list position whatever track the sequence puts there (with shuffle on, the rows before it
// need not be the disc's first tracks).
//
// The playing track stays in view: when the current track changes, the list scrolls the least that shows its row
// whole, unless the person scrolled the list within the last `scrollHold` (the time is read from a clock that tests
// replace).

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Plivon/PlayerWindow/TrackView.h"
#include "Plivon/Themes/Theme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

class TrackListView : public QScrollArea {
    Q_OBJECT

public:
    using RowData = PlayerViewModel::TrackRowData;

    /// One entry of the list: the bonus header, or the row at a position of the row list.
    struct Item {
        enum class Kind { bonusHeader, row };
        Kind kind = Kind::row;
        size_t rowPosition = 0;
        bool operator==(const Item&) const = default;
    };
    /// The entries for `rowCount` rows: the header (when there is a start index below the row count) right before the
    /// row at that position.
    static std::vector<Item> items(size_t rowCount, std::optional<int64_t> bonusTrackStartIndex);

    /// The flags of the row at `position` for the view model's current track, state, repeat mode and bonus flag.
    static TrackView::Flags rowFlags(const RowData& row, size_t position,
                                     const std::optional<PlivonKit::Uuid>& currentTrackID, PlayerViewModel::State state,
                                     PlayerViewModel::RepeatMode repeatMode, bool bonusTracksDisabled);

    /// The bonus-section header: the "list.star" icon (a click on it toggles the section), the section's title and
    /// a rule, faint while the section is switched off.
    class BonusHeader : public QWidget {
    public:
        static constexpr double topPadding = 16;
        static constexpr double iconPointSize = 24;
        static constexpr double disabledOpacity = 0.21;

        explicit BonusHeader(QWidget* parent = nullptr);
        void setContent(const Theme& theme, std::optional<QString> title, bool bonusTracksDisabled);
        std::function<void()> onIconTap;

        /// The colour of the icon, title and rule: primary while the section is off, else the accent colour.
        Color contentColor() const;
        bool bonusTracksDisabled() const { return disabled_; }
        const std::optional<QString>& title() const { return title_; }
        QRectF iconRect() const;
        QRectF titleRect() const;
        QRectF ruleRect() const;
        static double headerHeight();

        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;

    private:
        Color accent_;
        std::optional<QString> title_;
        bool disabled_ = false;
        bool pressed_ = false;
    };

    /// `playerVM` must outlive the list.
    TrackListView(Theme theme, PlayerViewModel& playerVM, QWidget* parent = nullptr);
    ~TrackListView() override;

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    /// The rows in display order, the list position before which the bonus header stands (none: no header), the
    /// header's title, and whether the bonus section is switched off.
    void setContent(std::vector<RowData> rows, std::optional<int64_t> bonusTrackStartIndex,
                    std::optional<QString> bonusTracksTitle, bool bonusTracksDisabled);
    std::function<void()> onBonusIconTap;

    const std::vector<RowData>& rows() const { return rows_; }
    /// The row views in list order.
    std::vector<TrackView*> rowViews() const;
    /// The header; null while the list shows none.
    BonusHeader* bonusHeader() const;
    /// The list's content widget (rows and header are its children).
    QWidget* content() const { return widget(); }

    /// A click on the number of `row`, built when it was `isCurrent`: toggles the pause of the current track, else
    /// plays the track from its first index; nothing without a disc.
    void handleIconTap(bool isCurrent, const RowData& row);
    /// A double click on `row`: plays the track from its first index.
    void handleDoubleTap(const RowData& row);

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// The clock the list times the person's scrolling with; the steady clock unless replaced.
    void setClock(Clock clock);
    /// How long after the person last scrolled the list a change of track leaves it where it is.
    static constexpr std::chrono::seconds scrollHold{5};
    /// Scrolls the least that shows the current track's row whole; nothing without a current row.
    void revealCurrentTrack();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshFlags();
    void relayout();
    void currentTrackChanged();

    Theme theme_;
    PlayerViewModel& playerVM_;
    std::vector<RowData> rows_;
    std::optional<int64_t> bonusTrackStartIndex_;
    std::optional<QString> bonusTracksTitle_;
    bool bonusTracksDisabled_ = false;
    std::map<PlivonKit::Uuid, TrackView*> views_;
    BonusHeader* header_ = nullptr;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::optional<std::chrono::steady_clock::time_point> lastPersonScroll_;
    std::optional<PlivonKit::Uuid> shownTrackID_;
};

} // namespace Plivon
