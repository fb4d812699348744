#include "Plivon/PlayerWindow/BrushedAluminium.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "Plivon/Platform/ApplicationScoped.h"

namespace Plivon {

namespace {

// The look of the metal, in gamma-encoded grey levels (0...1).
constexpr double baseLevel = 0.2;       // the dark grey under everything
constexpr double strokeDepth = 0.07;    // how far brush strokes go either side of it
constexpr double rowDepth = 0.018;      // the variation from one row to the next
constexpr double grainDepth = 0.012;    // fine grain of single pixels
constexpr double strokeLength = 40;     // logical pixels a stroke is smeared over
constexpr double blueTint = 1.035;      // aluminium is a little cool
constexpr uint32_t seed = 0x504C564E;   // any fixed value: the tile must be the same on every run

/// A box blur along a row that wraps around its ends, so the row still repeats without a seam.
std::vector<double> wrappedBoxBlur(const std::vector<double>& row, int radius)
{
    const int width = static_cast<int>(row.size());
    std::vector<double> blurred(row.size());
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        sum += row[static_cast<size_t>(((i % width) + width) % width)];
    }
    const double count = 2.0 * radius + 1;
    for (int x = 0; x < width; ++x) {
        blurred[static_cast<size_t>(x)] = sum / count;
        const int leaving = ((x - radius) % width + width) % width;
        const int entering = (x + radius + 1) % width;
        sum += row[static_cast<size_t>(entering)] - row[static_cast<size_t>(leaving)];
    }
    return blurred;
}

/// Uniform in [-1, 1), from the generator's raw output (so the numbers do not depend on the library's distributions).
double signedUnit(std::mt19937& generator)
{
    return static_cast<double>(generator()) / 2147483648.0 - 1.0;
}

} // namespace

QImage brushedDarkAluminiumTile(double ratio)
{
    const double scale = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    const int size = std::max(1, static_cast<int>(std::lround(brushedAluminiumTileSize * scale)));
    const int radius = std::max(1, static_cast<int>(std::lround(strokeLength * scale / 2)));
    std::mt19937 generator(seed);

    // Row offsets, smoothed with their neighbours (wrapping, so the top row meets the bottom one).
    std::vector<double> rows(static_cast<size_t>(size));
    for (double& row : rows) {
        row = signedUnit(generator);
    }
    std::vector<double> smoothRows(rows.size());
    for (int y = 0; y < size; ++y) {
        const double above = rows[static_cast<size_t>((y + size - 1) % size)];
        const double below = rows[static_cast<size_t>((y + 1) % size)];
        smoothRows[static_cast<size_t>(y)] = (above + 2 * rows[static_cast<size_t>(y)] + below) / 4;
    }

    QImage image(size, size, QImage::Format_RGB32);
    std::vector<double> noise(static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (double& value : noise) {
            value = signedUnit(generator);
        }
        // Two passes of the box blur make a soft stroke; its strength shrinks with the blur, so scale it back.
        const std::vector<double> strokes = wrappedBoxBlur(wrappedBoxBlur(noise, radius), radius);
        const double strokeGain = std::sqrt(static_cast<double>(radius));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double stroke = std::clamp(strokes[static_cast<size_t>(x)] * strokeGain, -1.0, 1.0);
            const double level = baseLevel + strokeDepth * stroke
                + rowDepth * smoothRows[static_cast<size_t>(y)] + grainDepth * signedUnit(generator);
            const auto channel = [](double value) {
                return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            };
            line[x] = qRgb(channel(level), channel(level), channel(level * blueTint));
        }
    }
    image.setDevicePixelRatio(static_cast<double>(size) / brushedAluminiumTileSize);
    return image;
}

const QPixmap& brushedDarkAluminiumPixmap(double ratio)
{
    // By device tile size; GUI thread only.
    auto& tiles = applicationScoped([] { return std::make_unique<std::map<int, QPixmap>>(); });
    const double scale = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    const int size = std::max(1, static_cast<int>(std::lround(brushedAluminiumTileSize * scale)));
    auto found = tiles.find(size);
    if (found == tiles.end()) {
        found = tiles.emplace(size, QPixmap::fromImage(brushedDarkAluminiumTile(scale))).first;
    }
    return found->second;
}

void paintBrushedAluminiumBackground(QPainter& painter, const QRectF& rect)
{
    if (rect.isEmpty()) {
        return;
    }
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawTiledPixmap(rect, brushedDarkAluminiumPixmap(ratio));

    QLinearGradient sheen(rect.topLeft(), rect.topRight());
    sheen.setColorAt(0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.25f));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(rect, sheen);
}

} // namespace Plivon
