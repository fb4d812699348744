#pragma once
// The small drop shadow of raised controls laid under the whole disc card: every text, image and control the card
// draws casts it onto the dark ground of the details area. A graphics effect, because the card is a tree of live
// widgets rather than one painted picture.

#include <QGraphicsEffect>

namespace Plivon {

class DiscCardShadowEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit DiscCardShadowEffect(QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;
};

} // namespace Plivon
