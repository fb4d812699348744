#pragma once
// A borderless button whose whole look is its label: one or two symbols in one colour, with the button shadow, at an
// opacity, inside a padding. The label dims while the left button is held on it, and the action runs when the button
// is released over it. A disabled button (QWidget::setEnabled) ignores the pointer but keeps the colour its owner
// gives it. No keyboard focus.
//
// The widget keeps room for the shadow around the label's frame (`margin`): an owner that lays out by frames places
// the widget with `setFrameGeometry`.

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/SymbolImage.h"

namespace Plivon {

class SymbolButton : public QWidget {
    Q_OBJECT

public:
    struct Label {
        std::string symbol;
        /// The symbol drawn "in the system font of this size": this tall, as wide as its aspect makes it.
        double pointSize = 16;
        /// A second, smaller symbol after the first (a menu's chevron); empty for none.
        std::string trailingSymbol;
        double trailingPointSize = 8;
        /// Between the two symbols.
        double spacing = 2;
        Color color;
        double opacity = 1;
        QMarginsF padding;

        /// One symbol of `pointSize` in `color`.
        static Label single(std::string symbol, double pointSize, Color color, QMarginsF padding = {})
        {
            Label label;
            label.symbol = std::move(symbol);
            label.pointSize = pointSize;
            label.color = color;
            label.padding = padding;
            return label;
        }

        bool operator==(const Label&) const = default;
    };

    /// How much dimmer the label is while pressed.
    static constexpr double pressedOpacity = 0.6;

    SymbolButton(Label label, std::function<void()> action, QWidget* parent = nullptr);

    const Label& label() const { return label_; }
    /// Repaints when the label changes; reads a symbol's artwork only when its name changes.
    void setLabel(Label label);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    bool isPressed() const { return pressed_; }

    /// The room kept around the frame for the shadow.
    static double margin();
    /// The padded label's size.
    QSizeF frameSize() const;
    /// The padded label's rectangle in the widget.
    QRectF frameRect() const;
    /// Places the widget so that its frame is `frame` (in the parent's coordinates).
    void setFrameGeometry(const QRectF& frame);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    /// The button was clicked (after the action ran).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QSizeF symbolSize() const;
    QSizeF trailingSize() const;

    Label label_;
    SymbolImage symbol_;
    std::optional<SymbolImage> trailing_;
    std::function<void()> action_;
    bool pressed_ = false;
};

} // namespace Plivon
