#pragma once
// An image of the disc panels in a box of fixed size: a symbol (SymbolImage) or one of our own images
// (DiscPanelImage), scaled to fit the box, centred, in one colour (a template) or in its own colours (the logo).
// A box given only a height is as wide as the image's aspect ratio makes it.

#include <QWidget>

#include <optional>
#include <string>
#include <variant>

#include "Plivon/DiscPanels/DiscPanelImage.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/SymbolImage.h"

namespace Plivon {

class PanelImageView : public QWidget {
    Q_OBJECT

public:
    /// A symbol by its name, or one of our images.
    using Image = std::variant<std::string, DiscPanelImage>;

    /// A box of `size`; a width of 0 follows the image's aspect ratio at the box's height.
    PanelImageView(Image image, QSizeF size, Color color = Color::Platform::primary, QWidget* parent = nullptr);

    const Image& image() const { return image_; }
    /// The symbol is made (its icon read) here, not while painting.
    void setImage(const Image& image);
    const Color& color() const { return color_; }
    void setColor(const Color& color);
    /// The box the image is fitted into.
    QSizeF boxSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double imageAspectRatio() const;

    Image image_;
    std::optional<SymbolImage> symbol_;
    QSizeF size_;
    Color color_;
};

} // namespace Plivon
