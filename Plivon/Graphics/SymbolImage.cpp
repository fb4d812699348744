/*
 * Turns a symbol name into a one-colour picture: a fixed table maps each name either to an Adwaita
 * symbolic SVG below an icon folder or to a filled outline built here in a 16 × 16 box. Each
 * artwork is built once per folder and name in an application-wide library, under a mutex, and
 * shared by every SymbolImage that asks for it. `paint` fits the artwork into a rectangle, keeping
 * its aspect ratio, and draws it through `paintCached`, keyed by name, folder and colour. `image`
 * renders into a fresh transparent image. An unknown name, or an icon file that is missing or
 * unreadable, is logged and leaves a null artwork that draws nothing.
 */
#include "Plivon/Graphics/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <utility>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Platform/ApplicationScoped.h"
#include "PlivonKit/Platform/Logger.h"

namespace Plivon {

// What a symbol draws: an icon rendered from its SVG, or a path of our own in a 16 × 16 box.
struct SymbolImage::Artwork {
    // For an SVG entry `make` fills `icon`; for a drawn entry it fills `drawing` and leaves `icon`
    // null, and `paint` picks the branch by testing `icon`.
    std::shared_ptr<QSvgRenderer> icon;
    QPainterPath drawing;
    // The artwork's own coordinate size: 16 × 16 for drawings, the SVG view box size for icons;
    // `aspectRatio` and the drawing transform both divide by it.
    QSizeF box;
    std::string folder; // the icon folder, part of the cache key
};

namespace {

const PlivonKit::Logger& symbolLog()
{
    static const PlivonKit::Logger logger("com.zobrant.Plivon", "SymbolImage");
    return logger;
}

// ---- Our own drawings, in the 16 × 16 box of the Adwaita symbolic icons, as filled outlines ----

constexpr QPointF centre(8, 8);

// Returns the stroke as a filled area, so every drawing is drawn with `fillPath` and can be united
// with the other shapes; `simplified` merges the overlapping pieces the stroker emits.
QPainterPath stroke(const QPainterPath& path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

QPainterPath disc(QPointF at, double radius)
{
    QPainterPath path;
    path.addEllipse(at, radius, radius);
    return path;
}

// The band is centred on `radius`, half its width on each side: ring(centre, 7.1, 1.4) spans radii
// 6.4 to 7.8, so it reaches from 0.2 to 15.8 in the box.
QPainterPath ring(QPointF at, double radius, double width)
{
    return disc(at, radius + width / 2).subtracted(disc(at, radius - width / 2));
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath line(QPointF from, QPointF to, double width)
{
    QPainterPath path(from);
    path.lineTo(to);
    return stroke(path, width);
}

// The point at `radius` from `at` in the direction `degrees` (counter-clockwise from the right, y pointing down).
QPointF polar(QPointF at, double radius, double degrees)
{
    // The sine is negated because y points down: polar(centre, 5, 90) is (8, 3), straight above.
    const double angle = degrees * std::numbers::pi / 180.0;
    return at + QPointF(radius * std::cos(angle), -radius * std::sin(angle));
}

QPainterPath star(QPointF at, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten vertices, 36° apart, alternate between the outer and inner radius; starting at 90°
        // puts the first outer point straight up.
        const QPointF point = polar(at, i % 2 == 0 ? outer : inner, 90.0 + 36.0 * i);
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QPainterPath listStar()
{
    QPainterPath path;
    for (double y : {3.0, 8.0, 13.0}) {
        // Three rows at y 3, 8 and 13, each a star set 0.2 below the row and a bar from x 7 to
        // 15.5 whose corner radius 0.9 is half its height, so its ends are round.
        path = path.united(star({3.0, y + 0.2}, 2.6, 1.1)).united(roundedRect(QRectF(7, y - 0.9, 8.5, 1.8), 0.9));
    }
    return path;
}

QPainterPath folderCircle()
{
    QPainterPath folder = roundedRect(QRectF(4.25, 6.0, 7.5, 5.0), 0.75).united(roundedRect(QRectF(4.25, 5.0, 3.25, 2.0), 0.6));
    return ring(centre, 7.1, 1.4).united(folder);
}

QPainterPath playCircle()
{
    QPainterPath triangle(QPointF(6.4, 5.0));
    triangle.lineTo(11.3, 8.0);
    triangle.lineTo(6.4, 11.0);
    triangle.closeSubpath();
    // Uniting the triangle with its own 0.8-wide stroke rounds its corners and grows it by 0.4 on
    // every side.
    return ring(centre, 7.1, 1.4).united(triangle.united(stroke(triangle, 0.8)));
}

QPainterPath sun(bool large, bool filled)
{
    const double body = large ? 3.3 : 2.5;
    // The outline ring is centred at body − 0.65 with width 1.3, so its outer edge stays at
    // `body`, just as the filled disc's does.
    QPainterPath path = filled ? disc(centre, body) : ring(centre, body - 0.65, 1.3);
    for (int i = 0; i < 8; ++i) {
        const double angle = 45.0 * i;
        if (large) {
            path = path.united(line(polar(centre, 5.2, angle), polar(centre, 7.1, angle), 1.5));
        } else {
            path = path.united(disc(polar(centre, 5.4, angle), 0.95));
        }
    }
    return path;
}

QPainterPath memoryChip()
{
    QPainterPath body = roundedRect(QRectF(1.0, 4.0, 14.0, 8.0), 1.4).subtracted(roundedRect(QRectF(2.4, 5.4, 11.2, 5.2), 0.5));
    body = body.united(roundedRect(QRectF(4.5, 6.8, 7.0, 2.4), 0.5));
    for (double x : {3.25, 5.75, 8.25, 10.75, 13.25}) {
        // Each pin is 1.2 wide with its centre at x − 0.5 (x = 3.25 gives left 2.15, centre 2.75);
        // the top pins run from 1.5 to the body's top at 4.0, the bottom ones from its bottom at
        // 12.0 to 14.5.
        const double left = x - 0.6 - 0.5;
        body = body.united(roundedRect(QRectF(left, 1.5, 1.2, 2.5), 0.4)).united(roundedRect(QRectF(left, 12.0, 1.2, 2.5), 0.4));
    }
    return body;
}

// Two bulbs between two caps, the sand run down into the lower one.
QPainterPath hourglass()
{
    QPainterPath glass(QPointF(4.4, 2.6));
    glass.lineTo(11.6, 2.6);
    glass.cubicTo(11.6, 5.6, 8.9, 6.9, 8.9, 8.0);
    glass.cubicTo(8.9, 9.1, 11.6, 10.4, 11.6, 13.4);
    glass.lineTo(4.4, 13.4);
    glass.cubicTo(4.4, 10.4, 7.1, 9.1, 7.1, 8.0);
    glass.cubicTo(7.1, 6.9, 4.4, 5.6, 4.4, 2.6);
    glass.closeSubpath();
    QPainterPath sand(QPointF(5.9, 12.6));
    sand.lineTo(10.1, 12.6);
    sand.quadTo(9.6, 10.6, 8.0, 10.0);
    sand.quadTo(6.4, 10.6, 5.9, 12.6);
    sand.closeSubpath();
    // The glass is its outline stroked 1.3 wide, not a filled shape, so only the sand and the
    // falling stream fill the inside.
    return stroke(glass, 1.3)
        .united(roundedRect(QRectF(2.6, 1.0, 10.8, 1.8), 0.9))
        .united(roundedRect(QRectF(2.6, 13.2, 10.8, 1.8), 0.9))
        .united(sand)
        .united(line({8.0, 8.6}, {8.0, 10.4}, 0.9));
}

QPainterPath amplifier()
{
    QPainterPath path = roundedRect(QRectF(1.0, 1.0, 14.0, 14.0), 2.2).subtracted(roundedRect(QRectF(2.4, 2.4, 11.2, 11.2), 1.0));
    path = path.united(line({2.0, 5.2}, {14.0, 5.2}, 1.2));
    for (double x : {4.2, 6.6, 9.0}) {
        path = path.united(disc({x, 3.7}, 0.7));
    }
    return path.united(ring({8.0, 9.7}, 2.5, 1.3)).united(disc({8.0, 9.7}, 0.9));
}

QPainterPath waveForward()
{
    QPainterPath path;
    const QPointF origin(1.5, 8.0);
    for (double radius : {4.0, 8.0, 12.0}) {
        // Half the arc's sweep shrinks as the radius grows: ±55° at 4, ±48° at 8, ±36° at 12, all
        // centred on (1.5, 8).
        const double reach = radius < 5 ? 55.0 : (radius < 9 ? 48.0 : 36.0);
        QPainterPath arc(polar(origin, radius, reach));
        // The arc starts at the upper end, polar(origin, radius, reach), and sweeps −2 × reach,
        // clockwise through 0° to the lower end.
        arc.arcTo(QRectF(origin.x() - radius, origin.y() - radius, 2 * radius, 2 * radius), reach, -2 * reach);
        path = path.united(stroke(arc, 1.5));
    }
    return path;
}

// A round gauge with five dots along its scale and a needle at `fraction` of the scale (0: lower left, 1: lower
// right, through the top).
QPainterPath gauge(double fraction)
{
    const QPointF hub(8.0, 8.5);
    QPainterPath path = ring(hub, 6.8, 1.4);
    for (int i = 0; i <= 4; ++i) {
        // Dots every 67.5° from 225° down to −45°, five over a 270° scale.
        path = path.united(disc(polar(hub, 4.5, 225.0 - 67.5 * i), 0.75));
    }
    // The needle angle is 225 − 270 × fraction: 0 gives 225° (lower left), 0.5 gives 90° (up), 1
    // gives −45° (lower right).
    return path.united(line(hub, polar(hub, 4.4, 225.0 - 270.0 * fraction), 1.5)).united(disc(hub, 1.5));
}

template <int Percent>
QPainterPath gaugeAt()
{
    // Each percentage becomes its own plain function, which the table's `draw` pointer can hold;
    // 33 gives fraction 0.33.
    return gauge(Percent / 100.0);
}

// ---- The table: every symbol name the player uses ----

struct Entry {
    std::string_view name;
    std::string_view icon; // <context>/<icon name> below the icon folder, "-symbolic.svg" added; empty: drawn
    QPainterPath (*draw)();
};

// Each entry shown has exactly one source: an icon path with a null `draw`, or an empty icon with
// a `draw` function. The order here is the order `names` returns.
constexpr Entry table[] = {
    {"play.fill", "actions/media-playback-start", nullptr},
    {"pause.fill", "actions/media-playback-pause", nullptr},
    {"pause", "actions/media-playback-pause", nullptr},
    {"stop.fill", "actions/media-playback-stop", nullptr},
    {"eject.fill", "actions/media-eject", nullptr},
    {"backward.end.fill", "actions/media-skip-backward", nullptr},
    {"forward.end.fill", "actions/media-skip-forward", nullptr},
    {"chevron.left", "ui/pan-start", nullptr},
    {"chevron.right", "ui/pan-end", nullptr},
    {"chevron.down", "ui/pan-down", nullptr},
    {"repeat", "status/media-playlist-repeat", nullptr},
    {"repeat.1", "status/media-playlist-repeat-song", nullptr},
    {"shuffle", "status/media-playlist-shuffle", nullptr},
    {"star.fill", "status/starred", nullptr},
    {"list.bullet", "actions/view-list-bullet", nullptr},
    {"list.star", "", &listStar},
    {"folder", "places/folder", nullptr},
    {"folder.circle", "", &folderCircle},
    {"play.circle", "", &playCircle},
    {"info.circle", "actions/help-about", nullptr},
    {"photo", "mimetypes/image-x-generic", nullptr},
    {"doc.on.doc", "actions/edit-copy", nullptr},
    {"arrow.up.forward.app", "actions/send-to", nullptr},
    {"exclamationmark.triangle", "status/dialog-warning", nullptr},
    {"exclamationmark.triangle.fill", "status/dialog-warning", nullptr},
    {"clock.arrow.trianglehead.counterclockwise.rotate.90", "actions/document-open-recent", nullptr},
    {"sun.min", "", [] { return sun(false, false); }},
    {"sun.min.fill", "", [] { return sun(false, true); }},
    {"sun.max", "", [] { return sun(true, false); }},
    {"sun.max.fill", "", [] { return sun(true, true); }},
    {"hifispeaker", "devices/audio-speakers", nullptr},
    {"memorychip", "", &memoryChip},
    {"hourglass", "", &hourglass},
    {"amplifier", "", &amplifier},
    {"wave.3.forward", "", &waveForward},
    {"gauge.with.dots.needle.0percent", "", &gaugeAt<0>},
    {"gauge.with.dots.needle.33percent", "", &gaugeAt<33>},
    {"gauge.with.dots.needle.50percent", "", &gaugeAt<50>},
    {"gauge.with.dots.needle.67percent", "", &gaugeAt<67>},
    {"gauge.with.dots.needle.100percent", "", &gaugeAt<100>},
    {"shield.lefthalf.filled", "status/security-medium", nullptr},
    // The appearance icon of the desktop settings draws through an SVG mask that QtSvg cannot render; the graphics
    // category icon is a paintbrush over a palette.
    {"paintbrush", "categories/applications-graphics", nullptr},
    {"plus", "actions/list-add", nullptr},
    {"minus", "actions/list-remove", nullptr},
    {"clear", "actions/edit-clear", nullptr},
};

const Entry* entryNamed(std::string_view name)
{
    // A linear scan that returns the first entry with the name, or null when none has it.
    for (const Entry& entry : table) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// The artworks made so far, by icon folder and name (empty when the symbol cannot be drawn), kept until the
// application object goes: an icon's artwork holds an SVG renderer.
class ArtworkLibrary {
public:
    static ArtworkLibrary& shared()
    {
        return applicationScoped([] { return std::make_unique<ArtworkLibrary>(); });
    }

    // Failures are stored too, as null, so an unknown name or a bad file is logged once per folder
    // and name, not on every construction. `make` runs while the lock is held, so simultaneous
    // first requests for one key build a single artwork, and the file checks wait for no other
    // lookup to finish.
    std::shared_ptr<const SymbolImage::Artwork> artwork(std::string_view name, const std::filesystem::path& folder)
    {
        const std::lock_guard lock(mutex_);
        auto key = std::make_pair(folder.string(), std::string(name));
        if (const auto found = artworks_.find(key); found != artworks_.end()) {
            return found->second;
        }
        std::shared_ptr<const SymbolImage::Artwork> made = make(name, folder);
        artworks_.emplace(std::move(key), made);
        return made;
    }

private:
    static std::shared_ptr<const SymbolImage::Artwork> make(std::string_view name, const std::filesystem::path& folder)
    {
        // Checks come in order: known name, then drawn entry (no file needed), then the file
        // exists, then it parses with a non-empty view box.
        const Entry* entry = entryNamed(name);
        if (entry == nullptr) {
            symbolLog().log(PlivonKit::LogLevel::error,
                            [&] { return "Unknown symbol '" + std::string(name) + "': it draws nothing"; });
            return nullptr;
        }
        auto artwork = std::make_shared<SymbolImage::Artwork>();
        // Drawn entries keep the folder too, since it is part of the key `paint` builds.
        artwork->folder = folder.string();
        if (entry->draw != nullptr) {
            artwork->drawing = entry->draw();
            artwork->box = QSizeF(16, 16);
            return artwork;
        }
        const std::filesystem::path file = folder / SymbolImage::iconFile(name);
        std::error_code error;
        // The `error_code` overload reports a missing or inaccessible file as false instead of
        // throwing.
        if (!std::filesystem::is_regular_file(file, error)) {
            symbolLog().log(PlivonKit::LogLevel::error, [&] {
                return "Symbol '" + std::string(name) + "': icon file " + file.string() +
                       " is missing (package adwaita-icon-theme); it draws nothing";
            });
            return nullptr;
        }
        auto renderer = std::make_shared<QSvgRenderer>(QString::fromStdString(file.string()));
        // An empty view box is rejected because its size becomes `box`, which sizing and scaling
        // divide by.
        if (!renderer->isValid() || renderer->viewBoxF().isEmpty()) {
            symbolLog().log(PlivonKit::LogLevel::error, [&] {
                return "Symbol '" + std::string(name) + "': icon file " + file.string() + " cannot be read; it draws nothing";
            });
            return nullptr;
        }
        artwork->icon = std::move(renderer);
        artwork->box = artwork->icon->viewBoxF().size();
        return artwork;
    }

    std::mutex mutex_; // protects artworks_
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const SymbolImage::Artwork>> artworks_;
};

} // namespace

SymbolImage::SymbolImage(std::string_view name) : SymbolImage(name, systemIconDirectory) {}

// Every instance with the same folder and name shares one artwork; `name_` is kept separately for
// the cache key in `paint`.
SymbolImage::SymbolImage(std::string_view name, const std::filesystem::path& iconDirectory)
    : name_(name), artwork_(ArtworkLibrary::shared().artwork(name, iconDirectory))
{
}

double SymbolImage::aspectRatio() const
{
    // Width over height of the artwork box (16 × 16 gives 1), and 1 when there is no artwork or no
    // height.
    if (artwork_ == nullptr || artwork_->box.height() <= 0) {
        return 1.0;
    }
    return artwork_->box.width() / artwork_->box.height();
}

QSizeF SymbolImage::sizeForPointSize(double pointSize) const
{
    // NaN, infinite, zero and negative point sizes give a zero size; otherwise the height is the
    // point size and the width follows the aspect ratio.
    if (!std::isfinite(pointSize) || pointSize <= 0) {
        return {0, 0};
    }
    return {pointSize * aspectRatio(), pointSize};
}

void SymbolImage::paint(QPainter& painter, const QRectF& rect, const Color& color) const
{
    if (artwork_ == nullptr || !rect.isValid()) {
        return;
    }
    // The artwork scaled to fit, centred.
    const double aspect = aspectRatio();
    // Fit by width first and, if that is too tall, by height: a 20 × 10 rectangle with aspect 1
    // first gives 20 × 20, too tall, so 10 × 10, centred with 5 points on the left and right.
    QSizeF fitted(rect.width(), rect.width() / aspect);
    if (fitted.height() > rect.height()) {
        fitted = QSizeF(rect.height() * aspect, rect.height());
    }
    EffectKey key("SymbolImage");
    key.add(std::string_view(name_)).add(std::string_view(artwork_->folder)).add(color);
    const std::shared_ptr<const Artwork> artwork = artwork_;
    paintCached(painter, rect, 0.0, key, [&](QImage image, QPointF origin) {
        // `origin` is where `paintCached` puts the rectangle in the image; the centring margins
        // are added to it.
        const QRectF target(origin + QPointF((rect.width() - fitted.width()) / 2, (rect.height() - fitted.height()) / 2),
                            fitted);
        QPainter symbolPainter(&image);
        symbolPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (artwork->icon != nullptr) {
            // A template: the icon's coverage, every pixel in the one colour.
            artwork->icon->render(&symbolPainter, target);
            // SourceIn keeps each pixel's alpha and replaces its colour, and the fill covers the
            // whole image, so every non-transparent pixel of it ends up in `color` at its own
            // alpha.
            symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            symbolPainter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color.toQColor());
        } else {
            QTransform toTarget;
            toTarget.translate(target.left(), target.top());
            // Maps box units onto the target: a 16-unit drawing fitted into a 32-point target
            // scales by 2 after moving to the target's top left.
            toTarget.scale(target.width() / artwork->box.width(), target.height() / artwork->box.height());
            symbolPainter.fillPath(toTarget.map(artwork->drawing), color.toQColor());
        }
        // Ending the painter finishes drawing before the image is handed back.
        symbolPainter.end();
        return image;
    });
}

QImage SymbolImage::image(QSizeF size, double ratio, const Color& color) const
{
    // A non-finite or non-positive ratio, an invalid size, or more than 1e8 device pixels gives a
    // null image: 100 × 100 points at ratio 2 is 40 000 pixels.
    if (!std::isfinite(ratio) || ratio <= 0 || !size.isValid() || size.width() * size.height() * ratio * ratio > 1e8) {
        return {};
    }
    // `toSize` rounds the device size to whole pixels.
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), size), color);
    return image;
}

std::vector<std::string_view> SymbolImage::names()
{
    std::vector<std::string_view> result;
    for (const Entry& entry : table) {
        result.push_back(entry.name);
    }
    return result;
}

std::filesystem::path SymbolImage::iconFile(std::string_view name)
{
    const Entry* entry = entryNamed(name);
    // An empty path both for unknown names and for drawn entries; "folder" gives
    // "places/folder-symbolic.svg", relative to the icon folder.
    if (entry == nullptr || entry->icon.empty()) {
        return {};
    }
    return std::filesystem::path(std::string(entry->icon) + "-symbolic.svg");
}

} // namespace Plivon
