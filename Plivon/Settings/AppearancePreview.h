#pragma once
// The Appearance pane's preview of a theme on a miniature of the player window, before the theme is applied: a
// toolbar-like row, a display (one dot-matrix line, a timecode cell and a navigator bar) and two sample track rows
// of a fixed two-track sample disc. Nothing here reads the player or the loaded disc. The theme is the pane's
// selection; the dot-matrix family is the applied one, so a font chosen in the pane shows here only once applied.
//
// NavigatorPreviewView and DisplayPreviewView are drawing records (pure functions of their fields and the bounds);
// AppearancePreviewView is the thin widget that draws the whole column on its card.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "Plivon/Themes/DotFont.h"
#include "Plivon/Themes/Theme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

class QPainter;

namespace Plivon {

/// The sample disc: positions and lengths in CD blocks of 75 per second.
namespace AppearanceSample {
inline constexpr int64_t blocksPerSecond = 75;
inline constexpr int64_t track1Pregap = 0;
inline constexpr int64_t track1Length = 19997;
inline constexpr int64_t track2Pregap = 263;
inline constexpr int64_t track2Length = 23072;
inline constexpr int64_t discLength = track1Pregap + track1Length + track2Pregap + track2Length;
/// 99 seconds into the disc.
inline constexpr int64_t playingPosition = 99 * blocksPerSecond;
/// The playing position as a fraction of the disc, to ten decimals.
inline constexpr double progress = 0.1713514262;
/// The start of track 2 as a fraction of the disc, to ten decimals.
inline constexpr double track2Start = 0.4614834303;

QString artistCredit();
QString track1Title();
/// Also the text of the display's dot-matrix line.
QString track2Title();

/// The two sample rows, each with a new identifier.
std::vector<PlayerViewModel::TrackRowData> trackRows();
} // namespace AppearanceSample

/// The navigator bar of the preview: outline, played fill, marks with labels under them, and the cursor.
struct NavigatorPreviewView {
    struct Marker {
        enum class Style { primary, secondary };
        /// The text under the mark; absent shows an empty label line.
        std::optional<QString> label;
        /// Along the bar, 0…1.
        double normalizedPosition = 0;
        Style style = Style::primary;
        bool operator==(const Marker&) const = default;
    };

    /// The height the navigator takes (its labels reach 8 points below it).
    static constexpr double height = 40;

    Theme theme;
    double progress = 0;
    std::vector<Marker> markers;

    /// The bar's rectangle in a navigator of `bounds`: as wide as the bounds, 8 high, centred.
    static QRectF barRect(const QRectF& bounds);
    /// Draws the navigator in `bounds` (width W, height 40); the glows and labels reach beyond it.
    void paint(QPainter& painter, const QRectF& bounds) const;
};

/// The display of the preview: one lit dot-matrix line and the timecode cell over the navigator, in the display's
/// frame.
struct DisplayPreviewView {
    Theme theme;
    DotFont::Family dotFontFamily = DotFont::Family::ibmVGA8x14;

    /// The height the pane gives it.
    static constexpr double height = 104;
    /// Where the parts go in `bounds`.
    struct Layout {
        QRectF lineArea;
        /// The line's text origin (top-left of its glyph cells).
        QPointF textOrigin;
        QRectF timecodeCell;
        QRectF navigator;
    };
    Layout layout(const QRectF& bounds) const;
    void paint(QPainter& painter, const QRectF& bounds) const;
};

/// The preview column: the toolbar row, the display, the two sample rows and an empty bottom row, on the brushed
/// background inside a rounded card with a shadow.
class AppearancePreviewView final : public QWidget {
    Q_OBJECT

public:
    /// The heights of the rows, top to bottom (dividers of 1 point between them).
    static constexpr double toolbarRowHeight = 24;
    static constexpr double trackListHeight = 136;
    static constexpr double bottomRowHeight = 16;
    static constexpr double cornerRadius = 8;
    /// Room under the card for its shadow.
    static constexpr double shadowRoom = 12;

    AppearancePreviewView(Theme theme, DotFont::Family dotFontFamily, QWidget* parent = nullptr);

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    DotFont::Family dotFontFamily() const { return dotFontFamily_; }
    void setDotFontFamily(DotFont::Family family);

    /// The card in a column of `size`.
    static QRectF cardRect(QSizeF size);
    /// The column's content in `card`: toolbar row, display, track list, bottom row.
    struct Rows {
        QRectF toolbar;
        QRectF display;
        QRectF trackList;
        QRectF bottom;
    };
    static Rows rows(const QRectF& card);
    /// Draws the whole column in a widget of `size`.
    static void paint(QPainter& painter, QSizeF size, const Theme& theme, DotFont::Family family);

    QSize sizeHint() const override { return {460, 298}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme theme_;
    DotFont::Family dotFontFamily_;
};

} // namespace Plivon
