#pragma once
// One row of the track list (and of the appearance preview): the track number in a round-cornered band, a star on a
// bonus track, the artist credit above the title, the state icons of the current track, and the pregap and track
// durations. The number cell is a button (pause on the current track, play under the pointer); a double click on the
// text plays the track. The current and hovered rows have tinted backgrounds, a hovered row a glowing outline, odd
// rows a faint band, and a disabled row (a bonus track while the bonus section is off) is drawn faint and reacts to
// nothing.
//
// Drawing is a pure function of (data, flags, the two hover states, size, theme): `Face` lays the row out and
// paints it; the widget adds the pointer. The widget keeps `margin` around the row's frame for the outline's glow
// and the list's row insets, so a list stacks rows `frame` apart and lets the margins overlap.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "Plivon/Graphics/Bloom.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Themes/Theme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace Plivon {

class TrackView : public QWidget {
    Q_OBJECT

public:
    using RowData = PlayerViewModel::TrackRowData;

    /// What the list decides about a row.
    struct Flags {
        /// The current track while the player plays or pauses.
        bool isCurrent = false;
        /// A bonus track while the bonus section is switched off.
        bool isDisabled = false;
        /// The current track repeated (repeat mode "track").
        bool isRepeated = false;
        /// The current track, paused.
        bool isPaused = false;
        /// The row's list position is even (0, 2, …).
        bool isInEvenPosition = false;
        bool operator==(const Flags&) const = default;
    };

    /// What the number cell shows.
    enum class IconLabel { number, play, pause };

    /// The row's frame height, and the room around it (the list's row insets above and below).
    static double frameHeight();
    static constexpr double margin = 4;
    static constexpr double cornerRadius = 8;
    static constexpr double disabledOpacity = 0.21;

    /// The glow every caller gives the hover outline: glow and halo of radius 1.5 at 0.5, no diffusion.
    static Bloom::Profile standardHighlightGlowProfile();

    // Colours, from the theme's accent colour A.
    /// A mixed with white by 0.25.
    static Color lightAccent(const Color& accent);
    /// A mixed with black by 0.1.
    static Color darkAccent(const Color& accent);
    /// The background: current, hovered (not disabled), clear on even rows, a faint band on odd rows.
    static Color rowBackgroundColor(const Flags& flags, bool trackIsHovered, const Color& accent);
    /// Light while exactly one of "the icon is hovered" and "the current track is paused" holds, else dark.
    static Color iconColor(const Flags& flags, bool iconIsHovered, const Color& accent);
    static IconLabel iconLabel(const Flags& flags, bool trackIsHovered);

    // Texts.
    /// The pregap's length with centiseconds; empty without one.
    static QString pregapText(const std::optional<PlivonKit::Timecode>& pregap);
    /// The track's length with centiseconds; "N/A" without one.
    static QString durationText(const std::optional<PlivonKit::Timecode>& duration);
    struct DurationParts {
        QString whole;
        QString fraction;
        bool operator==(const DurationParts&) const = default;
    };
    /// The text split at every "." into its non-empty pieces: the first is the whole part, "." and the second the
    /// fraction; further pieces are dropped.
    static DurationParts splitDuration(const QString& text);

    /// Where the parts of a row go, in the row's frame (origin at its top-left corner).
    struct Layout {
        QRectF frame;
        QRectF numberCell;
        /// Everything right of the number cell: where a double click plays the track.
        QRectF textArea;
        QRectF artistRect;
        QRectF titleRect;
        /// The state icons of the current track (empty on other rows).
        QRectF repeatIconRect;
        QRectF stateIconRect;
        QRectF pregapRect;
        QRectF durationRect;
    };
    static Layout layout(QSizeF frameSize, const Flags& flags);

    /// A row's look at one moment; it paints the frame at the painter's origin.
    struct Face {
        RowData data;
        Flags flags;
        bool trackIsHovered = false;
        bool iconIsHovered = false;
        Color accent;
        Bloom::Profile highlightGlowProfile = standardHighlightGlowProfile();

        void paint(QPainter& painter, QSizeF frameSize) const;
    };

    TrackView(Theme theme, RowData data, Flags flags, std::function<void()> onIconTap,
              std::function<void()> onDoubleTap, Bloom::Profile highlightGlowProfile = standardHighlightGlowProfile(),
              QWidget* parent = nullptr);

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    const RowData& data() const { return face_.data; }
    void setData(RowData data);
    const Flags& flags() const { return face_.flags; }
    void setFlags(const Flags& flags);
    void setOnIconTap(std::function<void()> action) { onIconTap_ = std::move(action); }
    void setOnDoubleTap(std::function<void()> action) { onDoubleTap_ = std::move(action); }

    bool trackIsHovered() const { return face_.trackIsHovered; }
    bool iconIsHovered() const { return face_.iconIsHovered; }
    /// The row's frame and its parts, in widget coordinates.
    QRectF frameRect() const;
    Layout widgetLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHover(bool track, bool icon);
    void hoverAt(QPointF point);

    Theme theme_;
    Face face_;
    std::function<void()> onIconTap_;
    std::function<void()> onDoubleTap_;
    bool iconPressed_ = false;
};

} // namespace Plivon
