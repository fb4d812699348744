#pragma once
// One toolbar button in the plain style: no bezel, only its icon, tinted in the colour of its role, with the button
// shadow under it, and dimmer while pressed. Its help text is the tooltip and its title the accessible name. A
// disabled button ignores the pointer but keeps the colour its content gives it (a stopped disc's stop button is
// disabled yet drawn neutral). No keyboard focus: the window's key equivalents must reach the menus.
//
// The button keeps room for the shadow around its icon's frame, so its size is the frame (or its fixed width) plus
// that margin on every side.

#include <QAbstractButton>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/PlayerWindow/ToolbarContent.h"

namespace Plivon {

struct Theme;

class ToolbarButton final : public QAbstractButton {
    Q_OBJECT

public:
    /// How much of the icon's opacity is left while the button is held down.
    static constexpr double pressedOpacity = 0.55;
    /// The box an icon without a fixed side is fitted into.
    static constexpr double unframedIconSide = 16;

    explicit ToolbarButton(QWidget* parent = nullptr);

    /// Shows `content` in `theme`. An icon's artwork is read only when its name changes; an unchanged content
    /// repaints nothing.
    void setContent(const ToolbarButtonContent& content, const Theme& theme);
    const ToolbarButtonContent& content() const { return content_; }
    /// The colour the icon is drawn in.
    const Color& iconColor() const { return color_; }

    /// The icon's size in points, from its fixed side and its artwork's aspect ratio.
    QSizeF iconSize() const;
    /// The icon's frame in the button, centred.
    QRectF iconRect() const;
    /// The room kept around the icon (or the fixed width) for the shadow.
    static double margin();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double aspectRatio() const;

    ToolbarButtonContent content_;
    std::optional<SymbolImage> symbol_;
    Color color_;
    bool hasContent_ = false;
};

} // namespace Plivon
