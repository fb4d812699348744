/*
 * Draws text in the LCD digit face: each blank is swapped for the font's digit-wide blank, and the
 * glyphs are narrowed by horizontalScale. Measuring applies the same narrowing. placement turns an
 * alignment into a left edge and a baseline, and draw applies the narrowing around that point.
 * drawKept renders the same drawing into an image in the shared effect cache, sized to cover both
 * the rectangle and the text's line, under a key built from everything the pixels depend on.
 */
#include "Plivon/Display/DisplayDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/LcdDigitFont.h"

namespace Plivon::DisplayDigits {

QString shownText(QStringView text)
{
    QString shown = text.toString();
    // Example: " 3" becomes "!3".
    shown.replace(QLatin1Char(' '), QLatin1Char('!'));
    return shown;
}

std::optional<QFont> font(QStringView text, double size)
{
    // The font is chosen for the shown text, so it covers the "!" that replaces the blanks.
    return LcdDigitFont::shared().fontFor(shownText(text), size);
}

double width(const QFont& font, QStringView text)
{
    // Example: an advance of 100 gives 86.
    return QFontMetricsF(font).horizontalAdvance(shownText(text)) * horizontalScale;
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

namespace {

// Where one shown text lands: its left edge, its baseline and its narrowed width, in the painter's
// coordinates.
struct Placement {
    QString shown;
    double x = 0;
    double baseline = 0;
    double width = 0;
};

Placement placement(const QFontMetricsF& metrics, QStringView text, const QRectF& rect, Qt::Alignment alignment)
{
    Placement placed;
    placed.shown = shownText(text);
    placed.width = metrics.horizontalAdvance(placed.shown) * horizontalScale;
    placed.x = rect.left();
    // When both flags are set, right alignment wins over horizontal centring; with neither, the
    // text starts at the rect's left edge.
    if (alignment & Qt::AlignRight) {
        placed.x = rect.right() - placed.width;
    } else if (alignment & Qt::AlignHCenter) {
        placed.x = rect.center().x() - placed.width / 2;
    }
    placed.baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignVCenter) {
        // Centres the span from the ascent to the descent on the rect's centre. Example: centre y
        // 50, ascent 30 and descent 8 give baseline 61.
        placed.baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    }
    return placed;
}

} // namespace

void draw(QPainter& painter, const QFont& font, QStringView text, const QRectF& rect, Qt::Alignment alignment,
          const QColor& color)
{
    const QFontMetricsF metrics(font);
    const Placement placed = placement(metrics, text, rect, alignment);
    const QString& shown = placed.shown;
    const double x = placed.x;
    const double baseline = placed.baseline;
    painter.save();
    // Translating before scaling keeps x and the baseline unscaled; only the glyphs are narrowed.
    painter.translate(x, baseline);
    painter.scale(horizontalScale, 1);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(0, 0), shown);
    painter.restore();
}

void drawKept(QPainter& painter, const QFont& font, QStringView text, const QRectF& rect, Qt::Alignment alignment,
              const QColor& color)
{
    const QFontMetricsF metrics(font);
    const Placement placed = placement(metrics, text, rect, alignment);
    // The image spans the rect and the text's whole line, wherever the text reaches past the rect.
    const QRectF line(placed.x, placed.baseline - metrics.ascent(), placed.width, metrics.height());
    const QRectF area = rect.united(line);
    const QPainter::RenderHints hints = painter.renderHints();
    EffectKey key("DisplayDigits");
    key.add(placed.shown.toStdString()).add(font.key().toStdString()).add(int64_t(alignment)).add(color);
    // The key holds the rect's size and its offset within area, not where area lies on the widget.
    key.add(int64_t(hints)).add(rect.topLeft() - area.topLeft()).add(rect.size());
    constexpr double margin = 1; // for antialiased edges on the line's bounds
    paintCached(painter, area, margin, key, [&](QImage image, QPointF origin) {
        QPainter p(&image);
        p.setRenderHints(hints);
        p.translate(origin);
        // The rect is moved into the image's coordinates, where area's top-left corner is at the
        // origin.
        draw(p, font, text, rect.translated(-area.topLeft()), alignment, color);
        p.end();
        return image;
    });
}

} // namespace Plivon::DisplayDigits
