/*
 * Keeps the sorted registry of pages that each page's static Registration fills, along with the
 * helpers pages use to insert discs without audio and to draw widgets or paintings into images at
 * a device pixel ratio.
 */
#include "tools/gallery/Gallery.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace Gallery {

namespace {

// A function-local static exists by its first call, so Registration objects in other files can add
// to it in whatever order static initialization runs.
std::vector<Page>& registry()
{
    static std::vector<Page> registered;
    return registered;
}

} // namespace

Registration::Registration(Page page)
{
    auto& registered = registry();
    // Inserting at the lower bound keeps the pages sorted by name; a repeated name goes in before
    // the page already there.
    const auto position = std::lower_bound(registered.begin(), registered.end(), page.name,
                                           [](const Page& existing, const std::string& name) { return existing.name < name; });
    registered.insert(position, std::move(page));
}

const std::vector<Page>& pages()
{
    return registry();
}

void insertDiscWithoutAudio(PlivonKit::AudioDiscPlayer& player, std::shared_ptr<const PlivonKit::AudioDisc> disc)
{
    try {
        player.insertDisc(std::move(disc), false);
    } catch (const PlivonKit::LocalizedError&) {
        // Loaded; only its stream could not be made.
    }
}

QImage renderWidget(QWidget& widget, double ratio)
{
    widget.ensurePolished();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, without DrawWindowBackground, so whatever the widget leaves
    // unpainted stays transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderPainting(QSizeF size, double ratio, const QColor& background, const std::function<void(QPainter&)>& paint)
{
    // Rounding up keeps a fractional edge: 100.25 points at ratio 2 is 200.5, which becomes 201
    // pixels.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    return image;
}

} // namespace Gallery
