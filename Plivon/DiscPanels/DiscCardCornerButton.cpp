/*
 * Sizes and paints the corner icon inside the button shadow. The icon sits `margin()` in from the
 * top-left corner, 16 points high and as wide as the chosen icon's aspect ratio makes it, and
 * `sizeHint` adds the margin on each side. Painting hands `ButtonShadowViewModifier` the icon's
 * rectangle, a key built from the icon and its tint, and a closure that draws the icon in the
 * icon's own coordinates.
 */
#include "Plivon/DiscPanels/DiscCardCornerButton.h"

#include <QPainter>

#include <cmath>

#include "Plivon/DiscPanels/DiscPanelImage.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"

namespace Plivon {

DiscCardCornerButton::DiscCardCornerButton(Theme theme, QWidget* parent)
    : HoverClickArea(parent), theme_(std::move(theme)), infoSymbol_("info.circle"), folderSymbol_("folder.circle")
{
    setObjectName("DiscCardCornerButton");
}

void DiscCardCornerButton::setIcon(Icon icon)
{
    if (icon == icon_) {
        return;
    }
    icon_ = icon;
    // The icon's aspect ratio sets the width in `sizeHint`, so a new icon can change the widget's
    // size, not just its pixels.
    updateGeometry();
    update();
}

void DiscCardCornerButton::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

Color DiscCardCornerButton::color() const
{
    return isHovered() ? theme_.accentColor : Color::Platform::primary;
}

double DiscCardCornerButton::margin()
{
    // Rounding up keeps the margin whole and no smaller than the shadow's reach: a reach of 3.2
    // gives 4.
    return std::ceil(ButtonShadowViewModifier::reach());
}

double DiscCardCornerButton::iconAspectRatio() const
{
    switch (icon_) {
    case Icon::info:
        return infoSymbol_.aspectRatio();
    case Icon::plivonCD:
        return aspectRatio(DiscPanelImage::plivonCD);
    case Icon::folderCircle:
        return folderSymbol_.aspectRatio();
    }
    // Only reached by a value outside the three cases; it draws the icon square.
    return 1;
}

QRectF DiscCardCornerButton::iconRect() const
{
    return QRectF(margin(), margin(), iconHeight * iconAspectRatio(), iconHeight);
}

QSize DiscCardCornerButton::sizeHint() const
{
    const QRectF icon = iconRect();
    // With aspect ratio 1 and margin 4: 16 + 2 × 4 gives a 24 × 24 widget.
    return QSize(static_cast<int>(std::ceil(icon.width() + 2 * margin())),
                 static_cast<int>(std::ceil(icon.height() + 2 * margin())));
}

void DiscCardCornerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF icon = iconRect();
    const Color tint = color();
    EffectKey key("DiscCardCornerButton");
    // The key changes with the icon and the hover tint, so each look gets its own key.
    key.add(static_cast<int>(icon_)).add(tint);
    ButtonShadowViewModifier::paint(painter, icon, key, [&](QPainter& content) {
        // The closure draws from the origin; `icon`'s position in the widget goes only to the
        // shadow modifier.
        const QRectF rect(QPointF(0, 0), icon.size());
        switch (icon_) {
        case Icon::info:
            infoSymbol_.paint(content, rect, tint);
            break;
        case Icon::plivonCD:
            paintImage(content, rect, DiscPanelImage::plivonCD, tint);
            break;
        case Icon::folderCircle:
            folderSymbol_.paint(content, rect, tint);
            break;
        }
    });
}

} // namespace Plivon
