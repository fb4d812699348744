/*
 * Builds the toolbar's vector drawings, the logo and two elapsed-time disc pictures, as filled
 * QPainterPath outlines. Each outline is in its own point coordinates with a natural size and is
 * looked up by name. Each drawing unites rectangles, polygons, circles, rings, wedges and stroked
 * lines, then is simplified into one outline, built once on first lookup. paint scales a drawing
 * uniformly to fit a rect, centres it and fills it antialiased in one colour. Unknown names give
 * an empty outline, an empty size and an aspect of 1.
 */
#include "Plivon/PlayerWindow/ToolbarArtwork.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>

namespace Plivon::ToolbarArtwork {

namespace {

// The outline and the box it was laid out in, used to scale and centre it.
struct Drawing {
    QPainterPath path;
    QSizeF size;
};

QPainterPath rect(double x, double y, double width, double height)
{
    QPainterPath path;
    path.addRect(x, y, width, height);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath ring(QPointF centre, double outer, double inner)
{
    // The inner disc is cut out of the outer one, leaving a band of width outer minus inner.
    return circle(centre, outer).subtracted(circle(centre, inner));
}

/// The part of a ring between `inner` and `outer` swept clockwise from twelve o'clock by `sweep` degrees, starting
/// `start` degrees clockwise from twelve.
QPainterPath annularWedge(QPointF centre, double outer, double inner, double start, double sweep)
{
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // Qt's angles run counter-clockwise from three o'clock.
    const double from = 90.0 - start;
    QPainterPath path;
    path.arcMoveTo(outerRect, from);
    path.arcTo(outerRect, from, -sweep);
    // The inner arc runs back counter-clockwise from the far end, so the closed path bounds the
    // band between the two arcs.
    path.arcTo(innerRect, from - sweep, sweep);
    path.closeSubpath();
    return path;
}

/// A straight stroke of `width` from `a` to `b`, with flat ends.
QPainterPath line(QPointF a, QPointF b, double width)
{
    QPainterPath centre;
    centre.moveTo(a);
    centre.lineTo(b);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    // Stroking turns the centre line into a filled outline that can be united with the other
    // shapes.
    return stroker.createStroke(centre);
}

Drawing makeLogo()
{
    // Geometric capitals 14 points high with 2.4-point stems; the O is a disc with its hub.
    constexpr double h = 14;
    // Letters sit side by side from x = 0; each advances x by its width plus the gap.
    constexpr double stem = 2.4;
    constexpr double gap = 5.04;
    QPainterPath path;
    double x = 0;

    // P: a stem and a bowl of half the height.
    {
        const double bowlRadius = 3.2;
        QPainterPath bowl;
        // The bowl's centre line sits half a stem in from the stem and the top, so its stroke is
        // flush with the letter's outer edges.
        bowl.moveTo(x + stem / 2, stem / 2);
        bowl.lineTo(x + 5.5, stem / 2);
        // A half circle of radius 3.2 swept clockwise from its top, ending at y = 1.2 + 6.4 = 7.6,
        // about half the height.
        bowl.arcTo(QRectF(x + 5.5 - bowlRadius, stem / 2, 2 * bowlRadius, 2 * bowlRadius), 90, -180);
        bowl.lineTo(x + stem / 2, stem / 2 + 2 * bowlRadius);
        QPainterPathStroker stroker;
        stroker.setWidth(stem);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        path = path.united(rect(x, 0, stem, h)).united(stroker.createStroke(bowl));
        // The P is 5.5 + 3.2 + 1.2 = 9.9 wide, out to the bowl stroke's outer edge.
        x += 5.5 + bowlRadius + stem / 2 + gap;
    }
    // L
    path = path.united(rect(x, 0, stem, h)).united(rect(x, h - stem, 8, stem));
    x += 8 + gap;
    // I
    path = path.united(rect(x, 0, stem, h));
    x += stem + gap;
    // V
    path = path.united(polygon({{x, 0}, {x + 2.6, 0}, {x + 5.5, 10.6}, {x + 8.4, 0}, {x + 11, 0}, {x + 6.9, h},
                                {x + 4.1, h}}));
    x += 11 + gap;
    // O, as a disc
    {
        const QPointF centre(x + h / 2, h / 2);
        path = path.united(ring(centre, h / 2, h / 2 - stem)).united(circle(centre, 1.3));
        x += h + gap;
    }
    // N
    constexpr double nWidth = 10;
    path = path.united(rect(x, 0, stem, h))
               .united(rect(x + nWidth - stem, 0, stem, h))
               .united(polygon({{x, 0}, {x + 2.8, 0}, {x + nWidth, h}, {x + nWidth - 2.8, h}}));
    x += nWidth;
    // Simplifying merges the overlapping pieces into one outline; x ends at 80.5, the logo frame's
    // width in the toolbar.
    return {path.simplified(), QSizeF(x, h)};
}

/// The disc both time-mode drawings share: its rim and hub.
QPainterPath discFrame(QPointF centre)
{
    // A rim from radius 9.4 to 10.8 and a hub of radius 1.6, centred in a 22-point square.
    return ring(centre, 10.8, 9.4).united(circle(centre, 1.6));
}

Drawing makeElapsedTimeDisc()
{
    const QPointF centre(11, 11);
    // A wedge swept clockwise from twelve o'clock through three quarters of a turn, between radius
    // 3.2 and 7.8.
    QPainterPath path = discFrame(centre).united(annularWedge(centre, 7.8, 3.2, 0, 270));
    return {path.simplified(), QSizeF(22, 22)};
}

Drawing makeElapsedTimeTrack()
{
    const QPointF centre(11, 11);
    QPainterPath path = discFrame(centre);
    // Four tracks, parted by radial lines; most of the first one swept.
    for (const auto& [dx, dy] : {std::pair{0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}}) {
        // Radial dividers at twelve, three, six and nine, from the wedge's inner radius out to the
        // rim.
        path = path.united(line(centre + QPointF(dx, dy) * 3.2, centre + QPointF(dx, dy) * 9.4, 1.0));
    }
    path = path.united(annularWedge(centre, 7.8, 3.2, 8, 50));
    return {path.simplified(), QSizeF(22, 22)};
}

const Drawing* drawing(std::string_view name)
{
    // Function-local statics build each drawing once and keep it for the program's life.
    static const Drawing logoDrawing = makeLogo();
    static const Drawing discDrawing = makeElapsedTimeDisc();
    static const Drawing trackDrawing = makeElapsedTimeTrack();
    if (name == logo) {
        return &logoDrawing;
    }
    if (name == elapsedTimeDisc) {
        return &discDrawing;
    }
    if (name == elapsedTimeTrack) {
        return &trackDrawing;
    }
    return nullptr;
}

} // namespace

bool exists(std::string_view name)
{
    return name == logo || name == elapsedTimeDisc || name == elapsedTimeTrack;
}

const QPainterPath& outline(std::string_view name)
{
    // A static empty path lets unknown names return a reference that never dangles.
    static const QPainterPath empty;
    const Drawing* found = drawing(name);
    return found ? found->path : empty;
}

QSizeF naturalSize(std::string_view name)
{
    const Drawing* found = drawing(name);
    return found ? found->size : QSizeF();
}

double aspectRatio(std::string_view name)
{
    const QSizeF size = naturalSize(name);
    // The logo gives 80.5 / 14 ≈ 5.75.
    return size.isEmpty() ? 1.0 : size.width() / size.height();
}

void paint(QPainter& painter, std::string_view name, const QRectF& rect, const Color& color)
{
    const Drawing* found = drawing(name);
    if (found == nullptr || rect.isEmpty()) {
        return;
    }
    // The smaller ratio keeps the aspect; the logo in a 100×14 rect scales by 1, with 9.75 of
    // space on each side.
    const double scale = std::min(rect.width() / found->size.width(), rect.height() / found->size.height());
    const QSizeF drawn = found->size * scale;
    // Saved and restored so the translation, scale and antialiasing stay out of the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2));
    painter.scale(scale, scale);
    painter.fillPath(found->path, color.toQColor());
    painter.restore();
}

} // namespace Plivon::ToolbarArtwork
