/*
 * Draws the volume dial and turns left-button presses into volume changes on the view model.
 * Geometry holds the two marker angles and the sweep and gap midpoint derived from them, and
 * answers the position questions: LED centres, the pointer dot, hit tests and the level for an
 * angle. The widget adds the glow margin, converts event positions into drawing-area coordinates
 * and keeps the state of the press under way. A press starts in beginPress, which picks an LED or
 * the knob; moves and the release then read that state, and the release clears it. Painting always
 * reads the volume back from the view model, and its volumeChanged signal schedules the repaint.
 */
#include "Plivon/Controls/AudioVolumeDialView.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Plivon/Controls/LEDView.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"
#include "Plivon/Themes/Gradients.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// The circles share the knob centre and are painted largest first, so each smaller disc covers the
// middle of the one before it; of the 45-point light only a 1-point band shows between the
// 48-point ring and the 43-point body, plus its glow.
constexpr double outerRingDiameter = 48;
constexpr double ringOfLightDiameter = 45;
constexpr double knobBodyDiameter = 43;
constexpr double knobCapDiameter = 40;
constexpr double pointerDotDiameter = 4;
constexpr double pointerDotDistance = 16;
// LEDs stand on a circle of radius 32 about the knob centre, outside the outer ring's radius of
// 24; each takes presses over a 16-point square, twice the 8-point lamp.
constexpr double ledDistance = 32;
constexpr double ledSize = 8;
constexpr double ledHitSide = 16;

Color grey(double fraction)
{
    return Color::black.mixed(Color::white, fraction);
}

QRectF circle(QPointF centre, double diameter)
{
    return QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
}

QPointF pointAt(QPointF centre, double angle, double distance)
{
    // y is subtracted because view y grows downward; e.g. centre (36, 36), angle π/2 and distance
    // 16 give (36, 20), straight above.
    return QPointF(centre.x() + distance * std::cos(angle), centre.y() - distance * std::sin(angle));
}

/// A circle filled with a vertical gradient through `colors`, the first at the top.
void fillCircle(QPainter& painter, const QRectF& rect, const std::vector<Color>& colors)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    Gradient{colors}.applyStops(gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(rect);
}

BloomViewModifier ringGlow(const Color& color)
{
    return BloomViewModifier{Bloom::Colors(color), Bloom::Profile{{5, 0.41, 0, 0}, {3, 0.21, 0, 0}, {0, 0, 0, 0}}};
}

} // namespace

AudioVolumeDialView::Geometry::Geometry(double zeroMarkerAngle, double oneMarkerAngle)
    : zero_(zeroMarkerAngle), one_(oneMarkerAngle)
{
    // Example with markers at 1.25π (lower left) and 1.75π (lower right): d = 0.5π, so sweep =
    // 1.5π, the clockwise travel over the top, and mid = 1.25π + 0.25π = 1.5π, straight down in
    // the gap.
    const double d = one_ - zero_;
    sweep_ = d > 0 ? twoPi - d : d;
    mid_ = (zero_ < one_ ? zero_ : zero_ + std::numbers::pi) + d / 2;
}

double AudioVolumeDialView::Geometry::dialLevel(double angle) const
{
    // The gap is split at its midpoint: from mid up to the one marker snaps to full, and from just
    // past the zero marker up to mid snaps to silent; an angle exactly on the zero marker falls
    // through to the formula, which gives 0.
    if (mid_ <= angle && angle < one_) {
        return 1.0;
    }
    if (zero_ < angle && angle < mid_) {
        return 0.0;
    }
    // The clockwise distance from the zero marker over the clockwise distance between the markers,
    // rounded to hundredths; with the markers above, the top (0.5π) gives 0.75π / 1.5π = 0.5 and
    // the right (0) gives 1.25π / 1.5π, about 0.83.
    const double r = std::fmod(zero_ - angle + twoPi, twoPi) / std::fmod(zero_ - one_ + twoPi, twoPi);
    return std::round(r * 100) / 100;
}

QPointF AudioVolumeDialView::Geometry::knobCentre()
{
    return QPointF(36, 36);
}

QPointF AudioVolumeDialView::Geometry::pivot()
{
    return QPointF(areaWidth / 2, areaHeight / 2);
}

double AudioVolumeDialView::Geometry::angleAt(QPointF point)
{
    // The y difference is negated to count angles counterclockwise with y up, and atan2's −π…π is
    // shifted into 0…2π; the pivot (36, 30) lies 6 points above the knob centre, so drags are
    // measured about the area's middle.
    const double angle = std::atan2(-(point.y() - pivot().y()), point.x() - pivot().x());
    return angle < 0 ? angle + twoPi : angle;
}

float AudioVolumeDialView::Geometry::ledLevel(int index)
{
    // Index 0 is full volume and index 10 silent; e.g. index 3 gives 0.7.
    return static_cast<float>(10 - index) / 10.0f;
}

QPointF AudioVolumeDialView::Geometry::ledCentre(int index) const
{
    // Index 0 sits on the one marker and each step adds a tenth of the sweep, so with the markers
    // above index 10 lands on the zero marker (1.75π + 1.5π = 3.25π, the same as 1.25π).
    return pointAt(knobCentre(), one_ + sweep_ * index / 10, ledDistance);
}

std::optional<int> AudioVolumeDialView::Geometry::ledAt(QPointF point) const
{
    for (int index = ledCount - 1; index >= 0; --index) {
        const QPointF centre = ledCentre(index);
        if (std::abs(point.x() - centre.x()) <= ledHitSide / 2 && std::abs(point.y() - centre.y()) <= ledHitSide / 2) {
            return index;
        }
    }
    return std::nullopt;
}

bool AudioVolumeDialView::Geometry::isOnKnob(QPointF point)
{
    const QPointF offset = point - knobCentre();
    return std::hypot(offset.x(), offset.y()) <= outerRingDiameter / 2;
}

QPointF AudioVolumeDialView::Geometry::pointerDotCentre(float volume) const
{
    // The dot turns clockwise from the zero marker by the volume's share of the sweep; volume 1
    // puts it on the one marker.
    return pointAt(knobCentre(), zero_ - sweep_ * static_cast<double>(volume), pointerDotDistance);
}

double AudioVolumeDialView::Geometry::ringOpacity(float volume)
{
    // 0.60206 is log10(4), so volume 0 gives 0, 1 gives 1 and 0.5 about 0.66; a volume of −1/3 or
    // less makes the logarithm infinite or not a number, which yields 0.
    const double opacity = std::log10(1 + 3 * static_cast<double>(volume)) / 0.60206;
    return std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
}

void AudioVolumeDialView::Geometry::paint(QPainter& painter, QPointF origin, float volume, const Theme& theme) const
{
    const QPointF k = knobCentre();
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);

    fillCircle(painter, circle(k, outerRingDiameter), {Color::black, grey(0.2), grey(0.3)});

    const double opacity = ringOpacity(volume);
    if (opacity > 0) {
        const Color light = theme.accentColor.withOpacity(opacity);
        const BloomViewModifier glow = ringGlow(light);
        const QRectF rect = circle(k, ringOfLightDiameter);
        // The key holds the light colour with its opacity, so each distinct opacity is rendered
        // and cached on its own.
        EffectKey key("VolumeDialLight");
        key.add(light);
        // The blur of the light spreads a little beyond its circle before the glow is laid under it.
        paintCached(painter, rect, glow.reach() + 2, key, [&](QImage image, QPointF at) {
            {
                QPainter circlePainter(&image);
                circlePainter.setRenderHint(QPainter::Antialiasing);
                circlePainter.setPen(Qt::NoPen);
                circlePainter.setBrush(light.toQColor());
                circlePainter.drawEllipse(QRectF(at, rect.size()));
            }
            return glow.apply(RasterEffects::blurred(image, 0.5));
        });
    }

    fillCircle(painter, circle(k, knobBodyDiameter), {grey(0.3), grey(0.4)});
    fillCircle(painter, circle(k, knobCapDiameter), {grey(0.7), grey(0.5)});

    const QPointF dot = pointerDotCentre(volume);
    QRadialGradient dotGradient(dot, pointerDotDiameter / 2);
    dotGradient.setColorAt(0, grey(0.51).toQColor());
    dotGradient.setColorAt(1, Color::black.toQColor());
    painter.setBrush(dotGradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(circle(dot, pointerDotDiameter));

    for (int index = 0; index < ledCount; ++index) {
        LEDView{ledSize, theme.accentColor, true, isLit(index, volume)}.paint(painter, ledCentre(index));
    }
    painter.restore();
}

double AudioVolumeDialView::margin()
{
    // Computed once, for a lit glowing LED of the dial's size, and rounded up so the area origin
    // and size hint fall on whole pixels.
    static const double room = std::ceil(LEDView{ledSize, Color::white, true, true}.glowMargin());
    return room;
}

AudioVolumeDialView::AudioVolumeDialView(PlayerViewModel& playerVM, double ledThickness, double startLevel,
                                         double tmpLevel, Theme theme, double height, double zeroMarkerAngle,
                                         double oneMarkerAngle, QWidget* parent)
    : QWidget(parent), playerVM_(&playerVM), ledThickness_(ledThickness), startLevel_(startLevel),
      tmpLevel_(tmpLevel), theme_(std::move(theme)), height_(height), geometry_(zeroMarkerAngle, oneMarkerAngle)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Every volume report repaints the dial, and this is how pointer changes become visible.
    connect(&playerVM, &PlayerViewModel::volumeChanged, this, qOverload<>(&QWidget::update));
}

void AudioVolumeDialView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

QPointF AudioVolumeDialView::areaOrigin() const
{
    return QPointF(margin(), margin());
}

QSize AudioVolumeDialView::sizeHint() const
{
    return QSize(static_cast<int>(areaWidth + 2 * margin()), static_cast<int>(areaHeight + 2 * margin()));
}

float AudioVolumeDialView::shownVolume() const
{
    // playerVM_ is a QPointer, so once the view model is destroyed the dial shows 0 and
    // setPlayerVolume does nothing.
    return playerVM_ ? playerVM_->volume() : 0.0f;
}

void AudioVolumeDialView::setPlayerVolume(float volume)
{
    if (playerVM_) {
        playerVM_->setVolume(volume);
    }
}

void AudioVolumeDialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    geometry_.paint(painter, areaOrigin(), shownVolume(), theme_);
}

bool AudioVolumeDialView::beginPress(QPointF point)
{
    // Clears whatever an earlier press left before deciding what this one hits.
    resetPress();
    // An LED takes the press before the knob under it.
    if (const auto led = geometry_.ledAt(point)) {
        pressedLED_ = led;
        setPlayerVolume(Geometry::ledLevel(*led));
        return true;
    }
    if (Geometry::isOnKnob(point)) {
        knobPress_ = point;
        return true;
    }
    return false;
}

void AudioVolumeDialView::mousePressEvent(QMouseEvent* event)
{
    // A press that is not the left button, or that hits neither an LED nor the knob, is ignored
    // and so passes on to the parent.
    if (event->button() != Qt::LeftButton || !beginPress(event->position() - areaOrigin())) {
        event->ignore();
    }
}

void AudioVolumeDialView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !beginPress(event->position() - areaOrigin())) {
        event->ignore();
        return;
    }
    // Only a knob press can end in doubleClicked; a double click on an LED just sets its level
    // again.
    doubleClickPress_ = knobPress_.has_value();
}

void AudioVolumeDialView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position() - areaOrigin();
    if (pressedLED_) {
        // While an LED is held the pointer's position is not consulted; each move sends the same
        // LED's level again.
        setPlayerVolume(Geometry::ledLevel(*pressedLED_));
        return;
    }
    if (!knobPress_) {
        event->ignore();
        return;
    }
    if (!turning_) {
        const QPointF moved = point - *knobPress_;
        // Moves shorter than dragThreshold (10) from the press point leave the volume alone, so a
        // click or double click does not make it jump.
        if (std::hypot(moved.x(), moved.y()) < dragThreshold) {
            return;
        }
        turning_ = true;
        doubleClickPress_ = false;
    }
    setPlayerVolume(static_cast<float>(geometry_.dialLevel(Geometry::angleAt(point))));
}

void AudioVolumeDialView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (!pressedLED_ && !knobPress_)) {
        event->ignore();
        return;
    }
    // The flags are read before resetPress clears them.
    const bool turned = turning_;
    const bool doubleClicked = doubleClickPress_;
    resetPress();
    if (turned) {
        startLevel_ = shownVolume();
    }
    if (doubleClicked) {
        Q_EMIT this->doubleClicked();
    }
}

void AudioVolumeDialView::hideEvent(QHideEvent* event)
{
    // A hidden widget may never see the release, so the press is dropped here.
    resetPress();
    QWidget::hideEvent(event);
}

void AudioVolumeDialView::resetPress()
{
    pressedLED_.reset();
    knobPress_.reset();
    turning_ = false;
    doubleClickPress_ = false;
}

} // namespace Plivon
