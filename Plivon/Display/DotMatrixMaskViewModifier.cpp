#include "Plivon/Display/DotMatrixMaskViewModifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"

namespace Plivon {

namespace {

// One dimension in half points, rounded down to three of them. Worked in doubles: a size is never turned into an
// integer type, so no value can overflow one.
double snapped(double points)
{
    if (!std::isfinite(points) || points <= 0) {
        return 0.0;
    }
    return 3.0 * std::trunc(std::trunc(2.0 * points) / 3.0) / 2.0;
}

// The share of [from, to) (points) that the dots along one axis cover: dots of 1 point every 1.5 points from 0.
double dotCoverage(double from, double to)
{
    double covered = 0.0;
    for (double dot = std::floor(from / dotPitch) * dotPitch; dot < to; dot += dotPitch) {
        covered += std::max(0.0, std::min(to, dot + 1.0) - std::max(from, dot));
    }
    return covered / (to - from);
}

} // namespace

QSizeF snapToDotPitch(QSizeF size)
{
    return {snapped(size.width()), snapped(size.height())};
}

namespace {

/// The share of each device pixel along one edge of the mask's tile that its dots cover, at a pixel ratio: as many
/// pixels as the fewest dots span a whole number of (at most 64 dots).
std::vector<double> tileCoverage(double ratio)
{
    int dots = 1;
    while (dots < 64 && std::abs(dots * dotPitch * ratio - std::round(dots * dotPitch * ratio)) > 1e-6) {
        ++dots;
    }
    const int pixels = std::max(1, static_cast<int>(std::lround(dots * dotPitch * ratio)));
    std::vector<double> coverage(static_cast<size_t>(pixels));
    for (int i = 0; i < pixels; ++i) {
        coverage[static_cast<size_t>(i)] = dotCoverage(i / ratio, (i + 1) / ratio);
    }
    return coverage;
}

double validRatio(double ratio)
{
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

} // namespace

QImage DotMatrixMaskViewModifier::maskTile(double ratio)
{
    ratio = validRatio(ratio);
    EffectKey key("DisplayMatrixMask");
    key.add(ratio);
    return EffectCache::shared().image(key, [&] {
        const std::vector<double> coverage = tileCoverage(ratio);
        const int pixels = static_cast<int>(coverage.size());
        QImage tile(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(ratio);
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < pixels; ++x) {
                const int alpha =
                    static_cast<int>(std::lround(255.0 * coverage[static_cast<size_t>(x)] * coverage[static_cast<size_t>(y)]));
                tile.setPixel(x, y, qPremultiply(qRgba(255, 255, 255, alpha)));
            }
        }
        return tile;
    });
}

bool DotMatrixMaskViewModifier::drawsDotGrid(double ratio)
{
    const std::vector<double> coverage = tileCoverage(validRatio(ratio));
    const auto [least, most] = std::minmax_element(coverage.begin(), coverage.end());
    return *most > 0 && *least <= *most / 2 + 1e-9;
}

QRectF DotMatrixMaskViewModifier::frame(const QRectF& area)
{
    const QSizeF size = snapToDotPitch(area.size());
    return {area.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void DotMatrixMaskViewModifier::apply(QImage& content, const QRectF& area)
{
    maskSize = snapToDotPitch(area.size());
    RasterEffects::applyTiledMask(content, maskTile(content.devicePixelRatio()), frame(area));
}

} // namespace Plivon
