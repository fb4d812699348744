/*
 * Shows one disc-panel image, either a named symbol or a DiscPanelImage, centred in a box and
 * painted in one colour. setImage stores the variant in image_ and, for a name, builds the
 * SymbolImage once into symbol_. Sizing and painting check symbol_ first and otherwise use the
 * DiscPanelImage alternative, both through boxSize.
 */
#include "Plivon/DiscPanels/PanelImageView.h"

#include <QPainter>

#include <cmath>

namespace Plivon {

PanelImageView::PanelImageView(Image image, QSizeF size, Color color, QWidget* parent)
    : QWidget(parent), size_(size), color_(color)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setImage(image);
}

void PanelImageView::setImage(const Image& image)
{
    // An equal image is skipped only if symbol_ already exists or the image is not a name. The
    // constructor's first call with a name therefore still builds the symbol, even when that name
    // equals the default-constructed image_.
    if (image == image_ && (symbol_ || !std::holds_alternative<std::string>(image))) {
        return;
    }
    image_ = image;
    symbol_.reset();
    if (const auto* name = std::get_if<std::string>(&image_)) {
        symbol_.emplace(*name);
    }
    updateGeometry();
    update();
}

void PanelImageView::setColor(const Color& color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

double PanelImageView::imageAspectRatio() const
{
    if (symbol_) {
        return symbol_->aspectRatio();
    }
    return aspectRatio(std::get<DiscPanelImage>(image_));
}

QSizeF PanelImageView::boxSize() const
{
    if (size_.width() > 0) {
        return size_;
    }
    // Example: a height of 20 and an aspect ratio of 1.5 give a box 30 wide.
    return QSizeF(size_.height() * imageAspectRatio(), size_.height());
}

QSize PanelImageView::sizeHint() const
{
    const QSizeF box = boxSize();
    return QSize(static_cast<int>(std::ceil(box.width())), static_cast<int>(std::ceil(box.height())));
}

void PanelImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF box = boxSize();
    // The box is centred in whatever size the layout actually gave the widget.
    const QRectF rect(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    if (symbol_) {
        symbol_->paint(painter, rect, color_);
    } else {
        paintImage(painter, rect, std::get<DiscPanelImage>(image_), color_);
    }
}

} // namespace Plivon
