#include "Plivon/PlayerWindow/DiscCardShadowEffect.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "Plivon/Graphics/ButtonShadowViewModifier.h"

namespace Plivon {

DiscCardShadowEffect::DiscCardShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

QRectF DiscCardShadowEffect::boundingRectFor(const QRectF& rect) const
{
    const double reach = std::ceil(ButtonShadowViewModifier::reach());
    return rect.adjusted(-reach, -reach, reach, reach);
}

void DiscCardShadowEffect::draw(QPainter* painter)
{
    QPoint offset;
    // In the card's own coordinates, with the room the shadow needs around it, at the screen's pixel ratio.
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull()) {
        return;
    }
    painter->drawImage(offset, ButtonShadowViewModifier::apply(source.toImage()));
}

} // namespace Plivon
