#include "Plivon/Display/DotMatrixView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "Plivon/Display/DotMatrixMaskViewModifier.h"
#include "Plivon/Display/DotMatrixViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

constexpr int blinkIntervalMilliseconds = 500;
/// The width the view asks for when nothing else decides it.
constexpr double preferredWidth = 480;

/// The text of a line: the string when present and not empty, else a single blank.
std::string lineText(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return " ";
    }
    return text->toStdString();
}

/// Margins as given, except that a side that is not finite, or negative, is none.
QMarginsF usableMargins(QMarginsF margins)
{
    const auto side = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    return QMarginsF(side(margins.left()), side(margins.top()), side(margins.right()), side(margins.bottom()));
}

double measuredWidth(std::string_view text, DotFont font)
{
    const auto size = measureText(text, font);
    return size ? size->width() : 0;
}

} // namespace

DotMatrixView::DotMatrixView(Theme theme, DotFont::Family family, Lines lines, PlayerViewModel& model,
                             QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), family_(family), lines_(std::move(lines)), model_(model)
{
    setFocusPolicy(Qt::NoFocus);
    blinkTimer_.setInterval(blinkIntervalMilliseconds);
    blinkTimer_.setTimerType(Qt::CoarseTimer);
    connect(&blinkTimer_, &QTimer::timeout, this, &DotMatrixView::blink);
    discLoaded_ = model_.loadedDiscID().has_value();
    // Neither slot commands the player, so they may run inside a player operation.
    connect(&model_, &PlayerViewModel::loadedDiscIDChanged, this, &DotMatrixView::handleLoadedDiscChanged);
    connect(&model_, &PlayerViewModel::releaseDataChanged, this, &DotMatrixView::relayout);
    relayout();
}

DotMatrixView::~DotMatrixView() = default;

void DotMatrixView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

void DotMatrixView::setDotFontFamily(DotFont::Family family)
{
    if (family == family_) {
        return;
    }
    family_ = family;
    updateGeometry();
    relayout();
}

void DotMatrixView::setLines(Lines lines)
{
    if (lines == lines_) {
        return;
    }
    lines_ = std::move(lines);
    relayout();
}

void DotMatrixView::setGlowMargins(QMarginsF margins)
{
    margins = usableMargins(margins);
    if (margins == glowMargins_) {
        return;
    }
    glowMargins_ = margins;
    matrixSize_ = snapToDotPitch(contentRect().size());
    updateGeometry();
    relayout();
}

double DotMatrixView::lineOffset(std::string_view text, DotFont font, double width)
{
    if (!std::isfinite(width)) {
        return 0;
    }
    const double x = (width - horizontalPadding - measuredWidth(text, font)) * 0.5;
    // Counted in half points; kept in doubles, so no width reaches an integer conversion.
    const double n = std::trunc(2 * x);
    if (!(n >= 1)) {
        return 0;
    }
    return 3 * std::floor(n / 3) / 2;
}

double DotMatrixView::naturalHeight(DotFont::Family family)
{
    return 2 * verticalPadding + 12 * family.cellHeight() + 7 * family.smallSizeBonus();
}

bool DotMatrixView::titleFits(std::string_view title, DotFont::Family family, double matrixWidth)
{
    return matrixWidth - horizontalPadding >= measuredWidth(title, DotFont{family, DotFont::Size::title});
}

std::vector<DotMatrixView::PlacedLine> DotMatrixView::layout(const Lines& lines, const QString& title,
                                                             bool discLoaded, DotFont::Family family,
                                                             QSizeF matrixSize)
{
    const DotFont regular{family, DotFont::Size::regular};
    const DotFont titleFont{family, DotFont::Size::title};
    const double gap = family.smallSizeBonus();
    const double width = matrixSize.width();
    const double maxWidth = std::isfinite(width) ? std::max(0.0, width - horizontalPadding) : 0.0;
    const double left = horizontalPadding / 2;

    // The column is centred in the field, its top on the dot grid so that the glyphs' dots fall on the mask's.
    const double height = std::isfinite(matrixSize.height()) ? matrixSize.height() : 0;
    double y = dotPitch *
                   std::floor((height - naturalHeight(family)) / 2 / dotPitch) +
               verticalPadding;

    std::vector<PlacedLine> placed;
    const auto add = [&](std::string text, DotFont font) {
        const double offset = lineOffset(text, font, width);
        placed.push_back(PlacedLine{std::move(text), font, QPointF(left + offset, y), maxWidth});
        y += font.lineHeight();
    };

    add(lineText(lines.topPrimary), regular);
    y += gap;
    add(lineText(lines.topSecondary), regular);
    y += gap;
    const std::string titleText = lineText(title);
    // An empty title measures 0 wide, not the width of the blank that stands in for it.
    if (titleFits(title.toStdString(), family, width)) {
        add(titleText, titleFont);
    } else {
        add(titleText, regular);
        add(" ", regular);
    }
    y += gap;
    add(lineText(discLoaded ? lines.separator : std::nullopt), regular);
    y += gap;
    add(lineText(lines.bottomPrimary), regular);
    y += gap;
    add(lineText(lines.bottomSecondary), regular);
    y += gap;
    add(lineText(lines.bottomTertiary), regular);
    return placed;
}

void DotMatrixView::blink()
{
    matrixTextIsOn_ = !matrixTextIsOn_;
    update();
}

QSize DotMatrixView::sizeHint() const
{
    return QSize(int(std::ceil(preferredWidth + glowMargins_.left() + glowMargins_.right())),
                 int(std::ceil(naturalHeight(family_) + glowMargins_.top() + glowMargins_.bottom())));
}

QSize DotMatrixView::minimumSizeHint() const
{
    return QSize(int(std::ceil(horizontalPadding + glowMargins_.left() + glowMargins_.right())),
                 int(std::ceil(naturalHeight(family_) + glowMargins_.top() + glowMargins_.bottom())));
}

void DotMatrixView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // With a disc the text keeps its phase, which is lit: only the timer ever darkens it.
    if (!discLoaded_) {
        startBlinker();
    }
}

void DotMatrixView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopBlinker();
}

void DotMatrixView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSizeF snapped = snapToDotPitch(contentRect().size());
    if (snapped != matrixSize_) {
        matrixSize_ = snapped;
        relayout();
    }
}

void DotMatrixView::handleLoadedDiscChanged()
{
    const bool loaded = model_.loadedDiscID().has_value();
    if (loaded != discLoaded_) {
        discLoaded_ = loaded;
        if (loaded) {
            stopBlinker();
        } else if (isVisible()) {
            startBlinker();
        }
    }
    relayout();
}

void DotMatrixView::startBlinker()
{
    // Starting a running timer restarts it: there is only ever one.
    blinkTimer_.start();
}

void DotMatrixView::stopBlinker()
{
    blinkTimer_.stop();
    if (!matrixTextIsOn_) {
        matrixTextIsOn_ = true;
        update();
    }
}

void DotMatrixView::relayout()
{
    laidOut_.clear();
    for (PlacedLine& line : layout(lines_, model_.releaseData().title, discLoaded_, family_, matrixSize_)) {
        PsfTextLayout dots = layoutText(line.text, line.font, line.maxWidth);
        laidOut_.push_back(LaidOutLine{std::move(line), std::move(dots)});
    }
    update();
}

QRectF DotMatrixView::contentRect() const
{
    return QRectF(rect()).marginsRemoved(glowMargins_);
}

void DotMatrixView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double ratio = Plivon::devicePixelRatio(painter);
    const QRectF content = contentRect();
    if (matrixSize_.isEmpty()) {
        return;
    }
    // The field is centred in the content, on whole device pixels.
    const auto onPixels = [ratio](double value) { return std::round(value * ratio) / ratio; };
    const QRectF field(onPixels(content.x() + (content.width() - matrixSize_.width()) / 2),
                       onPixels(content.y() + (content.height() - matrixSize_.height()) / 2), matrixSize_.width(),
                       matrixSize_.height());

    EffectKey textKey("DotMatrixViewText");
    for (const LaidOutLine& laidOut : laidOut_) {
        textKey.add(laidOut.line.text)
            .add(int(laidOut.line.font.family))
            .add(int(laidOut.line.font.size))
            .add(laidOut.line.origin)
            .add(laidOut.line.maxWidth);
    }
    // The glyph painter draws every dot as a square without smoothing, so the glyphs keep hard edges on high-density
    // screens without a threshold pass.
    DotMatrixViewModifier{theme_, matrixTextIsOn_, QSizeF()}.paint(painter, field, textKey, [this](QPainter& text) {
        for (const LaidOutLine& laidOut : laidOut_) {
            PsfTextPainter::draw(text, laidOut.dots, laidOut.line.origin, laidOut.line.font.dotSize(), Qt::white);
        }
    });
}

} // namespace Plivon
