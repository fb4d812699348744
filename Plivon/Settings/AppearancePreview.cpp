/*
 * Draws the Appearance pane's miniature player column from a theme and a dot-matrix family, using
 * only the fixed sample disc and never the player's state. AppearancePreviewView::paint cuts the
 * card out of the widget, paints the card's shadow and clips to its rounded outline. It fills the
 * card with brushed aluminium and lays out the rows with rows(), then draws the toolbar row, the
 * display and the track rows with 1-point dividers between them, and finally strokes the card's
 * edge. DisplayPreviewView in turn places its dot-matrix line, timecode cell and
 * NavigatorPreviewView through layout(). Glowing or shadowed parts are drawn by closures at their
 * own origin and handed to a bloom, shadow or dot-matrix modifier together with an EffectKey.
 */
#include "Plivon/Settings/AppearancePreview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <string>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Display/DisplayTimecodeView.h"
#include "Plivon/Display/DisplayViewModifier.h"
#include "Plivon/Display/DotMatrixView.h"
#include "Plivon/Display/DotMatrixViewModifier.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Graphics/RasterEffects.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/PlayerWindow/BrushedAluminium.h"
#include "Plivon/PlayerWindow/DarkBackgroundAndShadow.h"
#include "Plivon/PlayerWindow/ToolbarArtwork.h"
#include "Plivon/PlayerWindow/TrackView.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace Plivon {

// MARK: - The sample disc

namespace AppearanceSample {

QString artistCredit()
{
    return QStringLiteral("The Lamplight Ensemble");
}

QString track1Title()
{
    return QStringLiteral("Harbour Lights");
}

QString track2Title()
{
    return QStringLiteral("Night Train to Lisbon");
}

std::vector<PlayerViewModel::TrackRowData> trackRows()
{
    PlayerViewModel::TrackRowData first;
    // Every call gives each row a new identifier, so two calls never return equal rows.
    first.id = PlivonKit::Uuid();
    first.index = 0;
    first.artistCredit = artistCredit();
    first.title = track1Title();
    // Lengths are in CD blocks: 19997 blocks at 75 per second is about 266.6 seconds.
    first.durationTimecode = PlivonKit::Timecode(track1Length, blocksPerSecond);
    first.pregapDurationTimecode = PlivonKit::Timecode(track1Pregap, blocksPerSecond);
    // The second row starts as a copy of the first, so the two share the artist credit and only
    // override what differs.
    PlayerViewModel::TrackRowData second = first;
    second.id = PlivonKit::Uuid();
    second.index = 1;
    second.title = track2Title();
    second.durationTimecode = PlivonKit::Timecode(track2Length, blocksPerSecond);
    second.pregapDurationTimecode = PlivonKit::Timecode(track2Pregap, blocksPerSecond);
    return {first, second};
}

} // namespace AppearanceSample

namespace {

/// A rounded rectangle with continuous corners.
QPainterPath roundedRect(const QRectF& rect, double radius)
{
    // Every corner gets the same radius.
    return continuousRoundedRect(rect, CornerRadii::all(radius));
}

EffectKey keyOf(std::string_view kind, QSizeF size)
{
    // The key names the drawing by its kind and size; callers add whatever else the closure draws
    // with, such as colour.
    EffectKey key(kind);
    key.add(size);
    return key;
}

} // namespace

// MARK: - Navigator

QRectF NavigatorPreviewView::barRect(const QRectF& bounds)
{
    // The bar is 8 high and centred vertically; in a navigator at top 0 and 40 high it spans y 16
    // to 24.
    return QRectF(bounds.left(), bounds.center().y() - 4, bounds.width(), 8);
}

void NavigatorPreviewView::paint(QPainter& painter, const QRectF& bounds) const
{
    const double width = bounds.width();
    // Uses the constant navigator height rather than the height of the bounds, so marks, labels
    // and cursor sit at top + 20 whatever the caller passes.
    const double centreY = bounds.top() + height / 2;
    // The bar is placed in a rectangle of the same constant height, so its centre agrees with
    // centreY.
    const QRectF bar = barRect(QRectF(bounds.left(), bounds.top(), width, height));
    // A NaN or infinite progress counts as 0, and the result is clamped to 0…1 so the fill and
    // cursor never leave the bar.
    const double played = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);

    // The outline of the bar.
    const Color slider = theme.navigatorSlider.symbol;
    // The outline is drawn at the bar's own size from the origin; the modifier places it at bar
    // and adds the glow around it.
    BloomViewModifier{theme.navigatorSlider, theme.glowProfile}.paint(
        painter, bar, keyOf("PreviewNavigatorBar", bar.size()).add(slider), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(slider.toQColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The path is inset by half a point so the 1-point stroke lies wholly inside the bar's
            // rectangle.
            p.drawPath(roundedRect(QRectF(QPointF(0, 0), bar.size()).adjusted(0.5, 0.5, -0.5, -0.5), 4));
        });

    // The played part, growing from the leading end.
    const QRectF fill(bar.left(), bar.top(), played * width, bar.height());
    // With nothing played the fill is skipped, and no empty drawing is handed to the modifier.
    if (fill.width() > 0) {
        const Color c = slider.withOpacity(theme.navigatorProgressBarOpacity);
        BloomViewModifier{Bloom::Colors{c, c, c, c}, theme.glowProfile}.paint(
            painter, fill, keyOf("PreviewNavigatorFill", fill.size()).add(c), [&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                // The radius is capped at half the fill's width, so a short fill becomes a pill:
                // at 6 points wide the radius is 3, not 4.
                p.fillPath(roundedRect(QRectF(QPointF(0, 0), fill.size()), std::min(4.0, fill.width() / 2)),
                           c.toQColor());
            });
    }

    // The marks on the bar, their labels under it.
    const Color markColor = theme.navigatorMarker.symbol;
    for (const Marker& marker : markers) {
        // A mark's x is a fraction of the full width: at 0.4614834303 on a 400-point bar it lands
        // about 184.6 points from the left.
        const double x = bounds.left() + marker.normalizedPosition * width;
        const bool primary = marker.style == Marker::Style::primary;
        // A primary mark is a 1 × 7 vertical line centred on x; any other style is a 2 × 2 dot.
        const QRectF mark = primary ? QRectF(x - 0.5, centreY - 3.5, 1, 7) : QRectF(x - 1, centreY - 1, 2, 2);
        BloomViewModifier{theme.navigatorMarker, theme.glowProfile}.paint(
            painter, mark, keyOf("PreviewNavigatorMark", mark.size()).add(primary).add(markColor), [&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(markColor.toQColor());
                if (primary) {
                    p.drawRect(QRectF(QPointF(0, 0), mark.size()));
                } else {
                    p.drawEllipse(QRectF(QPointF(0, 0), mark.size()));
                }
            });
        const QFont font = primary ? systemFont(12, QFont::Bold) : systemFont(11, QFont::Light);
        painter.setFont(font);
        painter.setPen(markColor.toQColor());
        // Labels are 120 wide centred on the mark and run from centreY + 4 to centreY + 28; with
        // centreY at top + 20 that is 8 points below the 40-point navigator.
        const QRectF label(x - 60, centreY + 4, 120, 24);
        // An absent label draws an empty string, so the label line stays but shows nothing.
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignBottom, marker.label.value_or(QString()));
    }

    // The cursor at the playing position.
    const QRectF cursor(bounds.left() + played * width - 1.75, centreY - 9, 3.5, 18);
    const Color cursorColor = theme.navigatorCursor.symbol;
    BloomViewModifier{theme.navigatorCursor, theme.glowProfile}.paint(
        painter, cursor, keyOf("PreviewNavigatorCursor", cursor.size()).add(cursorColor), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(roundedRect(QRectF(QPointF(0, 0), cursor.size()), 1.75), cursorColor.toQColor());
        });
}

// MARK: - Display

namespace {

DotFont lineFont(DotFont::Family family)
{
    // Only the regular size is used for the display line.
    return DotFont{family, DotFont::Size::regular};
}

/// The timecode cell: 99 seconds as a disc player shows it.
DisplayTimecodeView timecodeCell(const Theme& theme)
{
    // Built anew on each call, so layout() and paint() each construct their own cell from the
    // theme.
    return DisplayTimecodeView{theme, PlivonKit::Timecode(99, 1),
                               PlivonKit::timecodeFormat(PlivonKit::TimecodeFormat::Style::cddaPlayer), 2, 18};
}

} // namespace

DisplayPreviewView::Layout DisplayPreviewView::layout(const QRectF& bounds) const
{
    const DotFont font = lineFont(dotFontFamily);
    // For a glyph cell 14 dots high this gives 21 points: each dot row takes 1.5 points.
    const double lineHeight = dotFontFamily.cellHeight() * 0.5 * 3;
    // 1.5 above the glyphs plus 4 below: for a line of 21 the area is 26.5 high.
    const double lineAreaHeight = 1.5 + lineHeight + 4;
    const double cellHeight = timecodeCell(theme).sizeHint().height();
    // The row is as tall as the taller of the line area and the timecode cell, and each is centred
    // in it.
    const double rowHeight = std::max(lineAreaHeight, cellHeight);
    // 12 above the row, the navigator and 8 under it; the whole block centred in the bounds.
    const double contentHeight = 12 + rowHeight + NavigatorPreviewView::height + 8;
    // Centred in the bounds, never above their top: in the pane's 104-point display with a
    // 26.5-point row the block is 86.5 high and starts 8.75 down.
    const double top = bounds.top() + std::max(0.0, (bounds.height() - contentHeight) / 2);
    const double left = bounds.left() + 16;
    const double right = bounds.right() - 16;
    const double rowTop = top + 12;

    Layout result;
    const double cellWidth = 72;
    // The line takes the row's width minus the 72-point cell at its trailing end, never less than
    // zero.
    result.lineArea = QRectF(left, rowTop + (rowHeight - lineAreaHeight) / 2, std::max(0.0, right - left - cellWidth),
                             1.5 + lineHeight);
    // This must stay the same text that paint() lays out, or the computed origin would belong to a
    // different line.
    const std::string text = AppearanceSample::track2Title().toStdString();
    // The y of 1.5 is the same 1.5 that the line area's height adds above the glyphs.
    result.textOrigin = QPointF(DotMatrixView::lineOffset(text, font, result.lineArea.width()), 1.5);
    result.timecodeCell = QRectF(right - cellWidth, rowTop + (rowHeight - cellHeight) / 2, cellWidth, cellHeight);
    result.navigator = QRectF(left, rowTop + rowHeight, right - left, NavigatorPreviewView::height);
    return result;
}

void DisplayPreviewView::paint(QPainter& painter, const QRectF& bounds) const
{
    const DisplayViewModifier frame{theme};
    frame.paintBackground(painter, bounds);
    const Layout parts = layout(bounds);

    // The dot-matrix line, lit, over its field of unlit dots.
    const DotFont font = lineFont(dotFontFamily);
    // The display line shows track 2's title, as in layout().
    const std::string text = AppearanceSample::track2Title().toStdString();
    // The line is laid out in the line area's width.
    const PsfTextLayout dots = layoutText(text, font, parts.lineArea.width());
    EffectKey textKey("PreviewDisplayLine");
    // The key carries the text, the family and the origin: the inputs of the closure, with the dot
    // size following from the family.
    textKey.add(text).add(int(dotFontFamily)).add(parts.textOrigin);
    DotMatrixViewModifier{theme, true, QSizeF()}.paint(painter, parts.lineArea, textKey, [&](QPainter& p) {
        // Glyphs are drawn in white at the origin from layout(); the theme's colours come from the
        // modifier.
        PsfTextPainter::draw(p, dots, parts.textOrigin, font.dotSize(), Qt::white);
    });

    timecodeCell(theme).paint(painter, parts.timecodeCell);

    // progress is 7425 of 43332 blocks (99 seconds into the disc), and track 2 starts at 20260
    // blocks, track 1 plus its pregap.
    NavigatorPreviewView{theme,
                         AppearanceSample::progress,
                         {{QStringLiteral("1"), 0.0, NavigatorPreviewView::Marker::Style::primary},
                          {QStringLiteral("2"), AppearanceSample::track2Start,
                           NavigatorPreviewView::Marker::Style::primary}}}
        .paint(painter, parts.navigator);
    // The reflection is painted last, so it lies over the line, the cell and the navigator alike.
    frame.paintReflection(painter, bounds);
}

// MARK: - The column

namespace {

void paintSymbol(QPainter& painter, const char* name, const QRectF& rect, const Color& color)
{
    const SymbolImage symbol(name);
    EffectKey key("PreviewToolbarSymbol");
    // The key carries the symbol name and the colour, the inputs the closure draws with.
    key.add(std::string_view(name)).add(color);
    ButtonShadowViewModifier::paint(painter, rect, key, [&](QPainter& p) {
        // The symbol fills the whole rectangle, drawn at the origin and placed by the modifier.
        symbol.paint(p, QRectF(QPointF(0, 0), rect.size()), color);
    });
}

void paintToolbarRow(QPainter& painter, const QRectF& row, const Theme& theme)
{
    const double centreY = row.center().y();
    // The leading symbol is 12 × 12, 16 points in from the left and centred on the row.
    paintSymbol(painter, "play.fill", QRectF(row.left() + 16, centreY - 6, 12, 12), Color::Platform::gray);
    // The word mark, white, 46 × 8 in the middle.
    const QRectF logo(row.center().x() - 23, centreY - 4, 46, 8);
    ButtonShadowViewModifier::paint(painter, logo, EffectKey("PreviewLogo"), [&](QPainter& p) {
        ToolbarArtwork::paint(p, ToolbarArtwork::logo, QRectF(QPointF(0, 0), logo.size()), Color::white);
    });
    // The trailing symbol is 12 × 12, with its right edge 12 points in from the row's right edge.
    paintSymbol(painter, "clock.arrow.trianglehead.counterclockwise.rotate.90",
                QRectF(row.right() - 12 - 12, centreY - 6, 12, 12), theme.accentColor);
}

void paintDivider(QPainter& painter, double left, double right, double y)
{
    // A 1-point line in the platform's separator colour, drawn from y down.
    painter.fillRect(QRectF(left, y, right - left, 1), Color::Platform::separator.toQColor());
}

/// The sample rows on the details' dark ground: row 2 is drawn as the current track. The rows are a picture: they
/// take no clicks.
void paintTrackRows(QPainter& painter, const QRectF& area, const Theme& theme)
{
    DarkBackgroundAndShadow::paintBackground(painter, area);
    const auto rows = AppearanceSample::trackRows();
    const double frameHeight = TrackView::frameHeight();
    double y = area.top() + TrackView::margin;
    for (size_t i = 0; i < rows.size(); ++i) {
        TrackView::Face face;
        face.data = rows[i];
        // Row index 1, the second row, is the one drawn as current.
        face.flags.isCurrent = i == 1;
        // Fixed here, not taken from the list position.
        face.flags.isInEvenPosition = i == 1;
        face.accent = theme.accentColor;
        face.highlightGlowProfile = TrackView::standardHighlightGlowProfile();
        // Each face paints from the origin, so the painter is moved to the row's top-left and
        // restored afterwards.
        painter.save();
        painter.translate(area.left(), y);
        face.paint(painter, QSizeF(area.width(), frameHeight));
        painter.restore();
        // Rows are spaced by their frame height plus a margin above and below each.
        y += frameHeight + 2 * TrackView::margin;
    }
    // The shadows are painted after the rows, so they lie over them.
    DarkBackgroundAndShadow::paintShadows(painter, area);
}

} // namespace

AppearancePreviewView::AppearancePreviewView(Theme theme, DotFont::Family dotFontFamily, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), dotFontFamily_(dotFontFamily)
{
    // The family's font file is read now, not while painting.
    (void)dotFontFamily_.face();
}

void AppearancePreviewView::setTheme(const Theme& theme)
{
    // An equal theme returns without repainting.
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    update();
}

void AppearancePreviewView::setDotFontFamily(DotFont::Family family)
{
    if (family == dotFontFamily_) {
        return;
    }
    dotFontFamily_ = family;
    (void)dotFontFamily_.face();
    update();
}

QRectF AppearancePreviewView::cardRect(QSizeF size)
{
    // The card leaves shadowRoom at the bottom for the shadow; for the 460 × 298 size hint it is
    // 460 × 286, and a widget 12 or fewer points high gives an empty card.
    return QRectF(0, 0, size.width(), std::max(0.0, size.height() - shadowRoom));
}

AppearancePreviewView::Rows AppearancePreviewView::rows(const QRectF& card)
{
    Rows result;
    double y = card.top();
    // Each row starts 1 point below the one before, leaving room for a divider: toolbar 0 to 24,
    // display 25 to 129, track list 130 to 266 and bottom row 267 to 283.
    result.toolbar = QRectF(card.left(), y, card.width(), toolbarRowHeight);
    y += toolbarRowHeight + 1;
    result.display = QRectF(card.left(), y, card.width(), DisplayPreviewView::height);
    y += DisplayPreviewView::height + 1;
    result.trackList = QRectF(card.left(), y, card.width(), trackListHeight);
    y += trackListHeight + 1;
    result.bottom = QRectF(card.left(), y, card.width(), bottomRowHeight);
    return result;
}

// Static, so it draws from its arguments alone; paintEvent passes the widget's size and stored
// state.
void AppearancePreviewView::paint(QPainter& painter, QSizeF size, const Theme& theme, DotFont::Family family)
{
    const QRectF card = cardRect(size);
    // An empty card draws nothing at all, not even the shadow or the edge.
    if (card.isEmpty()) {
        return;
    }
    const QPainterPath outline = roundedRect(card, cornerRadius);

    // The card's shadow: black at 0.21, radius 8, 8 points down.
    EffectKey shadowKey("PreviewCardShadow");
    // The content is the card's silhouette in solid black, and the reach of the shadow gives the
    // modifier room beyond the card for the blur and the 8-point offset.
    paintWithEffect(
        painter, card, RasterEffects::reach(RasterEffects::Shadow{Qt::black, 8, 0.21, QPointF(0, 8)}), shadowKey,
        [&](QPainter& p) { p.fillPath(roundedRect(QRectF(QPointF(0, 0), card.size()), cornerRadius), Qt::black); },
        [](const QImage& content) {
            // These values must match the ones passed to reach above, or the shadow would be cut
            // off or given the wrong margin.
            const RasterEffects::Shadow shadow{Qt::black, 8, 0.21, QPointF(0, 8)};
            QImage result = RasterEffects::withDropShadow(content, shadow);
            // Only the shadow: the card itself is drawn over it.
            QPainter eraser(&result);
            // DestinationOut clears the result wherever the silhouette is opaque, which removes
            // the black card and leaves only what falls outside it.
            eraser.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            eraser.drawImage(QPointF(0, 0), content);
            return result;
        });

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipping to the outline gives the background and every row the card's rounded corners.
    painter.setClipPath(outline);
    paintBrushedAluminiumBackground(painter, card);

    const Rows parts = rows(card);
    paintToolbarRow(painter, parts.toolbar, theme);
    paintDivider(painter, card.left(), card.right(), parts.toolbar.bottom());
    DisplayPreviewView{theme, family}.paint(painter, parts.display);
    paintDivider(painter, card.left(), card.right(), parts.display.bottom());
    paintTrackRows(painter, parts.trackList, theme);
    paintDivider(painter, card.left(), card.right(), parts.trackList.bottom());
    // The clip is lifted before the edge is stroked, because a stroke centred on the outline falls
    // half outside it.
    painter.restore();

    // The card's edge: the platform's grey at 0.5, half a point wide.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Color::Platform::gray.withOpacity(0.5).toQColor(), 0.5, Qt::SolidLine, Qt::FlatCap,
                        Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void AppearancePreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Draws with the widget's current size, theme and family through the static paint().
    paint(painter, size(), theme_, dotFontFamily_);
}

} // namespace Plivon
