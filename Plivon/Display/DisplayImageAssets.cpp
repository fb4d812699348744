#include "Plivon/Display/DisplayImageAssets.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

#include "Plivon/Graphics/EffectCache.h"

namespace Plivon::DisplayImageAssets {

namespace {

constexpr QSizeF discSize(33, 33);
constexpr QSizeF cddaSize(54, 33);

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath ring(QPointF centre, double inner, double outer)
{
    return circle(centre, outer).subtracted(circle(centre, inner));
}

/// The part of a ring between two angles (degrees, counter-clockwise from three o'clock).
QPainterPath sector(QPointF centre, double inner, double outer, double from, double span)
{
    QPainterPath path;
    path.moveTo(centre);
    path.arcTo(QRectF(centre - QPointF(outer, outer), QSizeF(2 * outer, 2 * outer)), from, span);
    path.closeSubpath();
    return path.subtracted(circle(centre, inner));
}

/// A compact disc: the hub, the clamping gap and the data area with two bands of reflected light cut out.
QPainterPath compactDisc()
{
    const QPointF centre(16.5, 16.5);
    QPainterPath data = ring(centre, 6.9, 16);
    data = data.subtracted(sector(centre, 8.6, 14.4, 28, 24));
    data = data.subtracted(sector(centre, 8.6, 14.4, 208, 24));
    QPainterPath path = ring(centre, 2.4, 5.5);
    path.addPath(data);
    return path;
}

/// `text` in a bold sans-serif face, scaled to fit `box` with its own proportions and centred in it.
QPainterPath textIn(const QString& text, const QRectF& box, QFont::Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(100);
    font.setWeight(weight);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, text);
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty()) {
        return path;
    }
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform transform;
    transform.translate(box.center().x(), box.center().y());
    transform.scale(scale, scale);
    transform.translate(-bounds.center().x(), -bounds.center().y());
    return transform.map(path);
}

/// The CD-DA mark: "CD·DA" over a rule over "DIGITAL AUDIO".
QPainterPath cddaMark()
{
    QPainterPath path = textIn(QStringLiteral("CD\u00B7DA"), QRectF(0, 0.5, 54, 17.5), QFont::Black);
    QPainterPath rule;
    rule.addRect(QRectF(0.5, 21, 53, 1.4));
    path.addPath(rule);
    path.addPath(textIn(QStringLiteral("DIGITAL AUDIO"), QRectF(0, 25, 54, 7.5), QFont::Bold));
    return path;
}

} // namespace

std::optional<QSizeF> naturalSize(std::string_view name)
{
    if (name == "PlivonCD") {
        return discSize;
    }
    if (name == "CDDA") {
        return cddaSize;
    }
    return std::nullopt;
}

void draw(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color)
{
    const auto size = naturalSize(name);
    if (!size || !rect.isValid()) {
        return;
    }
    // Built once: the shapes do not change, and text paths are slow to make.
    static const QPainterPath disc = compactDisc();
    static const QPainterPath cdda = cddaMark();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / size->width(), rect.height() / size->height());
    painter.fillPath(name == "PlivonCD" ? disc : cdda, color);
    painter.restore();
}

void drawKept(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color)
{
    if (!naturalSize(name) || !rect.isValid()) {
        return;
    }
    EffectKey key("DisplayImageAssets");
    key.add(name).add(color);
    constexpr double margin = 1; // for antialiased edges on the rect's bounds
    paintCached(painter, rect, margin, key, [&](QImage image, QPointF origin) {
        QPainter p(&image);
        draw(p, name, QRectF(origin, rect.size()), color);
        p.end();
        return image;
    });
}

} // namespace Plivon::DisplayImageAssets
