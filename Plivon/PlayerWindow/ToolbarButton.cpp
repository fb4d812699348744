/*
 * Draws one toolbar button from a ToolbarButtonContent. setContent stores the content and its
 * resolved colour, loads a SymbolImage only when the icon's source or name changes, and asks for a
 * new layout only when the size hint moves. iconSize derives the icon's frame from its fit, its
 * fixed length and the artwork's aspect ratio, and sizeHint adds the shadow margin on every side.
 * paintEvent centres that frame and hands it to ButtonShadowViewModifier, whose callback draws
 * either a ToolbarArtwork drawing or the symbol into a layer the size of the frame.
 */
#include "Plivon/PlayerWindow/ToolbarButton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/PlayerWindow/ToolbarArtwork.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

ToolbarButton::ToolbarButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarButton::setContent(const ToolbarButtonContent& content, const Theme& theme)
{
    const Color color = toolbarColor(content.color, theme);
    // The resolved colour is compared as well as the content, because a theme change can alter a
    // highlight colour while the content stays equal.
    if (hasContent_ && content == content_ && color == color_) {
        return;
    }
    // A change of length, fit, colour or text keeps the loaded symbol; only a new source or name
    // reloads it.
    const bool newArtwork = !hasContent_ || content.icon.source != content_.icon.source ||
                            content.icon.name != content_.icon.name;
    // Taken before content_ is replaced, because sizeHint reads the current icon; comparing
    // afterwards spares a layout pass when only text or colour changed.
    const QSize oldSize = sizeHint();
    content_ = content;
    color_ = color;
    hasContent_ = true;
    if (newArtwork) {
        symbol_.reset();
        // An asset icon leaves symbol_ empty; its drawing is looked up by name in ToolbarArtwork
        // at each paint.
        if (content_.icon.source == ToolbarIcon::Source::symbol) {
            symbol_.emplace(content_.icon.name);
        }
    }
    setEnabled(content_.enabled);
    setToolTip(content_.help);
    setAccessibleName(content_.title);
    setAccessibleDescription(content_.help);
    if (sizeHint() != oldSize) {
        updateGeometry();
    }
    update();
}

double ToolbarButton::margin()
{
    // Computed once per process and rounded up to whole points, e.g. a reach of 3.2 gives 4, so
    // the integer widget size always holds it.
    static const double room = std::ceil(ButtonShadowViewModifier::reach());
    return room;
}

double ToolbarButton::aspectRatio() const
{
    if (content_.icon.source == ToolbarIcon::Source::asset) {
        return ToolbarArtwork::aspectRatio(content_.icon.name);
    }
    // symbol_ is empty only before the first content or for an asset, so the ratio falls back to
    // 1.
    return symbol_ ? symbol_->aspectRatio() : 1.0;
}

QSizeF ToolbarButton::iconSize() const
{
    const double aspect = aspectRatio();
    const double length = content_.icon.length;
    switch (content_.icon.fit) {
    case ToolbarIcon::Fit::height: return {length * aspect, length};
    case ToolbarIcon::Fit::width: return {length, length / aspect};
    case ToolbarIcon::Fit::none: break;
    }
    // With Fit::none the longer side gets unframedIconSide: aspect 2 gives 16 × 8, aspect 0.5
    // gives 8 × 16.
    return aspect >= 1 ? QSizeF(unframedIconSide, unframedIconSide / aspect)
                       : QSizeF(unframedIconSide * aspect, unframedIconSide);
}

QRectF ToolbarButton::iconRect() const
{
    const QSizeF size = iconSize();
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QSize ToolbarButton::sizeHint() const
{
    const QSizeF icon = iconSize();
    // A fixed content width only widens the button, never narrows it below its icon: a 16-wide
    // icon with width 24 and margin 4 gives 24 + 8 = 32.
    const double width = std::max(icon.width(), content_.width.value_or(0.0));
    return QSize(static_cast<int>(std::ceil(width + 2 * margin())),
                 static_cast<int>(std::ceil(icon.height() + 2 * margin())));
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    if (!hasContent_) {
        return;
    }
    QPainter painter(this);
    if (isDown()) {
        painter.setOpacity(pressedOpacity);
    }
    const QRectF icon = iconRect();
    EffectKey key("ToolbarIcon");
    key.add(content_.icon.source == ToolbarIcon::Source::asset).add(content_.icon.name).add(color_);
    ButtonShadowViewModifier::paint(painter, icon, key, [&](QPainter& layer) {
        // The layer callback draws from its own origin, so the frame sits at (0, 0) with the
        // icon's size, not at its place in the button.
        const QRectF frame(QPointF(0, 0), icon.size());
        if (content_.icon.source == ToolbarIcon::Source::asset) {
            ToolbarArtwork::paint(layer, content_.icon.name, frame, color_);
        } else if (symbol_) {
            symbol_->paint(layer, frame, color_);
        }
    });
}

} // namespace Plivon
