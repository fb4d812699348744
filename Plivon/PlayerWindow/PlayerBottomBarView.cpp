/*
 * Lays out the player window's bottom bar: a speaker symbol and a level meter at each end, shown
 * only while the amplifier is enabled, and a buffer readout centred between them. The meters and
 * the readout's bar are RecordWidgets; each update rebuilds a LevelIndicatorView or
 * ProgressBarView value with the static helpers and hands it over with setRecord. The view model's
 * signals go to three slots, updateAmplifier, updateLevels and updateBuffering, and each re-reads
 * everything it shows, so signals in any number and order leave the same state. resizeEvent places
 * the children through layoutParts.
 */
#include "Plivon/PlayerWindow/PlayerBottomBarView.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Platform/ApplicationScoped.h"
#include "Plivon/PlayerWindow/ShadowedLabel.h"
#include "Plivon/Themes/ColorTable.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

// Point size of the speaker and readout symbols, the gap between speaker and meter, the point size
// of the readout texts, and the gap between the readout's symbol, texts and bar.
constexpr double symbolPointSize = 16;
constexpr double symbolPadding = 8;
constexpr double readoutPointSize = 12;
constexpr double readoutSpacing = 8;

QFont bufferedFont()
{
    return systemFont(readoutPointSize, QFont::Normal, true);
}

QFont capacityFont()
{
    return systemFont(readoutPointSize, QFont::Bold, true);
}

// Rounds the origin and rounds the size up, so the widget never comes out smaller than the rect.
// E.g. (10.4, 3.6) with size 20.2 × 8 gives (10, 4) with size 21 × 8.
QRect wholeRect(const QRectF& rect)
{
    return QRect(static_cast<int>(std::round(rect.left())), static_cast<int>(std::round(rect.top())),
                 static_cast<int>(std::ceil(rect.width())), static_cast<int>(std::ceil(rect.height())));
}

/// Places a record widget so that its record's frame is centred on `centre`.
template <typename Record> void centreRecord(RecordWidget<Record>& widget, QPointF centre)
{
    // The widget's sizeHint serves as the record's frame. E.g. a 40 × 16 hint centred on (100, 20)
    // is placed at (80, 12).
    const QSize size = widget.sizeHint();
    widget.setGeometry(wholeRect(QRectF(centre - QPointF(size.width() / 2.0, size.height() / 2.0), QSizeF(size))));
}

const SymbolImage& speakerSymbol()
{
    // One SymbolImage for painting and layout, obtained through applicationScoped with this
    // factory.
    return applicationScoped([] { return std::make_unique<const SymbolImage>("hifispeaker"); });
}

/// The buffering readout: the memory chip and buffered time in a box left of the bar, the capacity in a box right
/// of it. The bar is a child of its own.
class BufferReadout final : public QWidget {
public:
    static constexpr double margin = 6;

    // The bar starts at an empty level; updateBuffering sets the real one right after the bar
    // view's construction.
    explicit BufferReadout(QWidget* parent) : QWidget(parent), chip_("memorychip"), hourglass_("hourglass")
    {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Buffer"));
        bar = new RecordWidget<ProgressBarView>(PlayerBottomBarView::bufferBar(0), this);
    }

    static QSizeF frameSize()
    {
        // Left text box, gap, bar, gap and right text box in a row, 16 high like the symbols.
        return {2 * PlayerBottomBarView::textBoxWidth + 2 * readoutSpacing + PlayerBottomBarView::bufferBarWidth,
                symbolPointSize};
    }

    /// The frame with room at both ends for the texts' shadows; the readout is as tall as the bar, which clips
    /// the buffer bar's glow.
    static int wantedWidth() { return static_cast<int>(std::ceil(frameSize().width() + 2 * margin)); }

    void setTexts(QString buffered, QString capacity)
    {
        if (buffered == buffered_ && capacity == capacity_) {
            return;
        }
        buffered_ = std::move(buffered);
        capacity_ = std::move(capacity);
        // Only the two text boxes with their gaps and margins are repainted; the bar in the middle
        // is its own widget and is left alone.
        update(QRectF(0, 0, margin + PlayerBottomBarView::textBoxWidth + readoutSpacing, height()).toAlignedRect());
        update(QRectF(width() - margin - PlayerBottomBarView::textBoxWidth - readoutSpacing, 0,
                      PlayerBottomBarView::textBoxWidth + readoutSpacing + margin, height())
                   .toAlignedRect());
    }

    /// The hourglass in the chip's place while the player waits for a file.
    void setWaiting(bool waiting)
    {
        if (waiting == waiting_) {
            return;
        }
        waiting_ = waiting;
        // Only the left box, where the chip or hourglass is drawn, is repainted.
        update(QRectF(0, 0, margin + PlayerBottomBarView::textBoxWidth, height()).toAlignedRect());
    }

    const QString& buffered() const { return buffered_; }
    const QString& capacity() const { return capacity_; }
    const SymbolImage& symbol() const { return waiting_ ? hourglass_ : chip_; }

    RecordWidget<ProgressBarView>* bar = nullptr;

protected:
    // Keeps the bar centred in the readout at every resize.
    void resizeEvent(QResizeEvent*) override { centreRecord(*bar, QPointF(width() / 2.0, height() / 2.0)); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double centreY = height() / 2.0;
        const double left = margin;
        const double textHeight = std::ceil(QFontMetricsF(bufferedFont()).height());

        // The left box keeps its content against the bar: the text ends at the box's right edge.
        const double bufferedWidth = std::ceil(textWidth(buffered_, bufferedFont()));
        const double boxRight = left + PlayerBottomBarView::textBoxWidth;
        const QRectF bufferedRect(boxRight - bufferedWidth, centreY - textHeight / 2, bufferedWidth, textHeight);
        paintShadowedText(painter, bufferedRect, buffered_, bufferedFont(), barGray, Qt::AlignLeft | Qt::AlignVCenter);
        // The symbol sits one readoutSpacing before the text's first character, so a longer
        // buffered time moves it left.
        const QSizeF chip = symbol().sizeForPointSize(symbolPointSize);
        paintShadowedSymbol(
            painter, symbol(),
            QRectF(QPointF(bufferedRect.left() - readoutSpacing - chip.width(), centreY - chip.height() / 2), chip),
            barGray);

        // The right box starts at the bar's end.
        const double capacityLeft = width() - margin - PlayerBottomBarView::textBoxWidth;
        // The capacity text starts at the box's left edge, right after the bar and its gap, and is
        // as wide as it measures.
        const double capacityWidth = std::ceil(textWidth(capacity_, capacityFont()));
        paintShadowedText(painter, QRectF(capacityLeft, centreY - textHeight / 2, capacityWidth, textHeight), capacity_,
                          capacityFont(), barGray, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    SymbolImage chip_;
    SymbolImage hourglass_;
    bool waiting_ = false;
    QString buffered_;
    QString capacity_;
};

BufferReadout& readoutOf(QWidget* widget)
{
    // readout_ is declared as a QWidget but created as a BufferReadout in the constructor; this
    // cast relies on that.
    return *static_cast<BufferReadout*>(widget);
}

} // namespace

double PlayerBottomBarView::clampedLevel(double level)
{
    // NaN becomes 0, and other levels are held to 0 … 1: e.g. 1.4 gives 1 and -0.2 gives 0.
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

QString PlayerBottomBarView::bufferedText(const std::optional<PlivonKit::Timecode>& buffered)
{
    if (!buffered) {
        // No buffered time yet reads as zero rather than leaving the box empty.
        return QStringLiteral("0:00");
    }
    return QString::fromStdString(buffered->formatted(PlivonKit::TimecodeFormat::Style::discPlayer));
}

QString PlayerBottomBarView::capacityText(const std::optional<PlivonKit::Timecode>& capacity,
                                          PlivonKit::BufferReserve reserve)
{
    // Without a reported total, the capacity falls back to the player's reserve, converted with
    // timecode(44100).
    const PlivonKit::Timecode shown = capacity ? *capacity : reserve.timecode(44100);
    return QString::fromStdString(shown.formatted(PlivonKit::TimecodeFormat::Style::discPlayer));
}

QString PlayerBottomBarView::readoutToolTip(const std::optional<PlivonKit::AudioBufferEngine::ReadStall>& stall)
{
    if (!stall) {
        return QStringLiteral("Buffer");
    }
    // The stall's start becomes milliseconds since the epoch and is shown as local time, e.g.
    // "Waiting for “a.wav” since 09:15:02".
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(stall->since.time_since_epoch());
    return QStringLiteral("Waiting for \u201C%1\u201D since %2")
        .arg(QString::fromStdString(stall->fileName),
             QDateTime::fromMSecsSinceEpoch(since.count()).toString(QStringLiteral("HH:mm:ss")));
}

LevelIndicatorView PlayerBottomBarView::channelMeter(double level, bool right)
{
    // The right meter is inverted so it mirrors the left one, and the level is clamped before it
    // reaches the record.
    return LevelIndicatorView{.ledSize = 8,
                              .steps = 20,
                              .spacing = 3,
                              .inverted = right,
                              .colorMap = ColorMap(ColorTable::vintageAudioLoudness()),
                              .showSpectrum = true,
                              .glow = true,
                              .level = clampedLevel(level),
                              .offDotColor = Color::white.withOpacity(0.21)};
}

ProgressBarView PlayerBottomBarView::bufferBar(double level)
{
    // 150 steps across bufferBarWidth, in plain colours from the buffering LED table.
    return ProgressBarView{.width = bufferBarWidth,
                           .height = bufferBarHeight,
                           .steps = 150,
                           .inverted = false,
                           .colorMap = ColorMap(ColorTable::bufferingLEDs()),
                           .colorMode = ProgressBarView::ColorMode::plain,
                           .glow = true,
                           .level = clampedLevel(level)};
}

PlayerBottomBarView::PlayerBottomBarView(PlayerViewModel& playerVM, QWidget* parent)
    : QWidget(parent), playerVM_(playerVM)
{
    setObjectName("PlayerBottomBar");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Both meters start at level 0, and the readout owns the buffer bar; bufferBar_ is a second
    // pointer to that bar, kept for updateBuffering.
    leftMeter_ = new RecordWidget<LevelIndicatorView>(channelMeter(0, false), this);
    rightMeter_ = new RecordWidget<LevelIndicatorView>(channelMeter(0, true), this);
    readout_ = new BufferReadout(this);
    bufferBar_ = readoutOf(readout_).bar;

    connect(&playerVM_, &PlayerViewModel::amplifierEnabledChanged, this, &PlayerBottomBarView::updateAmplifier);
    connect(&playerVM_, &PlayerViewModel::leftChannelAudioLevelChanged, this, &PlayerBottomBarView::updateLevels);
    connect(&playerVM_, &PlayerViewModel::rightChannelAudioLevelChanged, this, &PlayerBottomBarView::updateLevels);
    connect(&playerVM_, &PlayerViewModel::bufferingLevelChanged, this, &PlayerBottomBarView::updateBuffering);
    connect(&playerVM_, &PlayerViewModel::bufferingTimecodeChanged, this, &PlayerBottomBarView::updateBuffering);
    connect(&playerVM_, &PlayerViewModel::bufferingTotalTimecodeChanged, this, &PlayerBottomBarView::updateBuffering);
    connect(&playerVM_, &PlayerViewModel::bufferReserveChanged, this, &PlayerBottomBarView::updateBuffering);
    connect(&playerVM_, &PlayerViewModel::readStallChanged, this, &PlayerBottomBarView::updateBuffering);
    // The capacity falls back to the player's reserve, which can change with a new disc.
    connect(&playerVM_, &PlayerViewModel::loadedDiscIDChanged, this, &PlayerBottomBarView::updateBuffering);
    // The three slots run once, so the bar shows the view model's current state before any signal
    // arrives.
    updateAmplifier();
    updateLevels();
    updateBuffering();
}

PlayerBottomBarView::~PlayerBottomBarView() = default;

QString PlayerBottomBarView::shownBufferedText() const
{
    return readoutOf(readout_).buffered();
}

QString PlayerBottomBarView::shownCapacityText() const
{
    return readoutOf(readout_).capacity();
}

// The reference points into the readout's own symbol, so it stays valid while the readout lives;
// during a stall it names the hourglass.
const std::string& PlayerBottomBarView::shownSymbol() const
{
    return readoutOf(readout_).symbol().name();
}

void PlayerBottomBarView::updateAmplifier()
{
    const bool on = playerVM_.amplifierEnabled();
    // Hiding the meters frees no room: they keep their places, and update() makes paintEvent draw
    // or drop the speakers.
    leftMeter_->setVisible(on);
    rightMeter_->setVisible(on);
    update();
}

void PlayerBottomBarView::updateLevels()
{
    // Either channel's signal rebuilds both meters; the unchanged channel's record is rebuilt from
    // the same level.
    leftMeter_->setRecord(channelMeter(playerVM_.leftChannelAudioLevel(), false));
    rightMeter_->setRecord(channelMeter(playerVM_.rightChannelAudioLevel(), true));
}

void PlayerBottomBarView::updateBuffering()
{
    // Waiting, nothing is left to play, whatever the last level report (they come in steps of a second) said.
    const auto& stall = playerVM_.readStall();
    bufferBar_->setRecord(bufferBar(stall ? 0.0 : playerVM_.bufferingLevel()));
    BufferReadout& readout = readoutOf(readout_);
    // During a stall the buffered box reads 0:00 and the chip becomes the hourglass, while the
    // capacity stays as reported.
    readout.setTexts(stall ? bufferedText(std::nullopt) : bufferedText(playerVM_.bufferingTimecode()),
                     capacityText(playerVM_.bufferingTotalTimecode(), playerVM_.bufferReserve()));
    readout.setWaiting(stall.has_value());
    // The tooltip is set only when its text changes, since this slot runs on every buffering
    // report.
    if (QString tip = readoutToolTip(stall); tip != readout.toolTip()) {
        readout.setToolTip(tip);
    }
}

QRectF PlayerBottomBarView::leftSpeakerRect() const
{
    // Without the amplifier there are no speakers, and an empty rect is returned.
    if (!playerVM_.amplifierEnabled()) {
        return {};
    }
    const QSizeF size = speakerSymbol().sizeForPointSize(symbolPointSize);
    return QRectF(QPointF(horizontalPadding, height() / 2.0 - size.height() / 2), size);
}

QRectF PlayerBottomBarView::rightSpeakerRect() const
{
    if (!playerVM_.amplifierEnabled()) {
        return {};
    }
    const QSizeF size = speakerSymbol().sizeForPointSize(symbolPointSize);
    return QRectF(QPointF(width() - horizontalPadding - size.width(), height() / 2.0 - size.height() / 2), size);
}

QSize PlayerBottomBarView::sizeHint() const
{
    // The bar asks only for its padding in width and a fixed barHeight. Its minimum width is 0, so
    // the window decides the width.
    return QSize(static_cast<int>(2 * horizontalPadding), barHeight);
}

QSize PlayerBottomBarView::minimumSizeHint() const
{
    return QSize(0, barHeight);
}

void PlayerBottomBarView::paintEvent(QPaintEvent*)
{
    // Only the speakers are painted here; the meters and the readout are child widgets that paint
    // themselves.
    if (!playerVM_.amplifierEnabled()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadowedSymbol(painter, speakerSymbol(), leftSpeakerRect(), barGray);
    paintShadowedSymbol(painter, speakerSymbol(), rightSpeakerRect(), barGray);
}

void PlayerBottomBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void PlayerBottomBarView::layoutParts()
{
    const double centreY = height() / 2.0;
    const double speakerWidth = speakerSymbol().sizeForPointSize(symbolPointSize).width();
    const double meterWidth = leftMeter_->record().frameSize().width();
    // The left meter starts after the padding, the speaker and symbolPadding; the right one
    // mirrors it from the right edge. Each is centred vertically.
    const double leftStart = horizontalPadding + speakerWidth + symbolPadding;
    centreRecord(*leftMeter_, QPointF(leftStart + meterWidth / 2, centreY));
    const double rightEnd = width() - horizontalPadding - speakerWidth - symbolPadding;
    centreRecord(*rightMeter_, QPointF(rightEnd - meterWidth / 2, centreY));

    const int readoutWidth = BufferReadout::wantedWidth();
    // The readout keeps its wanted width and takes the bar's full height. It is centred
    // horizontally, with its left edge rounded.
    readout_->setGeometry(static_cast<int>(std::round(width() / 2.0 - readoutWidth / 2.0)), 0, readoutWidth, height());
}

} // namespace Plivon
