#pragma once
// The playback panel beside the display's text block: four rows of LCD cells.
//
//   1. status: pause, repeat one track, repeat the disc, shuffle
//   2. digits: the track and subdivision numbers and the main timecode
//   3. modes:  the bonus-tracks indicator, countdown, disc or track scope
//   4. source: a folder or a cue sheet, and whether the disc can be CD-DA
//
// Most cells are also buttons: a tap pauses or resumes, changes the repeat mode, toggles shuffle or the bonus tracks,
// changes what the main timecode shows, or asks the application for its open panels (a folder of audio files, a
// cue sheet) through the disc-open actions its owner gives it. Pause, repeat and shuffle do nothing without a disc.
// Shuffle, the bonus tracks and the time modes trigger the view model's actions, which the toolbar's buttons trigger
// too; the pause cell only pauses and resumes (nothing while stopped), and the two repeat cells switch their own mode
// on or off, so those three call their view-model commands.
//
// Lifecycle: made by the display with its theme and the view model; it keeps no
// state of its own beyond what it shows, and repaints the cells that change when the view model's state, repeat
// mode, shuffle and bonus flags, time display mode, main timecode, current cue texts or loaded disc change. The disc
// itself (its source, its length, its bonus section) is read from the view model at each of those changes.
//
// The content is `contentWidth` wide (the display gives it that width); the widget may be larger by margins into
// which only the glow reaches.

#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "Plivon/Themes/Theme.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {
class AudioDisc;
}

namespace Plivon {

class DiscOpenActions;
class PlayerViewModel;

class DisplayPlaybackView final : public QWidget {
    Q_OBJECT

public:
    /// The width of the panel's content, in points.
    static constexpr double contentWidth = 256;
    /// The LCD digit size of the track number and the main timecode; the subdivision number is half as large.
    static constexpr double mainDigitSize = 42;
    /// The digit size for a disc of 100 minutes or more from track 1 index 1, whose timecode has three digits.
    static constexpr double longDiscDigitSize = 40;
    /// How far cells stand outside the content: the bonus star before its leading edge, the main timecode past its
    /// trailing edge. The owner leaves room for them (and their glow) in the widget.
    static constexpr double leadingOverhang = 4;
    static constexpr double trailingOverhang = 3;

    /// The cells, and the groups of cells that answer one tap.
    enum class Item {
        pause,
        repeatTrack,
        repeatDisc,
        shuffle,
        trackNumbers,
        mainTimecode,
        bonus,     ///< the star and "Bonus"
        countdown, ///< the countdown symbol
        scope,     ///< "Disc" and "Track"
        folder,
        cueSheet,
        cdda,
    };
    static constexpr std::array<Item, 12> allItems{Item::pause,        Item::repeatTrack, Item::repeatDisc,
                                                   Item::shuffle,      Item::trackNumbers, Item::mainTimecode,
                                                   Item::bonus,        Item::countdown,   Item::scope,
                                                   Item::folder,       Item::cueSheet,    Item::cdda};

    /// What the panel shows: which cells are lit and what the digits read.
    struct Content {
        /// The player had a disc when the content was read; pause, repeat and shuffle taps need one.
        bool hasDisc = false;
        bool paused = false;
        bool repeatTrack = false;
        bool repeatDisc = false;
        bool shuffle = false;
        QString trackNumber = QStringLiteral("--");
        QString subdivisionNumber = QStringLiteral("--");
        std::optional<PlivonKit::Timecode> mainTimecode;
        double digitSize = mainDigitSize;
        /// The disc has a bonus section and bonus tracks are not disabled.
        bool bonus = false;
        bool countdown = false;
        bool discScope = false;
        bool trackScope = false;
        bool folder = false;
        bool cueSheet = false;
        bool cdda = false;

        bool operator==(const Content&) const = default;
    };

    /// The content for the view model and its disc.
    static Content contentOf(const PlayerViewModel& model);
    /// The digit size for a disc (or none): 40 from 6000 seconds from track 1 index 1 on, else 42.
    static double digitSizeFor(const PlivonKit::AudioDisc* disc);

    DisplayPlaybackView(Theme theme, PlayerViewModel& model, DiscOpenActions* actions = nullptr,
                        QWidget* parent = nullptr);
    ~DisplayPlaybackView() override;

    void setTheme(const Theme& theme);
    /// Where the requests for the open panels go; null (the default) makes those taps do nothing. Must outlive the
    /// panel or be replaced first.
    void setActions(DiscOpenActions* actions) { actions_ = actions; }
    /// Room around the content into which only the glow reaches (none by default).
    void setGlowMargins(QMarginsF margins);

    const Content& content() const { return content_; }
    /// The height of the content for a digit size.
    static double contentHeight(double digitSize);

    /// The frame of an item's cells in widget coordinates (for a group, the frame around its cells).
    QRectF itemRect(Item item) const;
    /// The item a tap at `point` (widget coordinates) reaches, if any: the status symbols, the countdown and the
    /// scope group answer anywhere in their frames, the bonus group, the folder and the disc only on their cells.
    std::optional<Item> itemAt(QPointF point) const;
    /// What a tap on `item` does.
    void tap(Item item);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// Where every cell goes, for the current content and size.
    struct Geometry {
        std::array<QRectF, allItems.size()> frames;
        std::array<QPainterPath, allItems.size()> hitAreas;
        QRectF star;
        QRectF bonusBox;
        QRectF countdownSymbol;
        QRectF discBox;
        QRectF trackBox;
        QRectF trackNumber;
        QRectF subdivisionNumber;
    };

    void refresh();
    void relayout();
    Geometry geometryFor(const Content& content) const;
    QRectF contentRect() const;
    /// The area that changes when `item` is redrawn, its glow included.
    QRectF dirtyRect(Item item) const;

    void paintTrackNumbers(QPainter& painter) const;

    Theme theme_;
    PlayerViewModel& model_;
    DiscOpenActions* actions_;
    QMarginsF glowMargins_;
    Content content_;
    Geometry geometry_;
    std::optional<Item> pressedItem_;
};

} // namespace Plivon
