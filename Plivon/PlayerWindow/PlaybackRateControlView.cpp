/*
 * Builds the varispeed strip from four children: a SymbolButton and a RateTextView that both reset
 * the rate, a RulerSlider, and a SymbolButton that opens a menu of checkable presets. Every user
 * action goes to the PlayerViewModel, through setPlaybackRate or the resetSpeed command. The view
 * model's playbackRateChanged and loadedDiscIDChanged signals run refresh, which rebuilds each
 * child's label, colour, enabled state and ruler configuration from rate() and isDiscLoaded(),
 * then places the children again. The static helpers depend only on their arguments.
 */
#include "Plivon/PlayerWindow/PlaybackRateControlView.h"

#include <QMenu>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/PlayerWindow/ShadowedLabel.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

// Point sizes of the gauge symbol and the rate text, the gaps after the text and before the
// presets button, and the opacity of dimmed parts.
constexpr double gaugePointSize = 16;
constexpr double textPointSize = 12;
constexpr double textTrailingPadding = 16;
constexpr double menuLeadingPadding = 16;
constexpr double dimmedOpacity = 0.25;

QFont rateFont()
{
    return systemFont(textPointSize, QFont::Normal, true);
}

/// The rate as text; a double click on it resets the rate, also while the rest of the strip is disabled.
class RateTextView final : public QWidget {
public:
    RateTextView(std::function<void()> onDoubleClick, QWidget* parent)
        : QWidget(parent), onDoubleClick_(std::move(onDoubleClick))
    {
        setFocusPolicy(Qt::NoFocus);
    }

    // Repaints only on a real change, since refresh calls this on every rate or disc signal.
    void setText(QString text, Color color)
    {
        if (text == text_ && color == color_) {
            return;
        }
        text_ = std::move(text);
        color_ = color;
        update();
    }

    const QString& text() const { return text_; }
    const Color& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(rateFont());
        painter.setPen(color_.toQColor());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Calls a copy of the callable, so it stays intact through the call even if onDoubleClick_
        // is reassigned meanwhile.
        if (onDoubleClick_) {
            const auto action = onDoubleClick_;
            action();
        }
    }

private:
    std::function<void()> onDoubleClick_;
    QString text_;
    Color color_;
};

/// The width the rate text keeps, whatever the rate (the font is monospaced and rates have one whole digit).
double rateTextWidth()
{
    // Measured on " × 0.00". Layout and sizeHint both use this one width, so a rate's text never
    // moves the ruler.
    return std::ceil(textWidth(PlaybackRateControlView::rateText(0.0f), rateFont()));
}

} // namespace

bool PlaybackRateControlView::sameRate(float a, float b)
{
    // Compares bits, not values: 0.0f and -0.0f differ, and a NaN equals only a NaN with the same
    // bits. A preset therefore counts only on an exact pattern match.
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

std::optional<PlaybackRateControlView::Preset> PlaybackRateControlView::chosenPreset(float rate)
{
    for (Preset::Value preset : offeredPresets) {
        if (sameRate(rate, Preset(preset).rate())) {
            return Preset(preset);
        }
    }
    return std::nullopt;
}

const char* PlaybackRateControlView::rateGaugeSymbolName(float rate)
{
    // Checked in order: exactly 0.25, below 1, exactly 1, below 3, exactly 3. E.g. 0.5 gives the
    // 33-percent needle and 2.0 the 67-percent one; 0.1, 4.0 and NaN fail every test and fall
    // through to the last line.
    if (rate == minimumRate) {
        return "gauge.with.dots.needle.0percent";
    }
    if (rate >= minimumRate && rate < 1.0f) {
        return "gauge.with.dots.needle.33percent";
    }
    if (rate == 1.0f) {
        return "gauge.with.dots.needle.50percent";
    }
    if (rate > 1.0f && rate < maximumRate) {
        return "gauge.with.dots.needle.67percent";
    }
    if (rate == maximumRate) {
        return "gauge.with.dots.needle.100percent";
    }
    return "gauge.with.dots.needle.50percent";
}

QString PlaybackRateControlView::rateText(float rate)
{
    char text[64];
    std::snprintf(text, sizeof text, " \u00d7 %.2f", static_cast<double>(rate));
    return QString::fromUtf8(text);
}

QString PlaybackRateControlView::presetTitle(Preset preset)
{
    return QString::fromStdString(preset.name());
}

int64_t PlaybackRateControlView::scaledRate(float rate)
{
    // Written as !(rate >= 0) so NaN, for which every comparison is false, also gives 0. -0.0f
    // passes and rounds to 0; e.g. 1.25 gives 125.
    if (!(rate >= 0.0f)) {
        return 0;
    }
    const float scaled = std::round(rate * 100.0f);
    // Beyond this no Float has a fraction, and the ruler ends at 3.0 anyway.
    return scaled < 9.0e15f ? static_cast<int64_t>(scaled) : static_cast<int64_t>(9.0e15);
}

std::map<RulerSlider::TickLevel, int64_t> PlaybackRateControlView::rulerTickCounts(double value)
{
    return RulerSlider::rulerTickCounts(value);
}

double PlaybackRateControlView::rulerWidth(double value)
{
    return RulerSlider::rulerWidth(value);
}

RulerSlider::Configuration PlaybackRateControlView::rulerConfiguration(float rate, bool discLoaded)
{
    RulerSlider::Configuration configuration;
    // Without a loaded disc the ruler is disabled, and the valid range 0.25 … 3.0 lies inside the
    // drawn range 0 … 3.0. E.g. a rate of 0.333 becomes 33, then 0.33 rounded to the nearest
    // float.
    configuration.enabled = discLoaded;
    configuration.minimumValidValue = minimumRate;
    configuration.maximumValidValue = maximumRate;
    configuration.lowerBound = 0.0;
    configuration.upperBound = 3.0;
    // The value in whole hundredths, as a Float.
    configuration.currentValue = static_cast<double>(static_cast<float>(static_cast<double>(scaledRate(rate)) / 100.0));
    configuration.verticalOffset = true;
    // The width is that of the full 0 … 3.0 scale whatever the rate, so the strip's layout never
    // changes with the value.
    configuration.width = rulerWidth(3.0);
    return configuration;
}

PlaybackRateControlView::PlaybackRateControlView(Theme theme, PlayerViewModel& playerVM, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), playerVM_(playerVM)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The first gauge and ruler values are those of 1.0 without a disc; refresh below replaces
    // them with the view model's state.
    resetButton_ = new SymbolButton(
        SymbolButton::Label::single(rateGaugeSymbolName(1.0f), gaugePointSize, barGray), [this] { resetRate(); }, this);
    // Unlike the buttons, refresh never disables this view, so its double click still resets
    // without a loaded disc.
    rateText_ = new RateTextView([this] { resetRate(); }, this);
    ruler_ = new RulerSlider(rulerConfiguration(1.0f, false), theme_, this);
    // A ruler drag only sets the player's rate. The value shown changes when playbackRateChanged
    // comes back and refresh runs.
    ruler_->onValueChanged = [this](double value) { playerVM_.setPlaybackRate(static_cast<float>(value)); };
    SymbolButton::Label presetsLabel = SymbolButton::Label::single("list.bullet", 16, barGray);
    presetsLabel.trailingSymbol = "chevron.down";
    presetsLabel.trailingPointSize = 8;
    presetsLabel.spacing = 2;
    presetsButton_ = new SymbolButton(
        presetsLabel, [this] { showPresetsMenu(); }, this);

    menu_ = new QMenu(this);
    // One checkable action per offered preset, in offeredPresets order; presetsMenu matches
    // actions to presets by that index. The triggered flag is the action's new check state, which
    // togglePreset turns into the preset's rate or 1.0.
    for (Preset::Value value : offeredPresets) {
        const Preset preset(value);
        QAction* action = menu_->addAction(presetTitle(preset));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, preset](bool on) { togglePreset(preset, on); });
    }

    connect(&playerVM_, &PlayerViewModel::playbackRateChanged, this, &PlaybackRateControlView::refresh);
    connect(&playerVM_, &PlayerViewModel::loadedDiscIDChanged, this, &PlaybackRateControlView::refresh);
    refresh();
    layoutParts();
}

PlaybackRateControlView::~PlaybackRateControlView() = default;

void PlaybackRateControlView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    ruler_->setTheme(theme_);
    refresh();
}

float PlaybackRateControlView::rate() const
{
    return playerVM_.playbackRate();
}

bool PlaybackRateControlView::isDiscLoaded() const
{
    return playerVM_.loadedDiscID().has_value();
}

void PlaybackRateControlView::resetRate()
{
    playerVM_.actions().trigger(PlayerActions::Command::resetSpeed);
}

void PlaybackRateControlView::togglePreset(Preset preset, bool on)
{
    playerVM_.setPlaybackRate(on ? preset.rate() : 1.0f);
}

QMenu* PlaybackRateControlView::presetsMenu()
{
    const auto chosen = chosenPreset(rate());
    // A checkable action flips its own check when triggered, so the checks are reset from the
    // reported rate each time the menu is fetched. Only the preset whose rate matches bit for bit
    // ends up checked.
    const QList<QAction*> actions = menu_->actions();
    for (size_t i = 0; i < offeredPresets.size() && i < static_cast<size_t>(actions.size()); ++i) {
        actions[static_cast<qsizetype>(i)]->setChecked(chosen && *chosen == offeredPresets[i]);
    }
    return menu_;
}

void PlaybackRateControlView::showPresetsMenu()
{
    QMenu* menu = presetsMenu();
    const QRectF frame = presetsButton_->frameRect();
    // The menu drops down from the bottom-left corner of the button's frame, mapped to screen
    // coordinates.
    menu->popup(presetsButton_->mapToGlobal(frame.bottomLeft().toPoint()));
}

void PlaybackRateControlView::refresh()
{
    const float current = rate();
    const bool loaded = isDiscLoaded();
    // Exact comparison: any rate other than exactly 1.0 turns the gauge and text to the theme's
    // accent colour and gives the reset button a tooltip.
    const bool normal = current == 1.0f;
    const Color stateColor = normal ? barGray : theme_.accentColor;

    SymbolButton::Label reset = resetButton_->label();
    reset.symbol = rateGaugeSymbolName(current);
    reset.color = stateColor;
    reset.opacity = loaded ? 1.0 : dimmedOpacity;
    resetButton_->setLabel(reset);
    resetButton_->setEnabled(loaded);
    resetButton_->setToolTip(normal ? QString() : QStringLiteral("Reset playback rate"));

    static_cast<RateTextView*>(rateText_)->setText(rateText(current),
                                                   loaded ? stateColor : barGray.withOpacity(dimmedOpacity));

    ruler_->setConfiguration(rulerConfiguration(current, loaded));

    SymbolButton::Label presets = presetsButton_->label();
    // Dimmed without a disc; otherwise accent only while the rate equals an offered preset's rate
    // bit for bit.
    presets.color = !loaded ? barGray.withOpacity(dimmedOpacity) : chosenPreset(current) ? theme_.accentColor : barGray;
    presetsButton_->setLabel(presets);
    presetsButton_->setEnabled(loaded);
    // The labels just set may change the buttons' frame sizes, so the parts are placed again.
    layoutParts();
}

QSize PlaybackRateControlView::sizeHint() const
{
    const double margin = SymbolButton::margin();
    const double width = resetButton_->frameSize().width() + rateTextWidth() + textTrailingPadding + rulerWidth(3.0) +
        menuLeadingPadding + presetsButton_->frameSize().width();
    // The parts' widths in layoutParts order plus SymbolButton::margin at both ends; the height is
    // the ruler's.
    return QSize(static_cast<int>(std::ceil(width + 2 * margin)), ruler_->sizeHint().height());
}

void PlaybackRateControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void PlaybackRateControlView::layoutParts()
{
    // Every part is centred on the line the ruler's ticks are drawn on: the ruler widget's middle.
    const double centreY = ruler_->sizeHint().height() / 2.0;
    double x = SymbolButton::margin();

    const QSizeF reset = resetButton_->frameSize();
    resetButton_->setFrameGeometry(QRectF(QPointF(x, centreY - reset.height() / 2), reset));
    x += reset.width();

    const double textWidth = rateTextWidth();
    const double textHeight = std::ceil(QFontMetricsF(rateFont()).height());
    // The text box gets the fixed rateTextWidth and the font's line height, centred on the same
    // line as the buttons.
    rateText_->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(std::round(centreY - textHeight / 2)),
                           static_cast<int>(textWidth), static_cast<int>(textHeight));
    x += textWidth + textTrailingPadding;

    ruler_->resize(ruler_->sizeHint());
    // The ruler widget is shifted left by its own margin so that its drawn scale begins at x. x
    // then advances by the scale's width, not the widget's.
    ruler_->move(static_cast<int>(std::round(x - RulerSlider::margin)), 0);
    x += rulerWidth(3.0) + menuLeadingPadding;

    const QSizeF presets = presetsButton_->frameSize();
    presetsButton_->setFrameGeometry(QRectF(QPointF(x, centreY - presets.height() / 2), presets));
}

} // namespace Plivon
