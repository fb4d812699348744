/*
 * Runs the card's two faces and the turn between them. Both faces fill the card, with the corner
 * button above them; at rest one face is visible and the card paints nothing itself.
 * toggleDetailedInfo flips the flag and drives setFlipTime, either through the animation or
 * directly. setFlipTime starts a turn by snapshotting both faces and hiding them; rest ends it by
 * showing the face for the end reached. While the card turns, paintEvent draws the snapshots, and
 * changes of size, disc or theme take them again.
 */
#include "Plivon/DiscPanels/DiscInfoView.h"

#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "Plivon/DiscPanels/DiscCardCornerButton.h"
#include "Plivon/DiscPanels/DiscCardFlip.h"
#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/DiscPanels/DiscInfoFrontView.h"

namespace Plivon {

DiscInfoView::DiscInfoView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme,
                           const PlayerViewModel& playerVM, DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), disc_(std::move(disc)), theme_(std::move(theme))
{
    setObjectName("DiscCard");
    setFocusPolicy(Qt::NoFocus);
    front_ = new DiscInfoFrontView(disc_, theme_, playerVM, this);
    back_ = new DiscInfoBackView(disc_, theme_, desktop, DiscInfoBackView::CustomTab::inspector, this);
    // flipTime_ starts at 0, which is the front's side, so the back starts hidden.
    back_->hide();
    // The back needs the height of the panel it shows.
    connect(back_, &DiscInfoBackView::selectedTabChanged, this, [this] { updateGeometry(); });
    cornerButton_ = new DiscCardCornerButton(theme_, this);
    cornerButton_->onClick = [this] { toggleDetailedInfo(); };
    // Keeps the button above both faces, which were made before it.
    cornerButton_->raise();

    animation_ = new QVariantAnimation(this);
    // The animation runs the linear time that flipTime reports; the easing is applied only when
    // painting.
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFlipTime(value.toDouble()); });
    updateCornerIcon();
    placeChildren();
}

DiscInfoView::~DiscInfoView() = default;

QSize DiscInfoView::sizeHint() const
{
    return QSize(720, 480);
}

QSize DiscInfoView::minimumSizeHint() const
{
    // At rest the card needs what its shown side needs: the back's panels scroll their own content, so a card as
    // tall as the front would be scrolled by its pane beside the panel's own scroll bar. While it turns it keeps
    // room for both sides.
    if (turning_) {
        return QSize(0, std::max(front_->minimumSizeHint().height(), back_->minimumSizeHint().height()));
    }
    const QWidget* shown = flipTime_ >= 1 ? static_cast<const QWidget*>(back_) : front_;
    return QSize(0, shown->minimumSizeHint().height());
}

void DiscInfoView::setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc)
{
    if (!disc || disc == disc_) {
        return;
    }
    disc_ = std::move(disc);
    front_->setDisc(disc_);
    back_->setDisc(disc_);
    // The back's panels, and so the height it needs, follow the disc.
    updateGeometry();
    updateCornerIcon();
    // The snapshots still show the old disc, so they are taken again.
    if (turning_) {
        takeSnapshots();
        update();
    }
}

void DiscInfoView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    front_->setTheme(theme_);
    back_->setTheme(theme_);
    cornerButton_->setTheme(theme_);
    if (turning_) {
        takeSnapshots();
        update();
    }
}

void DiscInfoView::updateCornerIcon()
{
    using Icon = DiscCardCornerButton::Icon;
    if (!showDetailedInfo_) {
        cornerButton_->setIcon(Icon::info);
    } else if (disc_->source().kind() == PlivonKit::AudioDisc::Source::Kind::cueSheet) {
        cornerButton_->setIcon(Icon::plivonCD);
    } else {
        cornerButton_->setIcon(Icon::folderCircle);
    }
    // The button is placed from its size hint, which is read again after the icon is set.
    placeChildren();
}

void DiscInfoView::placeChildren()
{
    front_->setGeometry(rect());
    back_->setGeometry(rect());
    const QSize button = cornerButton_->sizeHint();
    const int margin = static_cast<int>(DiscCardCornerButton::margin());
    // The button's box reaches `margin` past the inset on the right and above it. With a 720-wide
    // card, a 48-wide button and a margin of 8: x = 720 − 16 − 40 = 664, right edge 712, y = 8.
    cornerButton_->setGeometry(width() - cornerInset - (button.width() - margin), cornerInset - margin,
                               button.width(), button.height());
}

void DiscInfoView::toggleDetailedInfo()
{
    showDetailedInfo_ = !showDetailedInfo_;
    updateCornerIcon();
    Q_EMIT showDetailedInfoChanged();

    const double target = showDetailedInfo_ ? 1 : 0;
    animation_->stop();
    // Scaled by the distance still to go: with a 0.25 s turn, turning back at 0.6 takes 150 ms.
    const int duration = static_cast<int>(std::lround(DiscCardFlip::duration * 1000 * std::fabs(target - flipTime_)));
    // A turn already at its target, or a hidden card, jumps straight to the end, so no animation
    // runs unseen.
    if (duration <= 0 || !isVisible()) {
        setFlipTime(target);
        return;
    }
    animation_->setStartValue(flipTime_);
    animation_->setEndValue(target);
    animation_->setDuration(duration);
    animation_->start();
}

void DiscInfoView::setFlipTime(double time)
{
    // A non-finite time lands on the side the flag names.
    time = std::isfinite(time) ? std::clamp(time, 0.0, 1.0) : (showDetailedInfo_ ? 1.0 : 0.0);
    const bool atRest = time <= 0 || time >= 1;
    // Returns only when the time is unchanged and the turning state already matches it; a call at
    // the same time that must still rest, or start a turn, goes on.
    if (time == flipTime_ && atRest != turning_) {
        return;
    }
    flipTime_ = time;
    if (atRest) {
        rest();
        return;
    }
    if (!turning_) {
        // The snapshots are taken while the faces are still laid out; the card then needs room for
        // both faces, hence updateGeometry.
        takeSnapshots();
        front_->hide();
        back_->hide();
        turning_ = true;
        updateGeometry();
    }
    update();
}

void DiscInfoView::rest()
{
    const bool backShown = flipTime_ >= 1;
    turning_ = false;
    // Frees the images, which only a turn uses.
    frontSnapshot_ = QImage();
    backSnapshot_ = QImage();
    front_->setVisible(!backShown);
    back_->setVisible(backShown);
    // Keeps the button above the face that has just been shown.
    cornerButton_->raise();
    updateGeometry();
    update();
}

QImage DiscInfoView::snapshot(QWidget& face) const
{
    const double ratio = devicePixelRatioF();
    // The image is sized in device pixels and carries the ratio, so the snapshot stays sharp on
    // high-density screens.
    QImage image(face.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, the parts the face does not paint stay transparent.
    face.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void DiscInfoView::takeSnapshots()
{
    // A face hidden at rest may not have laid out its children at the card's size yet.
    for (QWidget* face : {static_cast<QWidget*>(front_), static_cast<QWidget*>(back_)}) {
        face->setGeometry(rect());
        face->ensurePolished();
        if (face->layout()) {
            face->layout()->activate();
        }
    }
    frontSnapshot_ = snapshot(*front_);
    backSnapshot_ = snapshot(*back_);
    // Applied once per snapshot, not at each frame.
    if (faceEffect_) {
        frontSnapshot_ = faceEffect_(frontSnapshot_);
        backSnapshot_ = faceEffect_(backSnapshot_);
    }
}

void DiscInfoView::paintEvent(QPaintEvent*)
{
    // At rest the visible face paints itself.
    if (!turning_) {
        return;
    }
    QPainter painter(this);
    // Drawn at the eased value; flipTime_ itself stays linear.
    DiscCardFlip::paint(painter, QSizeF(size()), frontSnapshot_, backSnapshot_, DiscCardFlip::easeInOut(flipTime_));
}

void DiscInfoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
    if (turning_) {
        // The old snapshots have the previous size.
        takeSnapshots();
    }
}

void DiscInfoView::hideEvent(QHideEvent* event)
{
    // No animation runs unseen: the turn ends on the side it was going to.
    if (animation_->state() == QAbstractAnimation::Running) {
        animation_->stop();
        // Finishes the turn on the side the flag names.
        setFlipTime(showDetailedInfo_ ? 1 : 0);
    }
    QWidget::hideEvent(event);
}

} // namespace Plivon
