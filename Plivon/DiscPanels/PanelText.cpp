/*
 * Breaks panel text into lines and draws them, with PanelText as the widget over these helpers.
 * wrap lays the text out with QTextLayout only to collect each line's start and length, then cuts,
 * trims and, under a line limit, elides those pieces. paint draws lines one lineHeight apart from
 * a rectangle's top. PanelText wraps text_ again at its current width on every paint. Unless it is
 * limited to one line, it reports height-for-width so a layout can give it the height its lines
 * need.
 */
#include "Plivon/DiscPanels/PanelText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ControlFonts.h"

namespace Plivon {

std::vector<QString> PanelTextLines::wrap(const QString& text, const QFont& font, double width, int maxLines)
{
    std::vector<QString> lines;
    if (text.isEmpty()) {
        return lines;
    }
    // A width below 1, such as a zero-width widget before layout, is raised to 1 so the layout
    // still produces lines.
    const double lineWidth = std::max(width, 1.0);
    QTextLayout layout(text, font);
    QTextOption option;
    // With a limit of lines a word is never broken (one wider than the line is cut with "…"); without a limit
    // nothing may be lost, so such a word is broken where it must.
    option.setWrapMode(maxLines > 0 ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> ranges;
    // Only each line's range is kept here; the strings are cut from `text` after endLayout.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        ranges.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();

    const QFontMetricsF metrics(font);
    for (size_t index = 0; index < ranges.size(); ++index) {
        const auto [start, length] = ranges[index];
        if (maxLines > 0 && lines.size() + 1 == static_cast<size_t>(maxLines) && index + 1 < ranges.size()) {
            // The last line allowed takes the rest of the text and shows that something is cut.
            const QString rest = text.mid(start).simplified();
            QString line = metrics.elidedText(rest, Qt::ElideRight, lineWidth);
            // If the rest fits whole, elision would show no cut, so an ellipsis is appended and
            // the text is elided again to keep the mark within the width.
            if (line == rest) {
                line = metrics.elidedText(rest + QStringLiteral("\u2026"), Qt::ElideRight, lineWidth);
            }
            lines.push_back(line);
            break;
        }
        QString line = text.mid(start, length);
        // Spaces and newlines left at a wrap point are dropped, so widths and alignment measure
        // only visible text.
        while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\n'))) {
            line.chop(1);
        }
        if (maxLines > 0 && metrics.horizontalAdvance(line) > lineWidth) {
            line = metrics.elidedText(line, Qt::ElideRight, lineWidth);
        }
        lines.push_back(line);
    }
    return lines;
}

double PanelTextLines::lineHeight(const QFont& font)
{
    // Rounded up, so a line count times this height, as in heightForWidth, is a whole number of
    // pixels.
    return std::ceil(QFontMetricsF(font).height());
}

void PanelTextLines::paint(QPainter& painter, const QRectF& rect, const std::vector<QString>& lines, const QFont& font,
                           const Color& color, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const double height = lineHeight(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color.toQColor());
    double top = rect.top();
    for (const QString& line : lines) {
        // A line is drawn only if it fits wholly inside rect, with half a pixel of slack; the
        // lines after it are dropped.
        if (top + height > rect.bottom() + 0.5) {
            break;
        }
        const double width = metrics.horizontalAdvance(line);
        double x = rect.left();
        if (alignment & Qt::AlignRight) {
            x = rect.right() - width;
        } else if (alignment & Qt::AlignHCenter) {
            x = rect.left() + (rect.width() - width) / 2;
        }
        painter.drawText(QPointF(x, top + metrics.ascent()), line);
        top += height;
    }
    painter.restore();
}

PanelText::PanelText(QString text, QFont font, Color color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color), maxLines_(std::max(maxLines, 0))
{
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A single line has a fixed height, so only multi-line texts ask the layout for
    // height-for-width.
    if (maxLines_ != 1) {
        policy.setHeightForWidth(true);
    }
    setSizePolicy(policy);
}

void PanelText::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

void PanelText::setColor(const Color& color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

void PanelText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

std::vector<QString> PanelText::lines() const
{
    return PanelTextLines::wrap(text_, font_, width(), maxLines_);
}

QSize PanelText::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    // The width is that of the whole text unwrapped, and the height is one line.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                 static_cast<int>(PanelTextLines::lineHeight(font_)));
}

QSize PanelText::minimumSizeHint() const
{
    if (maxLines_ == 1) {
        return sizeHint();
    }
    // A wrapping text may shrink to zero width, because wrap then breaks or cuts words to fit.
    return QSize(0, static_cast<int>(PanelTextLines::lineHeight(font_)));
}

int PanelText::heightForWidth(int width) const
{
    const auto count = PanelTextLines::wrap(text_, font_, width, maxLines_).size();
    // An empty text, which wraps to no lines, still reserves one line of height.
    return static_cast<int>(std::max<size_t>(count, 1) * PanelTextLines::lineHeight(font_));
}

void PanelText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PanelTextLines::paint(painter, QRectF(rect()), lines(), font_, color_, alignment_);
}

QFont PanelFonts::title3()
{
    return systemFont(15);
}

QFont PanelFonts::body(QFont::Weight weight, bool italic)
{
    return systemFont(13, weight, false, italic);
}

} // namespace Plivon
