// The theme swatches: every colour of a theme, its glow profile in numbers, and a small display whose lit elements
// glow with it. The display's dot-matrix mask and overall blur are the display view's and are only stated here.

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Themes/Gradients.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;
using Plivon::Theme;
namespace Bloom = Plivon::Bloom;

// The display sits at the left. The colours table starts at x 396, 20 points right of the
// display's right edge at 376.
constexpr QSizeF pageSize(780, 510);
constexpr QRectF displayRect(16, 64, 360, 200);

// %g drops trailing zeros, so 12.0 prints as "12" and 0.5 as "0.5". These short forms are used
// throughout the page's captions.
QString number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return QString::fromLatin1(text);
}

QFont monospace(int pixelSize, bool bold = false)
{
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A lit element as the display draws it: the unlit shape at the theme's off opacity, then the lit shape on top with
// the theme's glow. `draw` paints the shape in `color` in coordinates whose origin is `rect`'s top-left corner.
void drawLit(QPainter& painter, const QRectF& rect, std::string_view id, const Bloom::Colors& colors, const Theme& theme,
             const std::function<void(QPainter&, const Color&, bool lit)>& draw)
{
    // The unlit pass is drawn straight onto the page, translated to the rect's corner.
    // save/restore undoes the translation so that bloom.paint, which takes rect in page
    // coordinates, is not shifted twice.
    painter.save();
    painter.translate(rect.topLeft());
    // draw runs twice: first here with lit false, in the symbol colour at the theme's off opacity,
    // then inside the bloom with lit true, in full colour.
    draw(painter, colors.symbol.withOpacity(theme.offSymbolsOpacity), false);
    painter.restore();
    const Plivon::BloomViewModifier bloom{colors, theme.glowProfile};
    // id is added to the key so that each element on the display gets its own key.
    bloom.paint(painter, rect, Plivon::EffectKey("gallery theme swatch").add(id),
                [&](QPainter& content) { draw(content, colors.symbol, true); });
}

// Text in a box: the unlit text (all segments) under the lit one.
void drawLitText(QPainter& painter, const QRectF& rect, const QFont& font, const QString& unlit, const QString& lit,
                 const Bloom::Colors& colors, const Theme& theme)
{
    // The key id joins both texts, so the timecode gives "88:88|12:34".
    const std::string id = (unlit + "|" + lit).toStdString();
    drawLit(painter, rect, id, colors, theme, [&](QPainter& p, const Color& color, bool isLit) {
        p.setFont(font);
        p.setPen(color.toQColor());
        // Only the text differs between the passes. "88:88" shows every segment, and "12:34" is
        // lit over it at the same alignment. The two text lines pass an empty unlit text, so they
        // draw nothing unlit.
        p.drawText(QRectF(QPointF(0, 0), rect.size()), Qt::AlignLeft | Qt::AlignVCenter, isLit ? lit : unlit);
    });
}

void drawDisplay(QPainter& painter, const Theme& theme)
{
    const QRectF rect = displayRect;
    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(rect, 6, 6);
    // The rounded clip keeps the background, shadows and sheen inside the 6-point corners. It
    // lasts until the restore before the caption.
    painter.setClipPath(outline);
    painter.fillRect(rect, Qt::black);

    // Background, first colour at the top.
    QLinearGradient background(rect.topLeft(), rect.bottomLeft());
    // The gradient runs from the top edge to the bottom edge, so the first of the theme's
    // background colours lands at the top.
    Plivon::Gradient{theme.backgroundColors}.applyStops(background);
    painter.fillRect(rect, background);

    // Lit elements: status symbols, the timecode, an error mark, two text lines.
    const QPointF origin = rect.topLeft();
    // The lit "REPEAT" is drawn left-aligned in the same font as the unlit string, so it covers
    // the first word of "REPEAT SHUFFLE BONUS".
    drawLitText(painter, QRectF(origin + QPointF(14, 10), QSizeF(200, 18)), monospace(12, true), "REPEAT SHUFFLE BONUS",
                "REPEAT", theme.symbols, theme);
    // The triangle fills its 16 by 18 box, and the same shape is drawn in both passes.
    drawLit(painter, QRectF(origin + QPointF(14, 36), QSizeF(16, 18)), "play", theme.symbols, theme,
            [](QPainter& p, const Color& color, bool) {
                QPainterPath play;
                play.moveTo(0, 0);
                play.lineTo(16, 9);
                play.lineTo(0, 18);
                play.closeSubpath();
                p.fillPath(play, color.toQColor());
            });
    drawLitText(painter, QRectF(origin + QPointF(40, 20), QSizeF(160, 44)), monospace(40, true), "88:88", "12:34",
                theme.timecode, theme);
    drawLitText(painter, QRectF(origin + QPointF(214, 34), QSizeF(50, 22)), monospace(16, true), "ERR", "ERR",
                theme.error, theme);
    drawLitText(painter, QRectF(origin + QPointF(14, 82), QSizeF(300, 26)), monospace(18), "", "TRACK 01 Intro",
                theme.dotMatrixText, theme);
    drawLitText(painter, QRectF(origin + QPointF(14, 108), QSizeF(300, 20)), monospace(13), "", "Plivon - Sample Disc",
                theme.dotMatrixText, theme);

    // The navigator: segments with titles, cue markers, progress, the cursor and the slider.
    const QRectF bar(origin + QPointF(14, 142), QSizeF(rect.width() - 28, 40));
    const double width = bar.width();
    // These are the segment boundaries as fractions of the bar, giving three segments: 0–0.3,
    // 0.3–0.55 and 0.55–1. With the bar 332 wide (360 − 28), the first segment starts at 1 and is
    // 99.6 − 2 = 97.6 wide, leaving a 2-point gap between segments.
    const double segments[] = {0, 0.3, 0.55, 1.0};
    drawLit(painter, bar, "segments", theme.navigatorSegment, theme, [&](QPainter& p, const Color& color, bool) {
        for (int index = 0; index < 3; ++index) {
            p.fillRect(QRectF(width * segments[index] + 1, 8, width * (segments[index + 1] - segments[index]) - 2, 10),
                       color.toQColor());
        }
    });
    // The titles are numbered 1 to 3, with their baseline at 31, below the segments, which occupy
    // y 8 to 18.
    drawLit(painter, bar, "titles", theme.navigatorSegmentTitle, theme, [&](QPainter& p, const Color& color, bool) {
        p.setFont(monospace(10));
        p.setPen(color.toQColor());
        for (int index = 0; index < 3; ++index) {
            p.drawText(QPointF(width * segments[index] + 3, 31), QString::number(index + 1));
        }
    });
    drawLit(painter, bar, "markers", theme.navigatorMarker, theme, [&](QPainter& p, const Color& color, bool) {
        // The cue markers are 1.5 wide and 5 tall along the top edge, at fixed fractions of the
        // bar.
        for (double marker : {0.12, 0.4, 0.7, 0.85}) {
            p.fillRect(QRectF(width * marker, 1, 1.5, 5), color.toQColor());
        }
    });
    // The progress bar has no glow. It is painted once in the slider colour at the theme's
    // progress opacity and ends at 45%, the same position as the cursor and the slider.
    painter.fillRect(QRectF(bar.left(), bar.top() + 35, width * 0.45, 4),
                     theme.navigatorSlider.symbol.withOpacity(theme.navigatorProgressBarOpacity).toQColor());
    drawLit(painter, bar, "cursor", theme.navigatorCursor, theme, [&](QPainter& p, const Color& color, bool) {
        // The 1.5-wide cursor is centred on the 45% line, hence the −0.75.
        p.fillRect(QRectF(width * 0.45 - 0.75, 0, 1.5, 30), color.toQColor());
    });
    drawLit(painter, bar, "slider", theme.navigatorSlider, theme, [&](QPainter& p, const Color& color, bool) {
        p.setBrush(color.toQColor());
        p.setPen(Qt::NoPen);
        // The slider dot has radius 4 at y 37, so it sits on the progress bar, which spans y 35 to
        // 39.
        p.drawEllipse(QPointF(width * 0.45, 37), 4, 4);
    });

    // Shadows at the top and bottom edges, then the glass.
    QLinearGradient top(rect.topLeft(), rect.topLeft() + QPointF(0, theme.topShadowSize));
    top.setColorAt(0, theme.topShadow.toQColor());
    top.setColorAt(1, theme.topShadow.withOpacity(0).toQColor());
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), theme.topShadowSize), top);
    // The bottom gradient runs upward from the bottom edge, so the shadow is strongest at the edge
    // and fades inward.
    QLinearGradient bottom(rect.bottomLeft(), rect.bottomLeft() - QPointF(0, theme.bottomShadowSize));
    bottom.setColorAt(0, theme.bottomShadow.toQColor());
    bottom.setColorAt(1, theme.bottomShadow.withOpacity(0).toQColor());
    painter.fillRect(QRectF(rect.left(), rect.bottom() - theme.bottomShadowSize, rect.width(), theme.bottomShadowSize),
                     bottom);
    // The sheen is a triangle from the top-left corner to 60% along the top edge and 80% down the
    // left edge. Its gradient fades toward the lower right.
    QLinearGradient glass(rect.topLeft(), rect.topLeft() + QPointF(rect.width() * 0.35, rect.height() * 0.7));
    glass.setColorAt(0, theme.glassReflection.toQColor());
    glass.setColorAt(1, theme.glassReflection.withOpacity(0).toQColor());
    QPainterPath sheen;
    sheen.moveTo(rect.topLeft());
    sheen.lineTo(rect.left() + rect.width() * 0.6, rect.top());
    sheen.lineTo(rect.left(), rect.top() + rect.height() * 0.8);
    sheen.closeSubpath();
    painter.fillPath(sheen, glass);
    painter.restore();

    // The caption is drawn after the restore, so the display's clip does not cut it off.
    Gallery::drawLabel(painter, QPointF(rect.left(), rect.bottom() + 16),
                       "Lit elements glow over their unlit shapes (no dot-matrix mask, no blur).",
                       Color::Platform::secondaryLabel, 10);
}

void drawColorsTable(QPainter& painter, const Theme& theme)
{
    // These rows point into theme and are read only while theme, a reference parameter, is in
    // scope.
    const std::vector<std::pair<const char*, const Bloom::Colors*>> rows{
        {"dotMatrixText", &theme.dotMatrixText},
        {"symbols", &theme.symbols},
        {"timecode", &theme.timecode},
        {"navigatorSlider", &theme.navigatorSlider},
        {"navigatorCursor", &theme.navigatorCursor},
        {"navigatorMarker", &theme.navigatorMarker},
        {"navigatorSegment", &theme.navigatorSegment},
        {"navigatorSegmentTitle", &theme.navigatorSegmentTitle},
        {"error", &theme.error},
    };
    const Color label = Color::Platform::primary;
    const Color secondary = Color::Platform::secondaryLabel;
    const double left = 396;
    // The swatch columns are 58 apart and each swatch is 52 wide. The names get the 142 points to
    // their left.
    const double swatchesLeft = left + 142;
    double y = 76;
    // The column headers sit 8 above the first swatch row, on the same x positions as the
    // swatches.
    const char* columns[] = {"symbol", "glow", "halo", "diffusion"};
    for (int column = 0; column < 4; ++column) {
        Gallery::drawLabel(painter, QPointF(swatchesLeft + column * 58, y - 8), columns[column], secondary, 10);
    }
    for (const auto& [name, colors] : rows) {
        Gallery::drawLabel(painter, QPointF(left, y + 13), name, label, 11);
        const Color slots[] = {colors->symbol, colors->glow, colors->halo, colors->diffusion};
        for (int column = 0; column < 4; ++column) {
            Gallery::drawSwatch(painter, QRectF(swatchesLeft + column * 58, y, 52, 18), slots[column]);
        }
        // Each row is 22 tall: an 18-point swatch plus a 4-point gap.
        y += 22;
    }

    // After the nine rows, y is 76 + 9 × 22 = 274. The glow profile heading then starts at 288.
    y += 14;
    const std::pair<const char*, const Bloom::ShadowProfile*> shadows[] = {
        {"glow", &theme.glowProfile.glow}, {"halo", &theme.glowProfile.halo}, {"diffusion", &theme.glowProfile.diffusion}};
    Gallery::drawLabel(painter, QPointF(left, y), "glow profile", label, 11, true);
    y += 16;
    for (const auto& [name, shadow] : shadows) {
        // The name is padded to 9 characters, the length of "diffusion", so that the numbers after
        // it start at the same character position on each line.
        const QString text = QString("%1  radius %2  opacity %3  offset (%4, %5)")
                                 .arg(QString::fromLatin1(name).leftJustified(9), number(shadow->radius),
                                      number(shadow->opacity), number(shadow->x), number(shadow->y));
        Gallery::drawLabel(painter, QPointF(left, y), text, label, 11, false, true);
        y += 16;
    }
}

void drawBottomSwatches(QPainter& painter, const Theme& theme)
{
    const Color label = Color::Platform::primary;
    const Color secondary = Color::Platform::secondaryLabel;
    // The background swatches start below the display's caption. The display ends at y 264 and its
    // caption is at 280.
    double y = 366;
    Gallery::drawLabel(painter, QPointF(16, y), QString("background (%1 colours, top first)").arg(theme.backgroundColors.size()),
                       label, 11, true);
    y += 8;
    double x = 16;
    // Background swatches are 32 wide at a 36-point pitch, as many as the theme has colours.
    for (const Color& color : theme.backgroundColors) {
        Gallery::drawSwatch(painter, QRectF(x, y, 32, 24), color);
        x += 36;
    }

    // There are four single colours, 190 apart. The last swatch ends at 16 + 3 × 190 + 150 = 736,
    // inside the 780-wide page.
    y += 56;
    const std::pair<QString, Color> singles[] = {
        {QString("top shadow, %1 pt").arg(number(theme.topShadowSize)), theme.topShadow},
        {QString("bottom shadow, %1 pt").arg(number(theme.bottomShadowSize)), theme.bottomShadow},
        {"glass reflection", theme.glassReflection},
        {"accent", theme.accentColor},
    };
    x = 16;
    for (const auto& [name, color] : singles) {
        Gallery::drawLabel(painter, QPointF(x, y), name, label, 11);
        Gallery::drawSwatch(painter, QRectF(x, y + 6, 150, 24), color);
        // Each swatch has the colour's own textual description under it, 46 below its name.
        Gallery::drawLabel(painter, QPointF(x, y + 46), QString::fromStdString(color.description()), secondary, 10, false,
                           true);
        x += 190;
    }
}

QImage render(const Gallery::Context& context)
{
    const Theme& theme = context.theme;
    return Gallery::renderPainting(pageSize, context.ratio, Color::Platform::windowBackground.toQColor(),
                                   [&](QPainter& painter) {
        const QString title = QString::fromStdString(theme.name);
        Gallery::drawLabel(painter, QPointF(16, 28), title, Color::Platform::primary, 18, true);
        // The subtitle states the mask, off-symbol opacity, progress opacity and blur values; the
        // display below draws neither a mask nor a blur.
        QString subtitle = QString("\"%1\"  ·  dot-matrix mask %2  ·  off symbols %3  ·  progress bar %4  ·  blur %5")
                               .arg(QString::fromStdString(context.builtInTheme.rawValue()),
                                    theme.dotMatrixEffect ? "on" : "off", number(theme.offSymbolsOpacity),
                                    number(theme.navigatorProgressBarOpacity), number(theme.overallBlur));
        Gallery::drawLabel(painter, QPointF(16, 48), subtitle, Color::Platform::secondaryLabel, 11);
        // The three parts use fixed, non-overlapping areas, so the order in which they are drawn
        // does not matter.
        drawDisplay(painter, theme);
        drawColorsTable(painter, theme);
        drawBottomSwatches(painter, theme);
    });
}

const Gallery::Registration registration{{
    .name = "theme-swatches",
    .description = "every colour of the theme, its glow profile, and a small display drawn with it",
    .themed = true,
    .render = render,
}};

} // namespace
