/*
 * Lays out, paints and drives one track row. `layout` turns a frame size and the row's flags into
 * rectangles. `Face::paint` draws from those rectangles, the row data, the hover states and the
 * accent colour. The widget wraps a `Face`: it insets the frame by `margin`, turns pointer
 * positions into the two hover states, and turns a press and release on the number cell, or a
 * double click on the text area, into the two callbacks. Every setter that changes the look only
 * stores the new value in the face and schedules a repaint.
 */
#include "Plivon/PlayerWindow/TrackView.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Platform/ApplicationScoped.h"
#include "Plivon/PlayerWindow/ShadowedLabel.h"

namespace Plivon {

namespace {

// Lengths in points of the row's inner layout. The number cell is centred vertically in the frame
// less the padding, and the duration block takes a fixed width at the right.
constexpr double horizontalPadding = 16;
constexpr double verticalPadding = 8;
constexpr double numberCellWidth = 24;
constexpr double numberCellHeight = 32;
constexpr double numberCellTrailingPadding = 16;
constexpr double stackSpacing = 8;
constexpr double lineSpacing = 2;
constexpr double durationBlockWidth = 92;
constexpr double pregapLineHeight = 12;
constexpr double stateIconPointSize = 16;
constexpr double stateIconsTrailingPadding = 16;
constexpr double repeatIconTrailingPadding = 8;
constexpr double iconPointSize = 22;
constexpr double iconOpacity = 0.75;
// The bonus star is drawn at this size, offset from the number cell's centre by `starOffset`: 16
// right and 12 up, over the cell's upper right corner.
constexpr double starPointSize = 8;
const QPointF starOffset(16, -12);
constexpr double outlineWidth = 1.5;

// Text colours of rows that are not current; the current row uses the light and dark accents
// instead.
const Color primary = Color::Platform::primary;
const Color secondary = Color::Platform::secondaryLabel;

QFont numberFont()
{
    return systemFont(16, QFont::Bold);
}
QFont artistFont()
{
    return systemFont(10);
}
QFont titleFont()
{
    return systemFont(14);
}
QFont pregapFont()
{
    return systemFont(10);
}
QFont durationFont()
{
    return systemFont(14, QFont::Bold);
}

// Rounded up so that stacked lines and the frame height come out in whole points.
double lineHeight(const QFont& font)
{
    return std::ceil(QFontMetricsF(font).height());
}

/// The symbols a row draws, read once, when the first row is made.
struct RowSymbols {
    SymbolImage play{"play.fill"};
    SymbolImage pause{"pause.fill"};
    SymbolImage star{"star.fill"};
    SymbolImage repeat{"repeat.1"};
    SymbolImage paused{"pause"};
    SymbolImage playing{"wave.3.forward"};
};

// Every row and every layout call shares this one set of symbols instead of loading the images per
// row.
const RowSymbols& rowSymbols()
{
    return applicationScoped([] { return std::make_unique<const RowSymbols>(); });
}

QSizeF stateIconSize(const SymbolImage& symbol)
{
    return symbol.sizeForPointSize(stateIconPointSize);
}

// Draws nothing for empty text or a rect with no width. Text wider than the rect is cut off with
// an ellipsis at the right, on one line.
void drawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const Color& color,
              Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0) {
        return;
    }
    painter.setFont(font);
    painter.setPen(color.toQColor());
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
}

} // namespace

// The tallest of the three columns decides the height: the 32-point number cell, the artist line
// over the title line, or the pregap line over the duration line. Each of the two text stacks
// counts `lineSpacing` between its lines. The 8 points of padding go above and below, and the sum
// is rounded up.
double TrackView::frameHeight()
{
    const double title = lineHeight(artistFont()) + lineSpacing + lineHeight(titleFont());
    const double duration = pregapLineHeight + lineSpacing + lineHeight(durationFont());
    return std::ceil(std::max({numberCellHeight, title, duration}) + 2 * verticalPadding);
}

// The first two groups are the glow and halo, radius 1.5 at 0.5; the third, the diffusion, is all
// zero.
Bloom::Profile TrackView::standardHighlightGlowProfile()
{
    return Bloom::Profile{{1.5, 0.5, 0, 0}, {1.5, 0.5, 0, 0}, {0, 0, 0, 0}};
}

Color TrackView::lightAccent(const Color& accent)
{
    return accent.mixed(Color::white, 0.25);
}

Color TrackView::darkAccent(const Color& accent)
{
    return accent.mixed(Color::black, 0.1);
}

// The cases are tried in order. The current row's tint wins over hover, and hover wins over the
// odd-row band. A hovered but disabled row falls through to the band or clear background of its
// position.
Color TrackView::rowBackgroundColor(const Flags& flags, bool trackIsHovered, const Color& accent)
{
    if (flags.isCurrent) {
        return accent.withOpacity(0.2);
    }
    if (trackIsHovered && !flags.isDisabled) {
        return accent.withOpacity(0.2).withOpacity(0.25);
    }
    if (flags.isInEvenPosition) {
        return Color::clear;
    }
    return primary.withOpacity(0.081);
}

// This is an exclusive or. On the paused current row the icon is light until the pointer is over
// it, then dark. On any other row it is dark until hovered, then light.
Color TrackView::iconColor(const Flags& flags, bool iconIsHovered, const Color& accent)
{
    const bool pausedCurrent = flags.isCurrent && flags.isPaused;
    return iconIsHovered != pausedCurrent ? lightAccent(accent) : darkAccent(accent);
}

// The current row always shows pause, even while it is paused. Other rows show play only while the
// pointer is over the row.
TrackView::IconLabel TrackView::iconLabel(const Flags& flags, bool trackIsHovered)
{
    if (flags.isCurrent) {
        return IconLabel::pause;
    }
    return trackIsHovered ? IconLabel::play : IconLabel::number;
}

QString TrackView::pregapText(const std::optional<PlivonKit::Timecode>& pregap)
{
    return pregap ? QString::fromStdString(pregap->formatted(PlivonKit::TimecodeFormat::Style::discPlayerCentiseconds))
                  : QString();
}

QString TrackView::durationText(const std::optional<PlivonKit::Timecode>& duration)
{
    return duration
        ? QString::fromStdString(duration->formatted(PlivonKit::TimecodeFormat::Style::discPlayerCentiseconds))
        : QStringLiteral("N/A");
}

// Empty pieces are skipped. "03:12.45" gives "03:12" and ".45". "N/A" gives "N/A" and an empty
// fraction. ".45" gives the whole part "45" and no fraction.
TrackView::DurationParts TrackView::splitDuration(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    DurationParts parts;
    if (!pieces.isEmpty()) {
        parts.whole = pieces[0];
    }
    if (pieces.size() >= 2) {
        parts.fraction = QLatin1Char('.') + pieces[1];
    }
    return parts;
}

// All rects are in frame coordinates. The repeat and state icon rects stay default-constructed
// (null) unless the row is current.
TrackView::Layout TrackView::layout(QSizeF frameSize, const Flags& flags)
{
    Layout parts;
    parts.frame = QRectF(QPointF(0, 0), frameSize);
    const QRectF content =
        parts.frame.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const double centreY = content.center().y();

    parts.numberCell = QRectF(content.left(), centreY - numberCellHeight / 2, numberCellWidth, numberCellHeight);
    const double textLeft = parts.numberCell.right() + numberCellTrailingPadding;
    // The text area reaches to the content's right edge, over the duration block too, so a double
    // click anywhere right of the number cell counts. It is clamped to zero width on narrow
    // frames.
    parts.textArea = QRectF(textLeft, content.top(), std::max(0.0, content.right() - textLeft), content.height());

    const double durationLine = lineHeight(durationFont());
    // The pregap and duration lines are centred together around the row's middle, like the artist
    // and title pair below.
    const double durationTop = centreY - (pregapLineHeight + lineSpacing + durationLine) / 2;
    const double durationLeft = content.right() - durationBlockWidth;
    parts.pregapRect = QRectF(durationLeft, durationTop, durationBlockWidth, pregapLineHeight);
    parts.durationRect =
        QRectF(durationLeft, durationTop + pregapLineHeight + lineSpacing, durationBlockWidth, durationLine);

    // The title's right edge moves left for each state icon. On a current, repeated row it moves
    // past the state icon, then past the repeat icon with its spacing and padding, then by one
    // more `stackSpacing`.
    double titleRight = durationLeft - stackSpacing;
    if (flags.isCurrent) {
        const RowSymbols& symbols = rowSymbols();
        const QSizeF state = stateIconSize(flags.isPaused ? symbols.paused : symbols.playing);
        parts.stateIconRect = QRectF(
            QPointF(titleRight - stateIconsTrailingPadding - state.width(), centreY - state.height() / 2), state);
        titleRight = parts.stateIconRect.left();
        if (flags.isRepeated) {
            const QSizeF repeat = stateIconSize(symbols.repeat);
            parts.repeatIconRect =
                QRectF(QPointF(titleRight - stackSpacing - repeatIconTrailingPadding - repeat.width(),
                               centreY - repeat.height() / 2),
                       repeat);
            titleRight = parts.repeatIconRect.left();
        }
        titleRight -= stackSpacing;
    }

    const double artistLine = lineHeight(artistFont());
    const double titleLine = lineHeight(titleFont());
    const double titleTop = centreY - (artistLine + lineSpacing + titleLine) / 2;
    // Clamped so a frame too narrow for the icons gives empty text rects rather than negative
    // widths.
    const double titleWidth = std::max(0.0, titleRight - textLeft);
    parts.artistRect = QRectF(textLeft, titleTop, titleWidth, artistLine);
    parts.titleRect = QRectF(textLeft, titleTop + artistLine + lineSpacing, titleWidth, titleLine);
    return parts;
}

void TrackView::Face::paint(QPainter& painter, QSizeF frameSize) const
{
    const Layout parts = layout(frameSize, flags);
    const RowSymbols& symbols = rowSymbols();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled rows are drawn at `disabledOpacity` as a whole. Nested opacities below, such as the
    // icon's, multiply with it.
    painter.setOpacity(flags.isDisabled ? disabledOpacity : 1.0);

    // The outline glow needs both conditions, so a disabled row never glows. The effect key
    // includes the accent, so rows with different accents get different keys.
    const bool hovered = trackIsHovered && !flags.isDisabled;
    if (hovered) {
        const BloomViewModifier glow{Bloom::Colors(accent), highlightGlowProfile};
        EffectKey key("TrackRowOutline");
        key.add(accent);
        glow.paint(painter, parts.frame, key, [&](QPainter& layer) {
            QPen pen(accent.withOpacity(0.5).toQColor(), outlineWidth);
            layer.setPen(pen);
            layer.setBrush(Qt::NoBrush);
            layer.drawPath(continuousRoundedRect(QRectF(QPointF(0, 0), frameSize), CornerRadii::all(cornerRadius)));
        });
    }

    const Color background = rowBackgroundColor(flags, trackIsHovered, accent);
    if (background.alpha > 0) {
        // The gradient runs from the bottom, at 0.31 of the background's opacity, to the full
        // background at the top.
        QLinearGradient gradient(parts.frame.bottomLeft(), parts.frame.topLeft());
        gradient.setColorAt(0, background.withOpacity(0.31).toQColor());
        gradient.setColorAt(1, background.toQColor());
        painter.fillPath(continuousRoundedRect(parts.frame, CornerRadii::all(cornerRadius)), gradient);
    }

    // The number cell: the number, or the play or pause symbol of the button.
    const QString number = QString::number(data.index + 1);
    // A disabled row always shows its number, whatever its current or hover flags say.
    const IconLabel label = flags.isDisabled ? IconLabel::number : iconLabel(flags, trackIsHovered);
    if (label == IconLabel::number) {
        drawText(painter, parts.numberCell, number, numberFont(), primary, Qt::AlignCenter);
    } else {
        const SymbolImage& symbol = label == IconLabel::pause ? symbols.pause : symbols.play;
        const QSizeF size = symbol.sizeForPointSize(iconPointSize);
        // The symbol is only ever scaled down, never up, to fit the cell. For example, a 30×20
        // symbol in the 24×32 cell gets scale min(1, 0.8, 1.6) = 0.8 and is drawn at 24×16,
        // centred.
        const double scale =
            std::min({1.0, parts.numberCell.width() / size.width(), parts.numberCell.height() / size.height()});
        const QSizeF fitted = size * scale;
        painter.save();
        painter.setOpacity(painter.opacity() * iconOpacity);
        paintShadowedSymbol(
            painter, symbol,
            QRectF(parts.numberCell.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
            iconColor(flags, iconIsHovered, accent));
        painter.restore();
    }
    if (data.isBonus) {
        const QSizeF size = symbols.star.sizeForPointSize(starPointSize);
        const QPointF centre = parts.numberCell.center() + starOffset;
        symbols.star.paint(painter, QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size),
                           flags.isDisabled ? primary : accent);
    }

    // On the current row the title, state icons and whole duration use the light accent. The
    // artist, pregap and fraction use the dark accent.
    const Color light = lightAccent(accent);
    const Color dark = darkAccent(accent);
    const bool current = flags.isCurrent;
    drawText(painter, parts.artistRect, data.artistCredit, artistFont(), current ? dark : secondary,
             Qt::AlignLeft | Qt::AlignVCenter);
    drawText(painter, parts.titleRect, data.title, titleFont(), current ? light : primary,
             Qt::AlignLeft | Qt::AlignVCenter);

    if (current) {
        if (flags.isRepeated) {
            symbols.repeat.paint(painter, parts.repeatIconRect, light);
        }
        (flags.isPaused ? symbols.paused : symbols.playing).paint(painter, parts.stateIconRect, light);
    }

    drawText(painter, parts.pregapRect, pregapText(data.pregapDurationTimecode), pregapFont(),
             current ? dark : secondary, Qt::AlignRight | Qt::AlignTop);
    const DurationParts duration = splitDuration(durationText(data.durationTimecode));
    const QFont font = durationFont();
    // The fraction is right-aligned at the block's right edge, at its own rounded-up width. The
    // whole part is right-aligned in the room left of it, so the two meet. With no fraction,
    // `fractionWidth` is 0 and the whole part takes the block.
    const double fractionWidth = std::ceil(textWidth(duration.fraction, font));
    const QRectF fractionRect(parts.durationRect.right() - fractionWidth, parts.durationRect.top(), fractionWidth,
                              parts.durationRect.height());
    drawText(painter, fractionRect, duration.fraction, font, current ? dark : secondary,
             Qt::AlignRight | Qt::AlignVCenter);
    drawText(painter,
             QRectF(parts.durationRect.left(), parts.durationRect.top(), parts.durationRect.width() - fractionWidth,
                    parts.durationRect.height()),
             duration.whole, font, current ? light : primary, Qt::AlignRight | Qt::AlignVCenter);
    painter.restore();
}

TrackView::TrackView(Theme theme, RowData data, Flags flags, std::function<void()> onIconTap,
                     std::function<void()> onDoubleTap, Bloom::Profile highlightGlowProfile, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), onIconTap_(std::move(onIconTap)), onDoubleTap_(std::move(onDoubleTap))
{
    // Makes sure the shared symbols exist before the first paint or layout.
    rowSymbols();
    face_.data = std::move(data);
    face_.flags = flags;
    face_.accent = theme_.accentColor;
    face_.highlightGlowProfile = highlightGlowProfile;
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Rows take their height from the size hint and stretch across the list's width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An unchanged theme costs no repaint. `setData` below has no such check and always repaints.
void TrackView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    face_.accent = theme_.accentColor;
    update();
}

void TrackView::setData(RowData data)
{
    face_.data = std::move(data);
    update();
}

void TrackView::setFlags(const Flags& flags)
{
    if (flags == face_.flags) {
        return;
    }
    face_.flags = flags;
    update();
}

// The frame is the widget less `margin` on every side, clamped to zero for widgets smaller than
// twice the margin.
QRectF TrackView::frameRect() const
{
    return QRectF(margin, margin, std::max(0.0, width() - 2 * margin), std::max(0.0, height() - 2 * margin));
}

// Null rects, the icon rects of rows that are not current, are left where they are.
TrackView::Layout TrackView::widgetLayout() const
{
    const QRectF frame = frameRect();
    Layout parts = layout(frame.size(), face_.flags);
    const QPointF offset = frame.topLeft();
    for (QRectF* rect : {&parts.frame, &parts.numberCell, &parts.textArea, &parts.artistRect, &parts.titleRect,
                         &parts.repeatIconRect, &parts.stateIconRect, &parts.pregapRect, &parts.durationRect}) {
        if (!rect->isNull()) {
            rect->translate(offset);
        }
    }
    return parts;
}

QSize TrackView::sizeHint() const
{
    // The 480-point width is only a preference. The minimum width is 0, and the height is fixed to
    // the frame plus both margins.
    return QSize(480, static_cast<int>(frameHeight() + 2 * margin));
}

QSize TrackView::minimumSizeHint() const
{
    return QSize(0, static_cast<int>(frameHeight() + 2 * margin));
}

void TrackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = frameRect();
    // Moves the origin to the frame's corner, because `Face::paint` draws its frame at the
    // painter's origin.
    painter.translate(frame.topLeft());
    face_.paint(painter, frame.size());
}

void TrackView::setHover(bool track, bool icon)
{
    if (track == face_.trackIsHovered && icon == face_.iconIsHovered) {
        return;
    }
    face_.trackIsHovered = track;
    face_.iconIsHovered = icon;
    update();
}

// Track hover uses the frame, not the whole widget, so the pointer in the margin does not count as
// being over the row.
void TrackView::hoverAt(QPointF point)
{
    const Layout parts = widgetLayout();
    setHover(parts.frame.contains(point), parts.numberCell.contains(point));
}

void TrackView::enterEvent(QEnterEvent* event)
{
    hoverAt(event->position());
    QWidget::enterEvent(event);
}

void TrackView::leaveEvent(QEvent* event)
{
    setHover(false, false);
    QWidget::leaveEvent(event);
}

void TrackView::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position());
    // Passes the move on so that the parent also sees it.
    event->ignore();
}

void TrackView::mousePressEvent(QMouseEvent* event)
{
    const Layout parts = widgetLayout();
    // Only a left press on an enabled row's number cell arms the button. Every other press is
    // passed on to the parent.
    if (event->button() != Qt::LeftButton || face_.flags.isDisabled || !parts.numberCell.contains(event->position())) {
        event->ignore();
        return;
    }
    iconPressed_ = true;
}

void TrackView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !iconPressed_) {
        event->ignore();
        return;
    }
    iconPressed_ = false;
    // Releasing outside the number cell, or after the row became disabled, cancels the tap. The
    // press is cleared either way.
    if (!widgetLayout().numberCell.contains(event->position()) || face_.flags.isDisabled) {
        return;
    }
    // The tap may rebuild the list and delete this row: nothing of it is touched afterwards.
    if (onIconTap_) {
        // The local copy keeps the callable alive even if the call deletes this row and its
        // members.
        const auto action = onIconTap_;
        action();
    }
}

void TrackView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Layout parts = widgetLayout();
    if (event->button() != Qt::LeftButton || face_.flags.isDisabled) {
        event->ignore();
        return;
    }
    if (parts.numberCell.contains(event->position())) {
        // The second press of a double click on the button is a press of the button again.
        mousePressEvent(event);
        return;
    }
    // A double click in the margin or frame padding, outside both the number cell and the text
    // area, is passed on.
    if (!parts.textArea.contains(event->position())) {
        event->ignore();
        return;
    }
    if (onDoubleTap_) {
        const auto action = onDoubleTap_;
        action();
    }
}

void TrackView::hideEvent(QHideEvent* event)
{
    // A hidden row drops any armed press and its hover states. A row shown again starts unhovered,
    // and a release after it reappears is passed on without firing a tap.
    iconPressed_ = false;
    setHover(false, false);
    QWidget::hideEvent(event);
}

} // namespace Plivon
