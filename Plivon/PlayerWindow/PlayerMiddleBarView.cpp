/*
 * Builds the bar under the display from fixed parts (dim button, brightness gauge, brighten
 * button) and two optional ones, the rate control and the volume dial, which updateParts creates
 * or deletes as the view model's flags change. The settings' theme and brightness signals rebuild
 * the gauge and re-theme the parts that exist. The bar's height is worked out from its tallest
 * shown part, and a new geometry is requested only when that height changes. layoutParts puts the
 * rate control at the left and the other parts from the right edge inwards, all centred on the
 * bar's middle line.
 */
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/AudioVolumeDialView.h"
#include "Plivon/PlayerWindow/PlaybackRateControlView.h"
#include "Plivon/PlayerWindow/ShadowedLabel.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

namespace {

constexpr double buttonPadding = 8;

// Rounds the origin to the nearest pixel and the size up, so the rect is never smaller than the
// fractional one: (10.4, 3.6, 20.2, 8.0) becomes (10, 4, 21, 8).
QRect wholePixelRect(const QRectF& rect)
{
    return QRect(static_cast<int>(std::round(rect.left())), static_cast<int>(std::round(rect.top())),
                 static_cast<int>(std::ceil(rect.width())), static_cast<int>(std::ceil(rect.height())));
}

} // namespace

double PlayerMiddleBarView::brightnessGaugeLevel(double brightness)
{
    // 0.75 gives 1.0, 0.6 and 0.5 give 0.67; anything below 0.5, and NaN, which fails every
    // comparison, falls through to 0.34.
    if (brightness >= 0.75 && brightness <= 1.0) {
        return 1.0;
    }
    if (brightness >= 0.5 && brightness < 0.75) {
        return 0.67;
    }
    return 0.34;
}

LevelIndicatorView PlayerMiddleBarView::brightnessGauge(double brightness, const Color& accent)
{
    // Three 8-point LEDs, 3 points apart, all in the theme's accent colour; the unlit ones are
    // drawn as white dots at 21% opacity.
    return LevelIndicatorView{.ledSize = 8,
                              .steps = 3,
                              .spacing = 3,
                              .inverted = false,
                              .colorMap = ColorMap(std::vector<Color>{accent}),
                              .showSpectrum = true,
                              .glow = true,
                              .level = brightnessGaugeLevel(brightness),
                              .offDotColor = Color::white.withOpacity(0.21)};
}

PlayerMiddleBarView::PlayerMiddleBarView(UserSettings& uiSettings, PlayerViewModel& playerVM, QWidget* parent)
    : QWidget(parent), uiSettings_(uiSettings), playerVM_(playerVM)
{
    setObjectName("PlayerMiddleBar");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The buttons only ask the settings to step the brightness; the gauge changes when the
    // settings report it through displayBrightnessChanged.
    dimButton_ = new SymbolButton(
        SymbolButton::Label::single("sun.min.fill", 16, barGray, {0, 0, buttonPadding, 0}),
        [this] { uiSettings_.dimDisplay(); }, this);
    gauge_ = new RecordWidget<LevelIndicatorView>(brightnessGauge(uiSettings_.displayBrightness(), theme().accentColor),
                                                  this);
    brightenButton_ = new SymbolButton(
        SymbolButton::Label::single("sun.max.fill", 16, barGray, {buttonPadding, 0, 0, 0}),
        [this] { uiSettings_.brightenDisplay(); }, this);

    connect(&uiSettings_, &UserSettings::themeChanged, this, &PlayerMiddleBarView::applyTheme);
    connect(&uiSettings_, &UserSettings::displayBrightnessChanged, this, &PlayerMiddleBarView::updateGauge);
    // Both flags lead to updateParts, which checks both each time, so a signal for one flag leaves
    // the other part as it is.
    connect(&playerVM_, &PlayerViewModel::amplifierEnabledChanged, this, &PlayerMiddleBarView::updateParts);
    connect(&playerVM_, &PlayerViewModel::rateControlsEnabledChanged, this, &PlayerMiddleBarView::updateParts);
    // Creates the optional parts for the current flags and lays out all parts before the bar is
    // first shown.
    updateParts();
}

PlayerMiddleBarView::~PlayerMiddleBarView() = default;

const Theme& PlayerMiddleBarView::theme() const
{
    return uiSettings_.theme();
}

void PlayerMiddleBarView::applyTheme()
{
    // Both optional parts are null while switched off, and one made later takes the theme when it
    // is created.
    if (rateControl_ != nullptr) {
        rateControl_->setTheme(theme());
    }
    if (dial_ != nullptr) {
        dial_->setTheme(theme());
    }
    // The gauge's colour is the accent, so it is rebuilt as well.
    updateGauge();
}

void PlayerMiddleBarView::updateGauge()
{
    gauge_->setRecord(brightnessGauge(uiSettings_.displayBrightness(), theme().accentColor));
}

void PlayerMiddleBarView::updateParts()
{
    // Taken before parts come or go so that the height can be compared afterwards; updateGeometry
    // is called only when it changed, so the parent's layout asks for the new size hint.
    const int oldHeight = barHeight();
    // A part is made only when it is on and absent and deleted only when it is off and present, so
    // a repeated signal changes nothing.
    if (playerVM_.rateControlsEnabled() && rateControl_ == nullptr) {
        rateControl_ = new PlaybackRateControlView(theme(), playerVM_, this);
        // A child added to a widget that is already visible stays hidden until it is shown
        // explicitly.
        rateControl_->show();
    } else if (!playerVM_.rateControlsEnabled() && rateControl_ != nullptr) {
        delete rateControl_;
        rateControl_ = nullptr;
    }
    if (playerVM_.amplifierEnabled() && dial_ == nullptr) {
        dial_ =
            new AudioVolumeDialView(playerVM_, 4, 0.5, 1.0, theme(), dialHeight, zeroMarkerAngle, oneMarkerAngle, this);
        // Muting needs the amplifier, which the dial is only shown with.
        connect(dial_, &AudioVolumeDialView::doubleClicked, this,
                [this] { playerVM_.actions().trigger(PlayerActions::Command::toggleMute); });
        dial_->show();
    } else if (!playerVM_.amplifierEnabled() && dial_ != nullptr) {
        delete dial_;
        dial_ = nullptr;
    }
    if (barHeight() != oldHeight) {
        updateGeometry();
    }
    // Always run, since a part may have appeared or gone even when the height stayed the same.
    layoutParts();
}

int PlayerMiddleBarView::barHeight() const
{
    // With buttons 24 points tall and a rate control hinting 40, content is 40 and the bar is
    // ceil(40 + 16) = 56; with the dial shown it is at least 72 + 16 = 88.
    double content = std::max({minimumContentHeight, dimButton_->frameSize().height(),
                               brightenButton_->frameSize().height(), gauge_->record().frameSize().height()});
    if (rateControl_ != nullptr) {
        content = std::max(content, static_cast<double>(rateControl_->sizeHint().height()));
    }
    if (dial_ != nullptr) {
        content = std::max(content, dialHeight);
    }
    return static_cast<int>(std::ceil(content + 2 * verticalPadding));
}

QSize PlayerMiddleBarView::sizeHint() const
{
    // The width hint is only the two paddings; the bar expands horizontally to whatever it is
    // given.
    return QSize(static_cast<int>(2 * horizontalPadding), barHeight());
}

QSize PlayerMiddleBarView::minimumSizeHint() const
{
    // No minimum width; the height is always barHeight, as the fixed vertical policy requires.
    return QSize(0, barHeight());
}

void PlayerMiddleBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void PlayerMiddleBarView::layoutParts()
{
    const double centreY = height() / 2.0;

    if (rateControl_ != nullptr) {
        const QSize size = rateControl_->sizeHint();
        // The x is the padding less SymbolButton's margin: with a margin of 4 it would be 28.
        rateControl_->setGeometry(static_cast<int>(std::round(horizontalPadding - SymbolButton::margin())),
                                  static_cast<int>(std::round(centreY - size.height() / 2.0)), size.width(),
                                  size.height());
    }

    // From the right edge inwards: brighten button, gauge, dim button, dial.
    double x = width() - horizontalPadding;
    // Each part takes its frame width off x and is then placed at the new x, so every part sits
    // against the one to its right.
    const QSizeF brighten = brightenButton_->frameSize();
    x -= brighten.width();
    brightenButton_->setFrameGeometry(QRectF(QPointF(x, centreY - brighten.height() / 2), brighten));

    const QSizeF gaugeFrame = gauge_->record().frameSize();
    x -= gaugeFrame.width();
    const QSize gaugeSize = gauge_->sizeHint();
    // The gauge widget's size hint can differ from its frame, so the widget is centred on the
    // frame's slot and snapped to whole pixels.
    gauge_->setGeometry(wholePixelRect(
        QRectF(QPointF(x + gaugeFrame.width() / 2 - gaugeSize.width() / 2.0, centreY - gaugeSize.height() / 2.0),
               QSizeF(gaugeSize))));

    const QSizeF dim = dimButton_->frameSize();
    x -= dim.width();
    dimButton_->setFrameGeometry(QRectF(QPointF(x, centreY - dim.height() / 2), dim));

    if (dial_ != nullptr) {
        // Leaves 64 points between the dial's area and the dim button; the widget is then moved so
        // that its area, which lies at areaOrigin inside it, starts at origin.
        x -= dialTrailingPadding + AudioVolumeDialView::areaWidth;
        const QPointF origin(x, centreY - AudioVolumeDialView::areaHeight / 2);
        dial_->resize(dial_->sizeHint());
        dial_->move((origin - dial_->areaOrigin()).toPoint());
    }
}

} // namespace Plivon
