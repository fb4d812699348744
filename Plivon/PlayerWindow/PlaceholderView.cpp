/*
 * Takes a place in the player window's layout and paints a rounded, faintly dark panel with its
 * name centred on it. Each dimension of the stored size is either fixed or, when negative, left to
 * the layout. The size policy and both size hints come from that one stored size, so
 * setPreferredSize renews them together.
 */
#include "Plivon/PlayerWindow/PlaceholderView.h"

#include <QPainter>

#include "Plivon/Graphics/Color.h"

namespace Plivon {

PlaceholderView::PlaceholderView(QString name, QSize size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size)
{
    setObjectName(name_);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(size.width() < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  size.height() < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

void PlaceholderView::setPreferredSize(QSize size)
{
    if (size == size_) {
        return;
    }
    size_ = size;
    setSizePolicy(size.width() < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  size.height() < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // updateGeometry makes the enclosing layout ask for the new hints.
    updateGeometry();
    update();
}

QSize PlaceholderView::sizeHint() const
{
    return {size_.width() < 0 ? 0 : size_.width(), size_.height() < 0 ? 0 : size_.height()};
}

QSize PlaceholderView::minimumSizeHint() const
{
    return sizeHint();
}

void PlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel sits 4 pixels inside each edge; at 8 pixels or less in either dimension the rect
    // is empty and nothing is drawn.
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (area.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Color::Platform::separator.toQColor(), 1));
    painter.setBrush(Color::black.withOpacity(0.18).toQColor());
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline stays sharp.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Color::Platform::secondaryLabel.toQColor());
    painter.drawText(area, Qt::AlignCenter, name_);
}

} // namespace Plivon
