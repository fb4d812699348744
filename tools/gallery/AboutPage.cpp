// The About window's content: with this build's information, and without any (the fallback texts) with the pointer
// over the second link.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <optional>
#include <utility>
#include <vector>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Shell/AboutPlivonView.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryDesktopServices.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::AboutPlivonView;
using Plivon::Color;

/// Nothing reaches the desktop; the build information is the one given.
class AboutDesktopServices final : public Gallery::NoDesktopServices {
public:
    explicit AboutDesktopServices(Plivon::BuildInfo info) : info_(std::move(info)) {}
    Plivon::BuildInfo buildInfo() const override { return info_; }

private:
    Plivon::BuildInfo info_;
};

// One stacked panel of the page: its caption, the build information its view receives, and
// optionally the index of the link to hover.
struct Tile {
    const char* caption;
    Plivon::BuildInfo info;
    /// The link under the pointer.
    std::optional<int> hovered;
};

// Paints each tile below the previous one: a caption strip of captionHeight pixels, then the
// view's image framed in the separator colour.
QImage render(const Gallery::Context& context)
{
    const std::vector<Tile> tiles{
        {"this build", Plivon::BuildInfo::current(), std::nullopt},
        {"no build information; pointer over the colour maps' link", Plivon::BuildInfo{}, 1},
    };
    const QSize viewSize(AboutPlivonView::viewWidth, AboutPlivonView::viewHeight);
    const int captionHeight = 24;
    // The total height is tiles × (view height + caption); a 300-high view would give 2 × 324 =
    // 648.
    const QSizeF size(viewSize.width(), int(tiles.size()) * (viewSize.height() + captionHeight));
    const QColor background = Color::Platform::windowBackground.toQColor();
    return Gallery::renderPainting(size, context.ratio, background, [&](QPainter& painter) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            // The services and the view are built anew for each tile, so each view sees only that
            // tile's build information.
            AboutDesktopServices desktop(tiles[i].info);
            AboutPlivonView view(desktop);
            view.resize(viewSize);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            // WA_DontShowOnScreen lets the view lay out and take events without a window
            // appearing.
            view.show();
            if (tiles[i].hovered) {
                // A synthetic mouse move to the centre of the link's box produces the hover. When
                // the layout has no line for that index, the tile renders without a hover.
                if (const AboutPlivonView::Line* line = view.currentLayout().linkLine(*tiles[i].hovered)) {
                    const QPointF point = line->box.center();
                    QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                                     Qt::NoModifier);
                    QCoreApplication::sendEvent(&view, &move);
                }
            }
            const QPointF origin(0, double(i) * (viewSize.height() + captionHeight));
            Gallery::drawLabel(painter, origin + QPointF(8, 16), QString::fromUtf8(tiles[i].caption),
                               Color::Platform::secondaryLabel, 11, true);
            // The image is rendered at the context's ratio and drawn into a rectangle of the
            // view's logical size.
            const QImage image = Gallery::renderWidget(view, context.ratio);
            painter.drawImage(QRectF(origin + QPointF(0, captionHeight), QSizeF(viewSize)), image);
            painter.setPen(Color::Platform::separator.toQColor());
            painter.drawRect(QRectF(origin + QPointF(0, captionHeight), QSizeF(viewSize)));
        }
    });
}

// Registers the page as about-window and marks it not themed.
const Gallery::Registration registration{{
    .name = "about-window",
    .description = "the About window's content with this build's information, and without any with a link hovered",
    .themed = false,
    .render = render,
}};

} // namespace
