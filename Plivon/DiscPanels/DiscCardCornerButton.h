#pragma once
// The small button in the disc card's top-right corner that turns the card over: an icon 16 points high with the
// button shadow under it, drawn in the primary colour, or in the theme's accent colour while the pointer is over it.
// The icon says what the button turns to or from: "info.circle" on the front, on the back the disc's source (the
// compact disc of a cue-sheet disc, "folder.circle" for a folder disc). A click (press and release on the button)
// calls `onClick`. No keyboard focus.

#include <cstdint>

#include "Plivon/DiscPanels/HoverClickArea.h"

#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

class DiscCardCornerButton final : public HoverClickArea {
    Q_OBJECT

public:
    enum class Icon : uint8_t {
        info,         ///< "info.circle": the front is shown
        plivonCD,     ///< "PlivonCD": the back of a cue-sheet disc
        folderCircle, ///< "folder.circle": the back of a folder disc
    };

    static constexpr double iconHeight = 16;

    explicit DiscCardCornerButton(Theme theme, QWidget* parent = nullptr);

    Icon icon() const { return icon_; }
    void setIcon(Icon icon);
    void setTheme(const Theme& theme);
    /// The primary colour, or the accent colour while hovered.
    Color color() const;
    /// The icon's rectangle in the widget (the widget keeps room around it for the shadow).
    QRectF iconRect() const;
    /// The room around the icon.
    static double margin();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double iconAspectRatio() const;

    Theme theme_;
    Icon icon_ = Icon::info;
    SymbolImage infoSymbol_;
    SymbolImage folderSymbol_;
};

} // namespace Plivon
