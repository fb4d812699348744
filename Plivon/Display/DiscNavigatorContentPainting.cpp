// Painting of the navigator's bar. Every glowing layer is drawn once into the shared effect cache under a key that
// names all its pixels depend on; a frame of playback only composites: the outline (one of four corner variants),
// the progress fill (the full-width fill's two ends, see paintProgressFill), the marker layer and the handle.

#include "Plivon/Display/DiscNavigatorContent.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"

namespace Plivon {

namespace {

using Marker = DiscNavigatorContent::Marker;

/// The device pixel grid nearest a length, at the painter's ratio.
double onDevicePixels(double length, qreal ratio)
{
    return std::round(length * ratio) / ratio;
}

void paintGlowing(QPainter& painter, const QRectF& rect, const EffectKey& key, const Bloom::Colors& colors,
                  const Bloom::Profile& profile, const std::function<void(QPainter&)>& paint)
{
    BloomViewModifier{colors, profile}.paint(painter, rect, key, paint);
}

double bloomReach(const Bloom::Colors& colors, const Bloom::Profile& profile)
{
    return BloomViewModifier{colors, profile}.reach();
}

// MARK: Shapes

/// A rectangle with its own radius at each corner (clamped to half the shorter side).
QPainterPath roundedRect(const QRectF& rect, double topLeft, double topRight, double bottomRight, double bottomLeft)
{
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const auto clampRadius = [limit](double radius) { return std::clamp(radius, 0.0, std::max(0.0, limit)); };
    topLeft = clampRadius(topLeft);
    topRight = clampRadius(topRight);
    bottomRight = clampRadius(bottomRight);
    bottomLeft = clampRadius(bottomLeft);
    QPainterPath path;
    path.moveTo(rect.left() + topLeft, rect.top());
    path.lineTo(rect.right() - topRight, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * topRight, rect.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottomRight);
    path.arcTo(QRectF(rect.right() - 2 * bottomRight, rect.bottom() - 2 * bottomRight, 2 * bottomRight,
                      2 * bottomRight),
               0, -90);
    path.lineTo(rect.left() + bottomLeft, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(rect.left(), rect.top() + topLeft);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

/// The progress fill's colours: the slider's symbol colour at the theme's fill opacity, glowing in that colour.
Bloom::Colors fillColors(const Theme& theme)
{
    return Bloom::Colors(theme.navigatorSlider.symbol.withOpacity(theme.navigatorProgressBarOpacity));
}

} // namespace

QMarginsF DiscNavigatorContent::paintMargins() const
{
    double reach = 0;
    for (const Bloom::Colors* colors : {&theme_.navigatorSlider, &theme_.navigatorCursor, &theme_.navigatorMarker,
                                        &theme_.navigatorSegment, &theme_.navigatorSegmentTitle}) {
        reach = std::max(reach, bloomReach(*colors, theme_.glowProfile));
    }
    reach = std::max(reach, bloomReach(fillColors(theme_), theme_.glowProfile));
    // Labels stand in the 8 points below the content; the handle reaches 1 point above the bar area.
    const double below = std::max(reach, labelRowTop + labelRowHeight - contentHeight);
    return QMarginsF(reach, reach, reach, below);
}

QRectF DiscNavigatorContent::progressChangeRect(double before, double w) const
{
    if (!(w > 0) || !std::isfinite(w)) {
        return {};
    }
    const QMarginsF margins = paintMargins();
    const double reach = std::max({margins.left(), margins.top(), margins.right()});
    const double half = std::max(handleHeight, barHeight) / 2 + reach;
    const double low = std::min(drawnFraction(before), progress_) * w;
    const double high = std::max(drawnFraction(before), progress_) * w;
    const double slack = handleWidth / 2 + 1;
    QRectF changed(low - slack - reach, barCentreY - half, high - low + 2 * (slack + reach), 2 * half);
    // The outline's square corners at an end the progress reaches or leaves.
    const auto [leftBefore, rightBefore] = outlineRadiiAt(drawnFraction(before), w, section_);
    const auto [left, right] = outlineRadii(w);
    if (leftBefore != left) {
        changed |= QRectF(-reach, barCentreY - half, 2 * reach + 8, 2 * half);
    }
    if (rightBefore != right) {
        changed |= QRectF(w - reach - 8, barCentreY - half, 2 * reach + 8, 2 * half);
    }
    // Another current track places the labels anew.
    if (currentLabelMarkerAt(drawnFraction(before)) != currentLabelMarker()) {
        changed |= QRectF(-margins.left(), labelRowTop, w + margins.left() + margins.right(), labelRowHeight);
    }
    return changed;
}

void DiscNavigatorContent::paint(QPainter& painter, double w) const
{
    if (!(w > 0) || !std::isfinite(w)) {
        return;
    }
    painter.save();
    if (section_ == ReleaseSection::bonus) {
        painter.setOpacity(painter.opacity() * bonusOpacity);
        paintOutline(painter, w);
        paintMarkers(painter, w);
    } else {
        paintTitle(painter, w);
        paintOutline(painter, w);
        paintProgressFill(painter, w);
        paintHighlight(painter, w);
        paintMarkers(painter, w);
        paintHandle(painter, w);
    }
    painter.restore();
}

void DiscNavigatorContent::paintTitle(QPainter& painter, double w) const
{
    if (!isHovered_ || hoveredTitle_.trimmed().isEmpty()) {
        return;
    }
    const QFont font = titleFont();
    // The text keeps within the bar: it is cut in the middle where it would run past the right end.
    const double available = std::max(0.0, w - std::max(0.0, hoveredTitleOffset_));
    const QString text = QFontMetricsF(font).elidedText(hoveredTitle_, Qt::ElideMiddle, available);
    EffectKey key("DiscNavigator.title");
    key.add(std::string_view(text.toStdString())).add(hoveredTitleOffset_).add(theme_.navigatorSegmentTitle.symbol);
    const QColor colour = theme_.navigatorSegmentTitle.symbol.toQColor();
    paintGlowing(painter, QRectF(0, 0, w, titleRowHeight), key, theme_.navigatorSegmentTitle,
                 theme_.glowProfile, [&](QPainter& p) {
                     p.setFont(font);
                     p.setPen(colour);
                     p.drawText(QRectF(hoveredTitleOffset_, 0, available, titleRowHeight),
                                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                 });
}

void DiscNavigatorContent::paintOutline(QPainter& painter, double w) const
{
    // Named copies rather than structured bindings: clang before 16 cannot capture bindings in a lambda.
    const std::pair<double, double> radii = outlineRadii(w);
    const double left = radii.first;
    const double right = radii.second;
    EffectKey key("DiscNavigator.outline");
    key.add(left).add(right).add(theme_.navigatorSlider.symbol);
    const QColor colour = theme_.navigatorSlider.symbol.toQColor();
    const QRectF rect(0, barCentreY - barHeight / 2, w, barHeight);
    paintGlowing(painter, rect, key, theme_.navigatorSlider, theme_.glowProfile, [&](QPainter& p) {
        QPen pen(colour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The stroke straddles the rectangle's edge, as the outline of a shape does.
        p.drawPath(roundedRect(QRectF(0, 0, w, barHeight), left, right, right, left));
    });
}

void DiscNavigatorContent::paintProgressFill(QPainter& painter, double w) const
{
    const qreal ratio = devicePixelRatio(painter);
    // The fill's width on whole device pixels, so that its pieces below are laid without resampling.
    const double width = onDevicePixels(progress_ * w, ratio);
    if (width <= 0) {
        return;
    }
    const Bloom::Colors colors = fillColors(theme_);
    const double reach = bloomReach(colors, theme_.glowProfile);
    const QColor colour = colors.symbol.toQColor();
    const double top = barCentreY - barHeight / 2;
    const auto fill = [&](double fillWidth) {
        EffectKey key("DiscNavigator.fill");
        key.add(colors.symbol);
        paintGlowing(painter, QRectF(0, top, fillWidth, barHeight), key, colors, theme_.glowProfile,
                     [&](QPainter& p) {
                         QPainterPath path;
                         path.addRoundedRect(QRectF(0, 0, fillWidth, barHeight), 4, 4);
                         p.fillPath(path, colour);
                     });
    };
    // A fill wider than both its glowing ends looks, left of its middle, like the full-width fill's left part and,
    // right of it, like the full-width fill's right part moved: two blits of one cached image instead of a new
    // blur for every position. Short fills are drawn as they are.
    if (width <= 2 * (reach + 4) + 2 || width >= w) {
        fill(width);
        return;
    }
    const double middle = onDevicePixels(width / 2, ratio);
    const double big = 1e6;
    painter.save();
    painter.setClipRect(QRectF(-big, -big, middle + big, 2 * big), Qt::IntersectClip);
    fill(w);
    painter.restore();
    painter.save();
    painter.setClipRect(QRectF(middle, -big, big, 2 * big), Qt::IntersectClip);
    painter.translate(onDevicePixels(width - w, ratio), 0);
    fill(w);
    painter.restore();
}

void DiscNavigatorContent::paintHighlight(QPainter& painter, double w) const
{
    if (!isHovered_ || hoveredRectangleWidth_ <= 0) {
        return;
    }
    (void)w;
    const Radii& radii = hoveredRectangleRadii_;
    EffectKey key("DiscNavigator.highlight");
    key.add(hoveredRectangleOffset_).add(hoveredRectangleWidth_);
    key.add(radii.topLeft).add(radii.topRight).add(radii.bottomRight).add(radii.bottomLeft);
    key.add(theme_.navigatorSegment.symbol);
    const QColor colour = theme_.navigatorSegment.symbol.toQColor();
    const QRectF rect(hoveredRectangleOffset_, barCentreY - highlightHeight / 2, hoveredRectangleWidth_,
                      highlightHeight);
    paintGlowing(painter, rect, key, theme_.navigatorSegment, theme_.glowProfile, [&](QPainter& p) {
        p.fillPath(roundedRect(QRectF(QPointF(0, 0), rect.size()), radii.topLeft, radii.topRight,
                               radii.bottomRight, radii.bottomLeft),
                   colour);
    });
}

void DiscNavigatorContent::paintMarkers(QPainter& painter, double w) const
{
    if (markers_.empty() || !lastMarkersKey_) {
        return;
    }
    const BloomViewModifier bloom{theme_.navigatorMarker, theme_.glowProfile};
    const double reach = std::max(bloom.reach(), labelRowTop + labelRowHeight - contentHeight);
    // The labels are placed around the current track's.
    const std::optional<size_t> current = currentLabelMarker();
    EffectKey key("DiscNavigator.markers");
    key.add(std::string_view(lastMarkersKey_->discID.uuidString()))
        .add(static_cast<int>(lastMarkersKey_->section))
        .add(lastMarkersKey_->bonusTracksDisabled)
        .add(w)
        .add(current ? static_cast<int64_t>(*current) : int64_t(-1))
        .add(theme_.navigatorMarker.symbol);
    bloom.addTo(key);
    const QColor colour = theme_.navigatorMarker.symbol.toQColor();
    const auto drawGlyphs = [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const Marker& marker : markers_) {
            const double x = marker.drawnStart() * w;
            if (x < glyphMinimumX) {
                continue;
            }
            switch (marker.style) {
            case Marker::Style::primary: p.drawRect(QRectF(x - 0.5, barCentreY - 3.5, 1, 7)); break;
            case Marker::Style::secondary: p.drawEllipse(QPointF(x, barCentreY), 1, 1); break;
            case Marker::Style::hidden: break;
            }
        }
    };
    const auto drawLabels = [&](QPainter& p) {
        p.setPen(colour);
        for (const PlacedLabel& label : placedLabels(w)) {
            const Marker& marker = markers_[label.index];
            p.setFont(labelFont(marker.style));
            p.drawText(label.box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, *marker.label);
        }
    };
    // Glyphs glow; labels, drawn on top, do not.
    paintCached(painter, QRectF(0, 0, w, contentHeight), reach, key, [&](QImage image, QPointF origin) {
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing);
            p.translate(origin);
            drawGlyphs(p);
        }
        image = bloom.apply(image);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.translate(origin);
        drawLabels(p);
        return image;
    });
}

void DiscNavigatorContent::paintHandle(QPainter& painter, double w) const
{
    // On whole device pixels, so that every position draws the one cached image.
    QRectF handle = handleRect(w);
    handle.moveLeft(onDevicePixels(handle.left(), devicePixelRatio(painter)));
    EffectKey key("DiscNavigator.handle");
    key.add(theme_.navigatorCursor.symbol);
    const QColor colour = theme_.navigatorCursor.symbol.toQColor();
    paintGlowing(painter, handle, key, theme_.navigatorCursor, theme_.glowProfile, [&](QPainter& p) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), handle.size()), 3, 3);
        p.fillPath(path, colour);
    });
}

} // namespace Plivon
