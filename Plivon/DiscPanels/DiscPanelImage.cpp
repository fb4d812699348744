#include "Plivon/DiscPanels/DiscPanelImage.h"

#include <QPainter>
#include <QPainterPath>

#include <vector>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Display/DisplayImageAssets.h"

namespace Plivon {

namespace {

/// One filled shape of the logo, in its own units, and its colour.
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

/// The logo, built on first use on the GUI thread (its word needs the application's fonts).
const Artwork& musicBrainzLogo()
{
    static const Artwork logo = makeMusicBrainz();
    return logo;
}

/// The display's asset of the same name; absent for the logo.
const char* displayAssetName(DiscPanelImage image)
{
    switch (image) {
    case DiscPanelImage::plivonCD:
        return "PlivonCD";
    case DiscPanelImage::cdda:
        return "CDDA";
    case DiscPanelImage::musicBrainz:
        return nullptr;
    }
    return nullptr;
}

/// The image's own size (its aspect ratio).
QSizeF naturalSize(DiscPanelImage image)
{
    if (const char* name = displayAssetName(image)) {
        return DisplayImageAssets::naturalSize(name).value_or(QSizeF(1, 1));
    }
    return musicBrainzLogo().bounds.size();
}

} // namespace

double aspectRatio(DiscPanelImage image)
{
    const QSizeF size = naturalSize(image);
    return size.width() / size.height();
}

bool isTemplate(DiscPanelImage image)
{
    return image != DiscPanelImage::musicBrainz;
}

void paintImage(QPainter& painter, const QRectF& rect, DiscPanelImage image, const Color& tint)
{
    const QSizeF natural = naturalSize(image);
    if (rect.isEmpty() || natural.isEmpty()) {
        return;
    }
    const QSizeF size = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF fitted(QPointF(rect.left() + (rect.width() - size.width()) / 2,
                                rect.top() + (rect.height() - size.height()) / 2),
                        size);
    if (const char* name = displayAssetName(image)) {
        DisplayImageAssets::draw(painter, name, fitted, tint.toQColor());
        return;
    }
    const Artwork& art = musicBrainzLogo();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(fitted.topLeft());
    painter.scale(fitted.width() / art.bounds.width(), fitted.height() / art.bounds.height());
    painter.translate(-art.bounds.topLeft());
    for (const Shape& shape : art.shapes) {
        painter.setBrush(shape.color.toQColor());
        painter.drawPath(shape.path);
    }
    painter.restore();
}

} // namespace Plivon
