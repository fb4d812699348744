// The colour vocabulary: the built-in colour tables and their maps sampled across, the named colours, severity and
// platform colours, perceptual mixes beside plain ones, and the even-row gradient.

#include <QLinearGradient>

#include <utility>
#include <vector>

#include "Plivon/Themes/ColorMap.h"
#include "Plivon/Themes/ColorTable.h"
#include "Plivon/Themes/Gradients.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;

// Paints the colour page onto one 800 × 780 canvas in four sections, top to bottom. First come the
// colour tables, each as its stored colours above its map sampled per pixel, then the named colour
// groups as labelled swatches. Next come four mixes comparing the perceptual mixed() with a
// straight channel interpolation, and last six rows with the even-row gradient on alternate rows.
// Each section takes the running y by reference and advances it past what it drew, so render's
// call order fixes the page's layout.
constexpr double left = 16;
constexpr double stripWidth = 512;

void drawTables(QPainter& painter, double& y)
{
    const Plivon::ColorTable* tables[] = {&Plivon::ColorTable::bufferingLEDs(), &Plivon::ColorTable::grayscale(),
                                          &Plivon::ColorTable::inferno(),       &Plivon::ColorTable::vintageAudioLoudness(),
                                          &Plivon::ColorTable::synthwave(),     &Plivon::ColorTable::viridis()};
    // Adjacent fills without antialiasing, so that no seams show between them.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Plivon::ColorTable* table : tables) {
        Gallery::drawLabel(painter, QPointF(left, y), QString("%1 (%2)").arg(QString::fromStdString(table->name)).arg(table->colors.size()),
                           Color::Platform::primary, 11);
        y += 6;
        // The stored colours side by side, then the map sampled at every logical pixel.
        const double width = stripWidth / static_cast<double>(table->colors.size());
        for (size_t index = 0; index < table->colors.size(); ++index) {
            // The extra 0.01 widens each band slightly into the next, so fractional edges leave no
            // gap.
            painter.fillRect(QRectF(left + index * width, y, width + 0.01, 12), table->colors[index].toQColor());
        }
        const Plivon::ColorMap map = *table;
        for (int x = 0; x < static_cast<int>(stripWidth); ++x) {
            // Dividing by stripWidth - 1 = 511 makes the first pixel sample 0 and the last sample
            // exactly 1.
            painter.fillRect(QRectF(left + x, y + 14, 1, 12), map.colorAt(x / (stripWidth - 1)).toQColor());
        }
        // Each table takes 6 + 46 = 52 pixels: the label, the stored strip at y, the map strip 14
        // pixels below it, and the space before the next label.
        y += 46;
    }
    painter.restore();
}

void drawNamedColours(QPainter& painter, double& y)
{
    using PlivonKit::SeverityLevel;
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, Color>>>> groups{
        {"LED",
         {{"red", Color::LED::red}, {"orange", Color::LED::orange}, {"amber", Color::LED::amber},
          {"yellow", Color::LED::yellow}, {"green", Color::LED::green}, {"blue", Color::LED::blue}}},
        {"signal, link, control",
         {{"signalRed", Color::signalRed}, {"link", Color::Link::normal}, {"link hovered", Color::Link::hovered},
          {"controlGray", Color::controlGray}}},
        {"severity",
         {{"emergency", Plivon::color(SeverityLevel::emergency)}, {"alert", Plivon::color(SeverityLevel::alert)},
          {"critical", Plivon::color(SeverityLevel::critical)}, {"error", Plivon::color(SeverityLevel::error)},
          {"warning", Plivon::color(SeverityLevel::warning)}, {"notice", Plivon::color(SeverityLevel::notice)},
          {"info", Plivon::color(SeverityLevel::info)}, {"debug", Plivon::color(SeverityLevel::debug)}}},
        {"platform",
         {{"primary", Color::Platform::primary}, {"secondary", Color::Platform::secondaryLabel},
          {"tertiary", Color::Platform::tertiaryLabel}, {"blue", Color::Platform::blue}, {"red", Color::Platform::red},
          {"gray", Color::Platform::gray}, {"green", Color::Platform::green}, {"orange", Color::Platform::orange},
          {"yellow", Color::Platform::yellow}, {"window", Color::Platform::windowBackground},
          {"control", Color::Platform::controlBackground}, {"separator", Color::Platform::separator}}},
    };
    for (const auto& [group, colors] : groups) {
        Gallery::drawLabel(painter, QPointF(left, y), group, Color::Platform::primary, 11, true);
        y += 6;
        double x = left;
        for (const auto& [name, color] : colors) {
            // With a 64-pixel pitch a row holds twelve swatches: the thirteenth would start at
            // left + 768, and 768 + 60 exceeds the limit, so it wraps 44 pixels down.
            if (x + 60 > left + 12 * 64) {
                x = left;
                y += 44;
            }
            Gallery::drawSwatch(painter, QRectF(x, y, 58, 20), color);
            // The name sits below its 20-pixel swatch.
            Gallery::drawLabel(painter, QPointF(x, y + 32), name, Color::Platform::secondaryLabel, 9);
            x += 64;
        }
        y += 56;
    }
}

void drawMixes(QPainter& painter, double& y)
{
    Gallery::drawLabel(painter, QPointF(left, y), "perceptual (OKLab) mix, then the plain sRGB mix", Color::Platform::primary,
                       11, true);
    y += 6;
    const struct {
        Color from, to;
        double fraction;
    } mixes[] = {{Color::white, Color::black, 0.5},
                 {Color::LED::amber, Color::black, 0.81},
                 {Color::rgb255(0, 181, 181), Color::white, 0.5},
                 {Color::rgb255(38, 156, 255), Color::white, 0.5}};
    double x = left;
    for (const auto& mix : mixes) {
        // The plain mix interpolates each channel linearly, so white to black at 0.5 puts every
        // channel halfway between its ends.
        const Color plain(mix.from.red + (mix.to.red - mix.from.red) * mix.fraction,
                          mix.from.green + (mix.to.green - mix.from.green) * mix.fraction,
                          mix.from.blue + (mix.to.blue - mix.from.blue) * mix.fraction);
        // Four swatches at a 28-pixel pitch: the start colour, the perceptual mix, the plain mix
        // and the end colour.
        Gallery::drawSwatch(painter, QRectF(x, y, 24, 24), mix.from);
        Gallery::drawSwatch(painter, QRectF(x + 28, y, 24, 24), mix.from.mixed(mix.to, mix.fraction));
        Gallery::drawSwatch(painter, QRectF(x + 56, y, 24, 24), plain);
        Gallery::drawSwatch(painter, QRectF(x + 84, y, 24, 24), mix.to);
        // The caption describes the perceptual mix, not the plain one.
        Gallery::drawLabel(painter, QPointF(x, y + 38), QString::fromStdString(mix.from.mixed(mix.to, mix.fraction).description()),
                           Color::Platform::secondaryLabel, 9, false, true);
        // Each mix takes 130 pixels, so the four fit in 520 pixels.
        x += 130;
    }
    y += 60;

    Gallery::drawLabel(painter, QPointF(left, y), "even rows", Color::Platform::primary, 11, true);
    y += 6;
    for (int row = 0; row < 6; ++row) {
        const QRectF rect(left, y + row * 18, stripWidth, 18);
        painter.fillRect(rect, Color::Platform::controlBackground.toQColor());
        // Rows with an even index, labelled Track 1, 3 and 5, get the gradient over the control
        // background; odd rows keep the plain background.
        if (row % 2 == 0) {
            QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
            Plivon::Gradients::evenRow().applyStops(gradient);
            painter.fillRect(rect, gradient);
        }
        Gallery::drawLabel(painter, QPointF(rect.left() + 6, rect.top() + 13), QString("Track %1").arg(row + 1),
                           Color::Platform::primary, 11);
    }
    // Advances past the six 18-pixel rows.
    y += 6 * 18;
}

QImage render(const Gallery::Context& context)
{
    return Gallery::renderPainting(QSizeF(800, 780), context.ratio, Color::Platform::windowBackground.toQColor(),
                                   [](QPainter& painter) {
        double y = 24;
        drawTables(painter, y);
        drawNamedColours(painter, y);
        drawMixes(painter, y);
    });
}

const Gallery::Registration registration{{
    .name = "colors",
    .description = "colour tables and maps, LED, link, severity and platform colours, mixes, even rows",
    .themed = false,
    .render = render,
}};

} // namespace
