// The theme swatches: every colour of a theme, its glow profile, and a small display drawn with it.
//
// The lit elements of the sample display are drawn plainly, without their glow: the bloom renderer that applies a
// theme's glow profile is not part of the application yet, so the page states the profile in numbers beside it.

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Plivon/Themes/Gradients.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;
using Plivon::Theme;
namespace Bloom = Plivon::Bloom;

constexpr QSizeF pageSize(780, 510);
constexpr QRectF displayRect(16, 64, 360, 200);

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

// A lit element as the display draws it: the unlit shape at the theme's off opacity, then the lit text on top.
void drawLit(QPainter& painter, QPointF baseline, const QFont& font, const QString& unlit, const QString& lit,
             const Color& color, const Theme& theme)
{
    painter.setFont(font);
    painter.setPen(color.withOpacity(theme.offSymbolsOpacity).toQColor());
    painter.drawText(baseline, unlit);
    if (!lit.isEmpty()) {
        painter.setPen(color.toQColor());
        painter.drawText(baseline, lit);
    }
}

void drawDisplay(QPainter& painter, const Theme& theme)
{
    const QRectF rect = displayRect;
    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(rect, 6, 6);
    painter.setClipPath(outline);
    painter.fillRect(rect, Qt::black);

    // Background, first colour at the top.
    QLinearGradient background(rect.topLeft(), rect.bottomLeft());
    Plivon::Gradient{theme.backgroundColors}.applyStops(background);
    painter.fillRect(rect, background);

    // Lit elements: status symbols, a text line, the timecode, an error mark.
    const Color symbols = theme.symbols.symbol;
    drawLit(painter, rect.topLeft() + QPointF(14, 24), monospace(12, true), "REPEAT SHUFFLE BONUS", "REPEAT", symbols,
            theme);
    QPainterPath play;
    play.moveTo(rect.left() + 14, rect.top() + 36);
    play.lineTo(rect.left() + 30, rect.top() + 45);
    play.lineTo(rect.left() + 14, rect.top() + 54);
    play.closeSubpath();
    painter.fillPath(play, symbols.toQColor());
    drawLit(painter, rect.topLeft() + QPointF(40, 54), monospace(40, true), "88:88", "12:34",
            theme.timecode.symbol, theme);
    drawLit(painter, rect.topLeft() + QPointF(210, 54), monospace(16, true), "ERR", "ERR", theme.error.symbol, theme);
    drawLit(painter, rect.topLeft() + QPointF(14, 104), monospace(18), "", "TRACK 01 Intro", theme.dotMatrixText.symbol,
            theme);
    drawLit(painter, rect.topLeft() + QPointF(14, 126), monospace(13), "", "Plivon - Sample Disc",
            theme.dotMatrixText.symbol, theme);

    // The navigator: segments with titles, cue markers, progress, the cursor and the slider.
    const double barTop = rect.top() + 150;
    const double left = rect.left() + 14;
    const double width = rect.width() - 28;
    const double segments[] = {0, 0.3, 0.55, 1.0};
    const char* titles[] = {"1", "2", "3"};
    for (int index = 0; index < 3; ++index) {
        const QRectF segment(left + width * segments[index] + 1, barTop, width * (segments[index + 1] - segments[index]) - 2, 10);
        painter.fillRect(segment, theme.navigatorSegment.symbol.toQColor());
        painter.setFont(monospace(10));
        painter.setPen(theme.navigatorSegmentTitle.symbol.toQColor());
        painter.drawText(QPointF(segment.left() + 2, barTop + 24), QString::fromLatin1(titles[index]));
    }
    for (double marker : {0.12, 0.4, 0.7, 0.85}) {
        painter.fillRect(QRectF(left + width * marker, barTop - 6, 1.5, 5), theme.navigatorMarker.symbol.toQColor());
    }
    painter.fillRect(QRectF(left, barTop + 28, width * 0.45, 4),
                     theme.navigatorSlider.symbol.withOpacity(theme.navigatorProgressBarOpacity).toQColor());
    painter.fillRect(QRectF(left + width * 0.45 - 0.75, barTop - 8, 1.5, 28), theme.navigatorCursor.symbol.toQColor());
    painter.setBrush(theme.navigatorSlider.symbol.toQColor());
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(left + width * 0.45, barTop + 30), 4, 4);

    // Shadows at the top and bottom edges, then the glass.
    QLinearGradient top(rect.topLeft(), rect.topLeft() + QPointF(0, theme.topShadowSize));
    top.setColorAt(0, theme.topShadow.toQColor());
    top.setColorAt(1, theme.topShadow.withOpacity(0).toQColor());
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), theme.topShadowSize), top);
    QLinearGradient bottom(rect.bottomLeft(), rect.bottomLeft() - QPointF(0, theme.bottomShadowSize));
    bottom.setColorAt(0, theme.bottomShadow.toQColor());
    bottom.setColorAt(1, theme.bottomShadow.withOpacity(0).toQColor());
    painter.fillRect(QRectF(rect.left(), rect.bottom() - theme.bottomShadowSize, rect.width(), theme.bottomShadowSize),
                     bottom);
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

    const Color secondary = Color::Platform::secondaryLabel;
    Gallery::drawLabel(painter, QPointF(rect.left(), rect.bottom() + 16),
                       "Lit elements drawn without their glow (no bloom renderer yet).", secondary, 10);
}

void drawColorsTable(QPainter& painter, const Theme& theme)
{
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
    const double swatchesLeft = left + 142;
    double y = 76;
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
        y += 22;
    }

    y += 14;
    const std::pair<const char*, const Bloom::ShadowProfile*> shadows[] = {
        {"glow", &theme.glowProfile.glow}, {"halo", &theme.glowProfile.halo}, {"diffusion", &theme.glowProfile.diffusion}};
    Gallery::drawLabel(painter, QPointF(left, y), "glow profile", label, 11, true);
    y += 16;
    for (const auto& [name, shadow] : shadows) {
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
    double y = 366;
    Gallery::drawLabel(painter, QPointF(16, y), QString("background (%1 colours, top first)").arg(theme.backgroundColors.size()),
                       label, 11, true);
    y += 8;
    double x = 16;
    for (const Color& color : theme.backgroundColors) {
        Gallery::drawSwatch(painter, QRectF(x, y, 32, 24), color);
        x += 36;
    }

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
        QString subtitle = QString("\"%1\"  ·  dot-matrix mask %2  ·  off symbols %3  ·  progress bar %4  ·  blur %5")
                               .arg(QString::fromStdString(context.builtInTheme.rawValue()),
                                    theme.dotMatrixEffect ? "on" : "off", number(theme.offSymbolsOpacity),
                                    number(theme.navigatorProgressBarOpacity), number(theme.overallBlur));
        Gallery::drawLabel(painter, QPointF(16, 48), subtitle, Color::Platform::secondaryLabel, 11);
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
