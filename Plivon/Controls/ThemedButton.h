#pragma once
// A push button drawn in the theme's accent colour: a text, a symbol image, or both, in one of four sizes. It shows
// a lighter pressed state from the moment the left button goes down until it is released, and runs its action once
// at every release, also when the pointer has left the button meanwhile. In a window that is not active it is grey.
// No hover effect, no animation, no keyboard focus.
//
// The drawing is a pure function of (content, size, theme, window activity, press state): a Face lays the button out
// and paints it; the widget adds the press handling. Its size is the content's plus the size's paddings, rounded up
// to whole logical pixels, with the button centred in it. A symbol is as tall as the size's font.

#include <QWidget>

#include <functional>
#include <optional>

#include "Plivon/Controls/ThemeControlSize.h"
#include "Plivon/Controls/ThemedButtonContent.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

class ThemedButton : public QWidget {
    Q_OBJECT

public:
    /// Where the parts of a button go, from its top-left corner.
    struct Layout {
        /// The whole button (the padded label).
        QRectF frame;
        /// The symbol's square; empty for a text button.
        QRectF symbolRect;
        /// The text's line box; empty for an icon button.
        QRectF textRect;
        /// The baseline of the text.
        double baseline = 0;
    };

    /// A button's content laid out at a size, with its symbol made (its icon read) here, not while painting.
    class Face {
    public:
        Face(ThemedButtonContent content, ThemeControlSize controlSize);

        const ThemedButtonContent& content() const { return content_; }
        ThemeControlSize controlSize() const { return controlSize_; }
        const Layout& layout() const { return layout_; }
        /// Draws the button with its frame's top-left corner at `origin`.
        void paint(QPainter& painter, QPointF origin, const Theme& theme, bool active, bool pressed) const;

    private:
        ThemedButtonContent content_;
        ThemeControlSize controlSize_;
        std::optional<SymbolImage> symbol_;
        Layout layout_;
    };

    ThemedButton(Theme theme, ThemedButtonContent content, ThemeControlSize controlSize, std::function<void()> action,
                 QWidget* parent = nullptr);

    static Layout layout(const ThemedButtonContent& content, ThemeControlSize controlSize)
    {
        return Face(content, controlSize).layout();
    }

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    const ThemedButtonContent& content() const { return face_.content(); }
    void setContent(const ThemedButtonContent& content);
    ThemeControlSize controlSize() const { return face_.controlSize(); }
    void setControlSize(ThemeControlSize controlSize);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    bool isPressed() const { return pressed_; }
    /// Whether the button draws itself as in an active window.
    bool isWindowActive() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The button's frame's top-left corner in the widget.
    QPointF origin() const;
    void setFace(Face face);

    Theme theme_;
    Face face_;
    std::function<void()> action_;
    bool pressed_ = false;
};

} // namespace Plivon
