#include "Plivon/DiscPanels/DiscPanelImage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

#include "Plivon/Controls/ControlFonts.h"

namespace Plivon {

namespace {

/// One filled shape of an image, in the image's own units, and its colour (ignored for a template).
struct Shape {
    QPainterPath path;
    Color color = Color::white;
};

struct Artwork {
    QRectF bounds;
    std::vector<Shape> shapes;
};

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

/// The part of the ring between `inner` and `outer` from `startDegrees`, `spanDegrees` counter-clockwise.
QPainterPath ringSector(QPointF centre, double inner, double outer, double startDegrees, double spanDegrees)
{
    QPainterPath path;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    path.arcMoveTo(outerRect, startDegrees);
    path.arcTo(outerRect, startDegrees, spanDegrees);
    path.arcTo(innerRect, startDegrees + spanDegrees, -spanDegrees);
    path.closeSubpath();
    return path;
}

/// A compact disc of `radius` about `centre`: the disc without its centre hole, the edge of its clamping area and
/// two reflections (every contour toggles under the odd-even rule).
QPainterPath compactDisc(QPointF centre, double radius)
{
    QPainterPath path = circle(centre, radius);
    path.addPath(circle(centre, radius * 0.42));
    path.addPath(circle(centre, radius * 0.36));
    path.addPath(circle(centre, radius * 0.14));
    path.addPath(ringSector(centre, radius * 0.56, radius * 0.82, 25, 40));
    path.addPath(ringSector(centre, radius * 0.56, radius * 0.82, 205, 40));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

/// `text` in `font`, scaled to fit `box` and centred in it.
QPainterPath fittedText(const QString& text, const QFont& font, const QRectF& box)
{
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

Artwork makePlivonCD()
{
    return Artwork{QRectF(0, 0, 100, 100), {{compactDisc(QPointF(50, 50), 50)}}};
}

Artwork makeCDDA()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, 160, 100), 14, 14);
    frame.addRoundedRect(QRectF(6, 6, 148, 88), 9, 9);
    frame.setFillRule(Qt::OddEvenFill);
    const QPainterPath disc = compactDisc(QPointF(80, 38), 24);
    const QPainterPath words = fittedText(QStringLiteral("DIGITAL AUDIO"), systemFont(40, QFont::Bold),
                                          QRectF(18, 70, 124, 16));
    return Artwork{QRectF(0, 0, 160, 100), {{frame}, {disc}, {words}}};
}

Artwork makeMusicBrainz()
{
    // An emblem of two interlocking halves beside the word.
    const Color orange = Color::rgb255(235, 116, 59);
    const Color violet = Color::rgb255(186, 71, 143);
    QPainterPath left;
    left.moveTo(20, 0);
    left.lineTo(0, 11);
    left.lineTo(0, 37);
    left.lineTo(20, 48);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(24, 0);
    right.lineTo(44, 11);
    right.lineTo(44, 37);
    right.lineTo(24, 48);
    right.closeSubpath();
    right.addPath(circle(QPointF(31, 24), 6));
    right.setFillRule(Qt::OddEvenFill);

    QPainterPath word;
    word.addText(QPointF(0, 0), systemFont(40, QFont::DemiBold), QStringLiteral("MusicBrainz"));
    const QRectF wordBounds = word.boundingRect();
    // The word stands 10 units after the emblem, its height centred on the emblem's.
    word.translate(54 - wordBounds.left(), 24 - wordBounds.center().y());
    return Artwork{QRectF(0, 0, 54 + wordBounds.width(), 48),
                   {{left, violet}, {right, orange}, {word, Color::Platform::primary}}};
}

const Artwork& artwork(DiscPanelImage image)
{
    // Built on first use on the GUI thread (the text outlines need the application's fonts).
    static const Artwork plivonCD = makePlivonCD();
    static const Artwork cdda = makeCDDA();
    static const Artwork musicBrainz = makeMusicBrainz();
    switch (image) {
    case DiscPanelImage::plivonCD:
        return plivonCD;
    case DiscPanelImage::cdda:
        return cdda;
    case DiscPanelImage::musicBrainz:
        return musicBrainz;
    }
    return plivonCD;
}

} // namespace

double aspectRatio(DiscPanelImage image)
{
    const QRectF bounds = artwork(image).bounds;
    return bounds.width() / bounds.height();
}

bool isTemplate(DiscPanelImage image)
{
    return image != DiscPanelImage::musicBrainz;
}

void paintImage(QPainter& painter, const QRectF& rect, DiscPanelImage image, const Color& tint)
{
    const Artwork& art = artwork(image);
    if (rect.isEmpty() || art.bounds.isEmpty()) {
        return;
    }
    const double scale = std::min(rect.width() / art.bounds.width(), rect.height() / art.bounds.height());
    const QSizeF size = art.bounds.size() * scale;
    const QPointF origin(rect.left() + (rect.width() - size.width()) / 2,
                         rect.top() + (rect.height() - size.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.translate(-art.bounds.topLeft());
    const bool tinted = isTemplate(image);
    for (const Shape& shape : art.shapes) {
        painter.setBrush((tinted ? tint : shape.color).toQColor());
        painter.drawPath(shape.path);
    }
    painter.restore();
}

} // namespace Plivon
