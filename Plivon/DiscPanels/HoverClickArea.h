#pragma once
// A small widget of the disc panels that reacts like a plain link or icon button: it knows whether the pointer is
// over it (and repaints when that changes) and calls `onClick` once for a click, a press and a release of the left
// button on it; letting go elsewhere cancels the press. No keyboard focus.

#include <QWidget>

#include <functional>

namespace Plivon {

class HoverClickArea : public QWidget {
    Q_OBJECT

public:
    explicit HoverClickArea(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }

    std::function<void()> onClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);

    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace Plivon
