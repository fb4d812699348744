#include "Plivon/Display/DisplayLighting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/RasterEffects.h"

namespace Plivon::DisplayLighting {

using Plivon::devicePixelRatio;
using Plivon::paintCached;

namespace {

/// The lit part of one dot, in points; the rest of the pitch is the gap between dots.
constexpr double dotLength = 1.0;

/// Paints `paint` into `image` with the origin at `origin`, then colours every painted pixel `color` (keeping its
/// coverage).
void paintTinted(QImage& image, QPointF origin, const QColor& color, const std::function<void(QPainter&)>& paint)
{
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.save();
    painter.translate(origin);
    paint(painter);
    painter.restore();
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
}

/// The share of device pixel [pixel, pixel + 1) that the dots of a row of pitch `pitch` and length `length`
/// (device pixels, the first dot starting at 0) cover.
double coverage(int pixel, double pitch, double length)
{
    const double from = pixel;
    const double to = pixel + 1.0;
    double covered = 0;
    for (double start = std::floor(from / pitch) * pitch; start < to; start += pitch) {
        covered += std::max(0.0, std::min(to, start + length) - std::max(from, start));
    }
    return std::clamp(covered, 0.0, 1.0);
}

} // namespace

double snapToDotPitch(double length)
{
    const double halfPoints = std::trunc(2 * length);
    // Counted in doubles, so that no length, however large, is converted to an integer.
    if (!std::isfinite(halfPoints) || halfPoints <= 0) {
        return 0;
    }
    return 3 * std::floor(halfPoints / 3) / 2;
}

QSizeF snapToDotPitch(QSizeF size)
{
    return QSizeF(snapToDotPitch(size.width()), snapToDotPitch(size.height()));
}

void paintDotMatrix(QPainter& painter, const QRectF& field, const Theme& theme, bool isOn, bool hardEdges,
                    const EffectKey& textKey, const std::function<void(QPainter&)>& paintText)
{
    const Color symbol = theme.dotMatrixText.symbol;
    const double ratio = devicePixelRatio(painter);

    // The unlit dots: the whole field in the text colour at the off opacity, cut into dots.
    EffectKey fieldKey("DotMatrixField");
    fieldKey.add(theme.dotMatrixEffect).add(theme.offSymbolsOpacity).add(symbol);
    paintCached(painter, field, 0, std::move(fieldKey), [&](QImage image, QPointF origin) {
        const QRectF frame(origin, field.size());
        {
            QPainter fill(&image);
            fill.fillRect(frame, symbol.withOpacity(theme.offSymbolsOpacity).toQColor());
        }
        if (theme.dotMatrixEffect) {
            RasterEffects::applyTiledMask(image, dotMaskTile(ratio), frame);
        }
        return image;
    });
    if (!isOn) {
        return;
    }

    // The lit text: coloured, cut into the same dots, and glowing (the glow is cast by the dots, and not cut).
    const BloomViewModifier bloom{theme.dotMatrixText, theme.glowProfile};
    EffectKey key("DotMatrixText");
    key.add(theme.dotMatrixEffect).add(symbol).add(hardEdges).add(textKey);
    bloom.addTo(key);
    // Room for the glow in whole device pixels, so that the dots in the image fall on the field's.
    const double margin = std::ceil(bloom.reach() * ratio - 1e-6) / ratio;
    paintCached(painter, field, margin, std::move(key), [&](QImage image, QPointF origin) {
        paintTinted(image, origin, symbol.toQColor(), paintText);
        if (hardEdges) {
            RasterEffects::applyAlphaThreshold(image, 1.0);
        }
        if (theme.dotMatrixEffect) {
            // Only the field holds dots: glyphs reaching past it are cut off there, like the unlit dots.
            RasterEffects::applyTiledMask(image, dotMaskTile(ratio), QRectF(origin, field.size()));
        }
        return bloom.apply(image);
    });
}

QImage dotMaskTile(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 16) {
        ratio = 1;
    }
    // The smallest number of dots whose span is a whole number of device pixels (at most 8).
    const double pitch = dotPitch * ratio;
    int dots = 1;
    while (dots < 8 && std::abs(pitch * dots - std::round(pitch * dots)) > 1e-6) {
        ++dots;
    }
    const int size = std::max(1, int(std::lround(pitch * dots)));
    const double length = dotLength * ratio;
    QImage tile(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        const double coverY = coverage(y, pitch, length);
        for (int x = 0; x < size; ++x) {
            const int alpha = int(std::lround(255 * coverY * coverage(x, pitch, length)));
            line[x] = qPremultiply(qRgba(255, 255, 255, alpha));
        }
    }
    tile.setDevicePixelRatio(ratio);
    return tile;
}

} // namespace Plivon::DisplayLighting
