/*
 * Shows the loaded disc's navigator bar by owning one DiscNavigatorContent through a shared
 * pointer, rebuilt only when the view model's loaded disc changes, and keeping it in step with the
 * model's position and bonus-track signals. Mouse events are moved into content coordinates by
 * subtracting the content rectangle's top-left corner, then handed to the content with the bar's
 * width. After each one, the widget takes the cursor the content asks for and repaints. The
 * content's drag and tap callbacks are set in wire and reach the model through a QPointer, so they
 * do nothing once the widget is gone. Position changes repaint only the band the content reports
 * as changed.
 */
#include "Plivon/Display/DiscNavigatorView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace Plivon {

using PlivonKit::AudioDisc;

// refreshContent runs last, after the connections are made, so a disc already loaded when the
// widget is built gets its content at once.
DiscNavigatorView::DiscNavigatorView(Theme theme, ReleaseSection section, PlayerViewModel& model, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), section_(section), model_(model)
{
    // Without mouse tracking, Qt sends mouseMoveEvent only while a button is held, and
    // pointerMoved would never see hover moves.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Qt fills nothing before paintEvent, so areas the content does not draw, and the whole widget
    // without a disc, are left as they are.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&model_, &PlayerViewModel::loadedDiscIDChanged, this, &DiscNavigatorView::refreshContent);
    connect(&model_, &PlayerViewModel::absolutePositionChanged, this, &DiscNavigatorView::refreshProgress);
    connect(&model_, &PlayerViewModel::bonusTracksDisabledChanged, this, &DiscNavigatorView::refreshInputs);
    refreshContent();
}

DiscNavigatorView::~DiscNavigatorView() = default;

// The theme is stored even without a content, because refreshContent passes theme_ to the next
// content it makes.
void DiscNavigatorView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    if (content_) {
        content_->setTheme(theme_);
    }
    update();
}

// Progress is recomputed because sectionProgress measures the position against the newly chosen
// section.
void DiscNavigatorView::setSection(ReleaseSection section)
{
    if (section == section_) {
        return;
    }
    section_ = section;
    refreshInputs();
    refreshProgress();
}

void DiscNavigatorView::setContentMargins(QMarginsF margins)
{
    // A side that is not finite, or negative, is none: the sizes are made of them.
    const auto side = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    // Example: margins (-4, NaN, 8, inf) become (0, 0, 8, 0).
    margins = QMarginsF(side(margins.left()), side(margins.top()), side(margins.right()), side(margins.bottom()));
    if (margins == margins_) {
        return;
    }
    // The size hints add the margins, so the layout is asked to measure again.
    margins_ = margins;
    updateGeometry();
    update();
}

QRectF DiscNavigatorView::contentRect() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(margins_);
    // The height is always contentHeight, whatever the widget's height, and the width is held at 0
    // or more. Example: a 300-wide widget with margins 10 and 20 gives a 270-wide bar.
    return QRectF(area.left(), area.top(), std::max(0.0, area.width()), DiscNavigatorContent::contentHeight);
}

QSize DiscNavigatorView::sizeHint() const
{
    // The preferred bar is 400 wide, plus the margins, rounded up to whole pixels.
    return QSize(static_cast<int>(std::ceil(margins_.left() + margins_.right() + 400)),
                 static_cast<int>(std::ceil(margins_.top() + margins_.bottom() + DiscNavigatorContent::contentHeight)));
}

QSize DiscNavigatorView::minimumSizeHint() const
{
    // Only the margins are required across, so the bar itself may shrink to zero width.
    return QSize(static_cast<int>(std::ceil(margins_.left() + margins_.right())), sizeHint().height());
}

void DiscNavigatorView::refreshContent()
{
    const std::shared_ptr<const AudioDisc> disc = model_.disc();
    // A loaded disc needs both an ID and a disc object from the model; either one missing counts
    // as no disc.
    const bool loaded = model_.loadedDiscID().has_value() && disc;
    // The same disc keeps its content, so the hover and drag state survive an unrelated signal.
    if (loaded && content_ && content_->disc().id() == disc->id()) {
        return;
    }
    // A content in the middle of a pointer event stays alive through it: handlers hold their own reference.
    content_.reset();
    if (loaded) {
        // The new content gets the current theme, section and bonus flag, so setTheme and
        // setInputs are not needed for it.
        content_ = std::make_shared<DiscNavigatorContent>(disc, theme_, section_, model_.bonusTracksDisabled());
        wire(*content_);
        // The callbacks are wired first, then the position is set, so the first paint already
        // shows where the player is.
        refreshProgress();
    }
    // Drops any pointer image left by the old content; the next pointer event sets it again.
    unsetCursor();
    update();
}

void DiscNavigatorView::refreshProgress()
{
    if (!content_) {
        return;
    }
    // With no position, the progress is that of frame 0.
    const int64_t position = model_.absolutePosition().value_or(0);
    // The previous progress is kept so the repainted band covers both the old and the new handle.
    const double before = content_->progress();
    content_->setProgress(content_->disc().sectionProgress(position, section_));
    // Only the band where the fill's end, the outline's corners and the handle were and are now.
    const QRectF content = contentRect();
    // The band is computed in content coordinates, moved into the widget, and widened to whole
    // pixels.
    update(content_->progressChangeRect(before, content.width()).translated(content.topLeft()).toAlignedRect());
}

void DiscNavigatorView::refreshInputs()
{
    if (!content_) {
        return;
    }
    content_->setInputs(section_, model_.bonusTracksDisabled());
    update();
}

void DiscNavigatorView::wire(DiscNavigatorContent& content)
{
    const QPointer<DiscNavigatorView> self(this);
    // The callbacks belong to the content, which keeps its disc alive.
    content.onDragChanged = [self, disc = &content.disc()](double fraction) {
        if (!self) {
            return;
        }
        // The section is read at each call, so a section change during a drag applies to the next
        // frame sent.
        const int64_t length = disc->sectionLength(self->section_, AudioDisc::LengthMode::absolute);
        // An empty section or a NaN fraction sends no command.
        if (length <= 0 || !std::isfinite(fraction)) {
            return;
        }
        // The right end of the bar is the section's last frame: the first frame after it would be refused by the
        // player and turned into a jump back to the start of the sequence.
        const double scaled = std::floor(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(length));
        // The 9e18 cap keeps the cast within int64_t. Example: length 1000 and fraction 0.4567
        // give frame 456; fraction 1.0 gives 1000, held to 999.
        const int64_t frame = std::clamp(static_cast<int64_t>(std::min(scaled, 9.0e18)), int64_t{0}, length - 1);
        self->model_.slideToFrame(frame);
    };
    content.onDragEnded = [self] {
        if (self) {
            self->model_.endSliding();
        }
    };
    content.onMarkerTap = [self](int64_t trackIndex, int64_t subdivision) {
        if (self) {
            self->model_.playTrack(trackIndex, subdivision);
        }
    };
}

QPointF DiscNavigatorView::toContent(QPointF point) const
{
    return point - contentRect().topLeft();
}

void DiscNavigatorView::afterPointerEvent()
{
    if (content_) {
        setCursor(content_->cursorShape());
    }
    update();
}

void DiscNavigatorView::paintEvent(QPaintEvent*)
{
    if (!content_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF content = contentRect();
    // The content paints with its origin at the bar's top-left corner.
    painter.translate(content.topLeft());
    content_->paint(painter, content.width());
}

void DiscNavigatorView::mouseMoveEvent(QMouseEvent* event)
{
    // A callback fired by the content can lead to content_ being replaced; this copy keeps the
    // content alive until the call returns.
    const std::shared_ptr<DiscNavigatorContent> content = content_;
    if (!content) {
        return;
    }
    const double w = contentRect().width();
    // A held left button makes the move a drag; otherwise it is a hover.
    if (event->buttons() & Qt::LeftButton) {
        content->pointerDragged(toContent(event->position()), w);
    } else {
        content->pointerMoved(toContent(event->position()), w);
    }
    afterPointerEvent();
}

void DiscNavigatorView::mousePressEvent(QMouseEvent* event)
{
    const std::shared_ptr<DiscNavigatorContent> content = content_;
    // Other buttons, or any press without a disc, go to QWidget's default handling.
    if (!content || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    content->pointerPressed(toContent(event->position()), contentRect().width());
    afterPointerEvent();
}

void DiscNavigatorView::mouseReleaseEvent(QMouseEvent* event)
{
    const std::shared_ptr<DiscNavigatorContent> content = content_;
    if (!content || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    content->pointerReleased(toContent(event->position()), contentRect().width());
    afterPointerEvent();
}

void DiscNavigatorView::leaveEvent(QEvent* event)
{
    if (const std::shared_ptr<DiscNavigatorContent> content = content_) {
        content->pointerLeft(contentRect().width());
        afterPointerEvent();
    }
    QWidget::leaveEvent(event);
}

} // namespace Plivon
