// The instruments of the player window in a theme: LEDs lit, dark and glowing; the channel meters and the brightness
// gauge as the bars show them; the buffer bar at the levels where its fill changes shape; divider lines, the even-row
// band; and the dot-matrix text block lit and blinking off, with and without the theme's dot mask.

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <limits>

#include "Plivon/Controls/DividerLine.h"
#include "Plivon/Controls/EvenRowViewModifier.h"
#include "Plivon/Controls/LEDView.h"
#include "Plivon/Controls/LevelIndicatorView.h"
#include "Plivon/Controls/ProgressBarView.h"
#include "Plivon/Display/DotMatrixMaskViewModifier.h"
#include "Plivon/Display/DotMatrixViewModifier.h"
#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Themes/ColorTable.h"
#include "Plivon/Themes/DotFont.h"
#include "Plivon/Themes/Gradients.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;
using Plivon::Theme;

// The left margin of every heading, and the x origin from which each section places its records.
constexpr double left = 24;
// The rendered page is 900 by 760; render stacks the sections down it at fixed y offsets.
constexpr QSizeF pageSize(900, 760);

// Headings are bold 11-pixel secondary labels, and y is their baseline, so each section's content
// sits below it.
void heading(QPainter& painter, double y, const char* text)
{
    Gallery::drawLabel(painter, QPointF(left, y), text, Color::Platform::secondaryLabel, 11, true);
}

void caption(QPainter& painter, QPointF at, const QString& text)
{
    Gallery::drawLabel(painter, at, text, Color::Platform::tertiaryLabel.withOpacity(2.4), 9, false, true);
}

// Centres any record that has a sizeHint() and a paint(painter, rect) on `centre`: a 20 × 10 hint
// at (100, 50) paints into the rect (90, 45, 20, 10).
template <typename Record>
void drawRecord(QPainter& painter, const Record& record, QPointF centre)
{
    const QSizeF size = record.sizeHint();
    record.paint(painter, QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
}

void drawLEDs(QPainter& painter, const Theme& theme, double y)
{
    heading(painter, y, "LEDView: lit and glowing, lit, dark (glow asked)");
    // Seven colours, with the theme's accent last; each gets three LEDs 26 pixels apart, in the
    // heading's order, and the columns step 110.
    const Color colors[] = {Color::LED::red,   Color::LED::orange, Color::LED::amber, Color::LED::yellow,
                            Color::LED::green, Color::LED::blue,   theme.accentColor};
    double x = left + 16;
    for (const Color& color : colors) {
        drawRecord(painter, Plivon::LEDView{8, color, true, true}, QPointF(x, y + 36));
        drawRecord(painter, Plivon::LEDView{8, color, false, true}, QPointF(x + 26, y + 36));
        drawRecord(painter, Plivon::LEDView{8, color, true, false}, QPointF(x + 52, y + 36));
        x += 110;
    }
    // The seventh column (index 6) holds the accent colour, so its caption starts at 24 + 16 + 660
    // − 8 = 692.
    caption(painter, QPointF(left + 16 + 6 * 110 - 8, y + 60), "accent");
    // The volume dial's lamps are bigger.
    drawRecord(painter, Plivon::LEDView{14, theme.accentColor, true, true}, QPointF(left + 16, y + 80));
    // The second dial lamp differs from the first only in its last flag, as the third LED of each
    // row above does.
    drawRecord(painter, Plivon::LEDView{14, theme.accentColor, true, false}, QPointF(left + 52, y + 80));
}

void drawMeters(QPainter& painter, const Theme& theme, double y)
{
    heading(painter, y, "LevelIndicatorView: channel meters (spectrum, glow), then 0, 0.5, 0.96, 1, NaN; brightness gauge");
    // Every channel meter shares these settings and the loudness colour table; only the level and
    // the inverted flag change between calls.
    const auto channel = [](double level, bool inverted) {
        return Plivon::LevelIndicatorView{8, 20, 3, inverted, Plivon::ColorTable::vintageAudioLoudness(), true, true,
                                          level, Color::white.withOpacity(0.21)};
    };
    // The two spectrum meters at the top: 0.62 drawn normally and 0.84 with the inverted flag set.
    drawRecord(painter, channel(0.62, false), QPointF(left + 120, y + 30));
    drawRecord(painter, channel(0.84, true), QPointF(left + 380, y + 30));
    // The edge levels are empty, half, just under full, full, and NaN, so the page shows how a
    // meter draws a level that is not a number.
    const double levels[] = {0, 0.5, 0.96, 1, std::numeric_limits<double>::quiet_NaN()};
    double row = y + 58;
    for (double level : levels) {
        drawRecord(painter, channel(level, false), QPointF(left + 120, row));
        // QString::number prints the NaN level as "nan"; each caption's baseline sits 3 pixels
        // below the meter's centre.
        caption(painter, QPointF(left + 240, row + 3), QString::number(level));
        row += 20;
    }
    // A one-colour map, so every lit segment of the brightness gauge takes the theme's accent.
    const Plivon::ColorMap accent(std::vector<Color>{theme.accentColor});
    double x = left + 420;
    // Three gauges 70 pixels apart, at full, two thirds and one third.
    for (double level : {1.0, 0.67, 0.34}) {
        drawRecord(painter,
                   Plivon::LevelIndicatorView{8, 3, 3, false, accent, true, true, level, Color::white.withOpacity(0.21)},
                   QPointF(x, y + 78));
        caption(painter, QPointF(x - 12, y + 98), QString::number(level));
        x += 70;
    }
}

void drawBars(QPainter& painter, double y)
{
    heading(painter, y, "ProgressBarView 152 × 8: buffering colours, plain with glow at 0, 0.02, 0.04, 0.5, 1; gradient");
    double row = y + 26;
    double x = left + 90;
    // Bars advance 200 pixels from x = 114 and wrap once x passes 800: 0, 0.02, 0.04 and 0.5 fill
    // the first row at 114, 314, 514 and 714, and 1 opens the second row at 114.
    for (double level : {0.0, 0.02, 0.04, 0.5, 1.0}) {
        drawRecord(painter,
                   Plivon::ProgressBarView{152, 8, 150, false, Plivon::ColorTable::bufferingLEDs(),
                                           Plivon::ProgressBarView::ColorMode::plain, true, level},
                   QPointF(x, row));
        // Subtracting half the 152-pixel width puts each caption under the bar's left edge.
        caption(painter, QPointF(x - 76, row + 18), QString::number(level));
        x += 200;
        if (x > pageSize.width() - 100) {
            x = left + 90;
            row += 40;
        }
    }
    // The two gradient bars continue the second row after the wrapped bar, at x = 314 and 514, and
    // they differ only in the glow flag.
    drawRecord(painter,
               Plivon::ProgressBarView{152, 8, 150, false, Plivon::ColorMap::viridis(),
                                       Plivon::ProgressBarView::ColorMode::gradient, true, 0.75},
               QPointF(x, row));
    caption(painter, QPointF(x - 76, row + 18), "viridis gradient 0.75");
    x += 200;
    drawRecord(painter,
               Plivon::ProgressBarView{152, 8, 150, false, Plivon::ColorMap::viridis(),
                                       Plivon::ProgressBarView::ColorMode::gradient, false, 0.75},
               QPointF(x, row));
    caption(painter, QPointF(x - 76, row + 18), "no glow");
}

void drawRules(QPainter& painter, const Theme& theme, double y)
{
    heading(painter, y, "DividerLine thin / regular, EvenRowViewModifier");
    Plivon::DividerLine{Color::controlGray, Plivon::DividerLine::Weight::thin, 0.5, 1}.paint(painter, QRectF(left, y + 10, 400, 8));
    Plivon::DividerLine{theme.accentColor, Plivon::DividerLine::Weight::regular, 0.75, 1.5}.paint(painter,
                                                                                                   QRectF(left, y + 22, 400, 8));
    // Four rows 16 pixels high; row % 2 == 0 is true for rows 0 and 2, so the band alternates, and
    // each label's baseline sits 4 pixels above its row's bottom.
    for (int row = 0; row < 4; ++row) {
        const QRectF rect(left + 440, y + 6 + row * 16, 400, 16);
        Plivon::EvenRowViewModifier{row % 2 == 0}.paint(painter, rect);
        Gallery::drawLabel(painter, rect.bottomLeft() + QPointF(8, -4), QString("Track %1").arg(row + 1),
                           Color::Platform::primary, 11);
    }
}

void drawDotMatrix(QPainter& painter, const Theme& theme, double y)
{
    heading(painter, y, "DotMatrixViewModifier: lit, blinking off; the theme's mask switched off");
    // The same font drives layout, measuring and drawing, so the laid-out text and the measured
    // area agree.
    const Plivon::DotFont font{Plivon::DotFont::Family::ibmVGA8x16, Plivon::DotFont::Size::regular};
    const Plivon::PsfTextLayout layout = Plivon::layoutText("01 Hello, dots 4:21", font);
    const auto drawText = [&](QPainter& p) { Plivon::PsfTextPainter::draw(p, layout, QPointF(0, 0), font.dotSize(), Qt::white); };
    // When measureText gives no size, the area falls back to 300 by 24.
    const QSizeF text = Plivon::measureText("01 Hello, dots 4:21", font).value_or(QSizeF(300, 24));
    // The area is snapped to the dot pitch before the modifier paints into it.
    const QSizeF area = Plivon::snapToDotPitch(text);
    // A copy of the theme with dotMatrixEffect flipped, so the third block shows the opposite mask
    // setting to the theme's own.
    Theme plain = theme;
    plain.dotMatrixEffect = !theme.dotMatrixEffect;
    // Three blocks: the theme lit, the theme not lit, and the flipped copy lit.
    const struct {
        const Theme* theme;
        bool on;
    } blocks[] = {{&theme, true}, {&theme, false}, {&plain, true}};
    double row = y + 14;
    for (const auto& block : blocks) {
        // Each panel is 460 wide and 24 taller than the text area, which leaves 12 pixels of
        // padding above and below the text.
        const QRectF panel(left, row, 460, area.height() + 24);
        QLinearGradient background(panel.topLeft(), panel.bottomLeft());
        Plivon::Gradient{block.theme->backgroundColors}.applyStops(background);
        // Black goes down first, so that any translucent stop of the theme's background gradient
        // blends over black rather than over the window colour.
        painter.fillRect(panel, Qt::black);
        painter.fillRect(panel, background);
        const QRectF at(panel.left() + 12, panel.top() + 12, area.width(), area.height());
        // The modifier takes the block's theme and lit state and paints into `at`, calling
        // drawText for the glyphs; the effect key combines a label with the same text.
        const Plivon::DotMatrixViewModifier modifier{*block.theme, block.on, {}};
        modifier.paint(painter, at, Plivon::EffectKey("gallery dot text").add(std::string_view("01 Hello, dots 4:21")),
                       drawText);
        // The caption reads dotMatrixEffect from the block's own theme, so for the flipped copy it
        // reports the setting actually used.
        caption(painter, QPointF(panel.right() + 12, panel.center().y()),
                QString("%1, mask %2").arg(block.on ? "lit" : "off").arg(block.theme->dotMatrixEffect ? "on" : "off"));
        // Blocks stack with 8 pixels between panels.
        row += panel.height() + 8;
    }
}

QImage render(const Gallery::Context& context)
{
    const Theme& theme = context.theme;
    // All drawing goes through renderPainting, with the page size, the context's ratio and the
    // window background as the fill; antialiasing is set once for every section.
    return Gallery::renderPainting(pageSize, context.ratio, Color::Platform::windowBackground.toQColor(), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        Gallery::drawLabel(painter, QPointF(left, 24), QString::fromStdString(theme.name), Color::Platform::primary, 14, true);
        // The sections sit at fixed offsets: LEDs at 44, meters at 150, bars at 330, rules at 450
        // and dot-matrix text at 540, each the baseline of that section's heading.
        drawLEDs(painter, theme, 44);
        drawMeters(painter, theme, 150);
        drawBars(painter, 330);
        drawRules(painter, theme, 450);
        drawDotMatrix(painter, theme, 540);
    });
}

// The page is marked themed, and its render takes every theme-dependent colour from context.theme.
const Gallery::Registration page{{
    .name = "instruments",
    .description = "LEDs, level meters, progress bars, divider lines, even rows and lit dot-matrix text in a theme",
    .themed = true,
    .render = render,
}};

} // namespace
