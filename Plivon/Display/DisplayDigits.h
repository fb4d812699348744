#pragma once
// Text in the display's LCD digit font (Graphics/LcdDigitFont), as the timecode and the track numbers draw it.
//
// Two adjustments make the digits line up and fit: a blank is drawn as the font's own blank of a digit's width
// (DSEG's "!"; its space is a quarter as wide), so that " 3" over "88" puts the 3 on the second 8; and the digits
// are drawn narrowed to 86 % of their width, because the display's row of track number, subdivision and timecode at
// 42 points fits its 256 points only with digits at most about 0.75 em wide, and DSEG's are 0.82 em.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

class QPainter;

namespace Plivon::DisplayDigits {

/// How much narrower than the font's own the digits are drawn.
inline constexpr double horizontalScale = 0.86;

/// `text` as drawn: every blank replaced by the font's blank of a digit's width.
QString shownText(QStringView text);

/// The LCD face that draws every character of `text` (shown) at `size` points; absent when the font files could
/// not be read. Two texts drawn over each other should share one font: ask for their concatenation.
std::optional<QFont> font(QStringView text, double size);

/// The width of `text` (shown) in `font`, narrowed.
double width(const QFont& font, QStringView text);
/// The height of one line of `font`.
double lineHeight(const QFont& font);

/// Draws `text` (shown) in `font` and `color` inside `rect`, aligned by `alignment` (left, right or horizontally
/// centred; top or vertically centred).
void draw(QPainter& painter, const QFont& font, QStringView text, const QRectF& rect, Qt::Alignment alignment,
          const QColor& color);
/// `draw`, from an image kept in the shared effect cache (the same pixels): for the unlit digits, drawn again
/// unchanged at every repaint, whose large glyphs are slow to fill.
void drawKept(QPainter& painter, const QFont& font, QStringView text, const QRectF& rect, Qt::Alignment alignment,
              const QColor& color);

} // namespace Plivon::DisplayDigits
