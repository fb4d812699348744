#include "Plivon/Display/DisplayDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Plivon/Graphics/LcdDigitFont.h"

namespace Plivon::DisplayDigits {

QString shownText(QStringView text)
{
    QString shown = text.toString();
    shown.replace(QLatin1Char(' '), QLatin1Char('!'));
    return shown;
}

std::optional<QFont> font(QStringView text, double size)
{
    return LcdDigitFont::shared().fontFor(shownText(text), size);
}

double width(const QFont& font, QStringView text)
{
    return QFontMetricsF(font).horizontalAdvance(shownText(text)) * horizontalScale;
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

void draw(QPainter& painter, const QFont& font, QStringView text, const QRectF& rect, Qt::Alignment alignment,
          const QColor& color)
{
    const QString shown = shownText(text);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(shown) * horizontalScale;
    double x = rect.left();
    if (alignment & Qt::AlignRight) {
        x = rect.right() - textWidth;
    } else if (alignment & Qt::AlignHCenter) {
        x = rect.center().x() - textWidth / 2;
    }
    double baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignVCenter) {
        baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    }
    painter.save();
    painter.translate(x, baseline);
    painter.scale(horizontalScale, 1);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(0, 0), shown);
    painter.restore();
}

} // namespace Plivon::DisplayDigits
