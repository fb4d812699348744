#pragma once
// The disc navigator: the bar at the bottom of the display that shows the loaded disc's tracks and index points and
// the play position, and seeks through the player. A thin widget around DiscNavigatorContent, which holds the markers,
// the pointer state and the geometry; this widget reads the view model, keeps one content per loaded disc, forwards
// pointer events in the content's coordinates, shows the pointer image the content asks for, and turns the content's
// callbacks into the view model's commands:
//
//   - a drag of the handle to a fraction p of the bar slides the player to p × the section's length (held within
//     the section, so the right end is the section's last frame), snapped to the player's block; its end resumes
//     playback where it reached;
//   - a click on a segment plays its cue's track from that subdivision, not paused.
//
// Without a disc it is an empty area of the content's height. The content is drawn inside the widget's rectangle
// less `contentMargins`, room the owner leaves for glows and labels.

#include <QMarginsF>
#include <QWidget>

#include <memory>

#include "Plivon/Display/DiscNavigatorContent.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace Plivon {

class PlayerViewModel;

class DiscNavigatorView final : public QWidget {
    Q_OBJECT

public:
    using ReleaseSection = PlivonKit::AudioDisc::ReleaseSection;

    DiscNavigatorView(Theme theme, ReleaseSection section, PlayerViewModel& model, QWidget* parent = nullptr);
    ~DiscNavigatorView() override;

    void setTheme(const Theme& theme);
    ReleaseSection section() const { return section_; }
    void setSection(ReleaseSection section);
    /// Room around the content for glows and labels; the content is the rest of the widget's rectangle. A side that
    /// is not finite, or negative, is none.
    void setContentMargins(QMarginsF margins);
    QMarginsF contentMargins() const { return margins_; }
    /// The content's rectangle in widget coordinates: as wide as the bar, 44 points high.
    QRectF contentRect() const;

    /// The content of the loaded disc; null while none is loaded. For tests and the gallery.
    const DiscNavigatorContent* content() const { return content_.get(); }
    DiscNavigatorContent* content() { return content_.get(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// A new content when the loaded disc changed (none without a disc).
    void refreshContent();
    void refreshProgress();
    void refreshInputs();
    void wire(DiscNavigatorContent& content);
    /// Applies the pointer image the content asks for and repaints.
    void afterPointerEvent();
    QPointF toContent(QPointF point) const;

    Theme theme_;
    ReleaseSection section_;
    PlayerViewModel& model_;
    QMarginsF margins_;
    std::shared_ptr<DiscNavigatorContent> content_;
};

} // namespace Plivon
