// Every symbol of the table: at the sizes the bars use (12, 16 and 32 points) in the standard grey with the button
// shadow, and lit in amber on black with a glow, as the display draws its symbols.

#include <QPainter>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;

// The grid is four cells across, each 250 by 74. With ten symbols, for example, render makes three
// rows and a page of 1016 by 238.
constexpr int columns = 4;
constexpr QSizeF cell(250, 74);

// Each cell has its name label on top, then the symbol at 12, 16 and 32 points left to right, then
// a black panel with the symbol lit. Each element starts where the previous one ended.
void drawSymbol(QPainter& painter, QPointF at, std::string_view name)
{
    const Plivon::SymbolImage symbol(name);
    QString label = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    // A name longer than 42 characters keeps its first 20 and last 21 characters around an
    // ellipsis, which gives 42 characters again.
    if (label.size() > 42) {
        label = label.left(20) + QChar(0x2026) + label.right(21);
    }
    Gallery::drawLabel(painter, at + QPointF(0, 10), label, Color::Platform::secondaryLabel, 9, false, true);
    double x = at.x();
    for (double size : {12.0, 16.0, 32.0}) {
        // The three sizes sit centred in a 32-point band that starts 20 below the cell's top. A
        // 12-point symbol is therefore moved down (32 − 12) / 2 = 10 more.
        const QRectF rect(QPointF(x, at.y() + 20 + (32 - size) / 2), symbol.sizeForPointSize(size));
        // The painting callback draws at the origin in the rect's size, so the modifier is the one
        // that places it at rect.
        Plivon::ButtonShadowViewModifier::paint(painter, rect, Plivon::EffectKey("gallery symbol").add(std::string_view(name)),
                                                [&](QPainter& p) {
                                                    symbol.paint(p, QRectF(QPointF(0, 0), rect.size()), Color::controlGray);
                                                });
        // There is a 14-point gap after each size, so after the loop x is where the lit panel
        // begins.
        x += rect.width() + 14;
    }
    // Lit on a dark panel, the way the display's cells glow.
    const QRectF panel(x, at.y() + 14, 72, 44);
    painter.fillRect(panel, Qt::black);
    const QRectF lit(QPointF(panel.center().x() - 12, panel.center().y() - 12), QSizeF(24, 24));
    const Plivon::BloomViewModifier glow{Plivon::Bloom::Colors(Color::LED::amber),
                                         Plivon::Bloom::Profile{{4, 0.5, 0, 0}, {12, 0.5, 0, 0}, {}}};
    // A faint 12% amber copy is painted under the glow, standing in for the unlit shape the
    // display shows beneath a lit one.
    symbol.paint(painter, lit, Color::LED::amber.withOpacity(0.12));
    glow.paint(painter, lit, Plivon::EffectKey("gallery lit symbol").add(std::string_view(name)),
               [&](QPainter& p) { symbol.paint(p, QRectF(QPointF(0, 0), lit.size()), Color::LED::amber); });
}

QImage render(const Gallery::Context& context)
{
    const auto names = Plivon::SymbolImage::names();
    // This is a ceiling division, so a partly filled last row still gets its height.
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    const QSizeF size(16 + columns * cell.width(), 16 + rows * cell.height());
    return Gallery::renderPainting(size, context.ratio, Color::Platform::windowBackground.toQColor(), [&](QPainter& painter) {
        for (size_t index = 0; index < names.size(); ++index) {
            const auto column = static_cast<double>(index % columns);
            const auto row = static_cast<double>(index / columns);
            drawSymbol(painter, QPointF(16 + column * cell.width(), 8 + row * cell.height()), names[index]);
        }
    });
}

const Gallery::Registration page{{
    .name = "symbols",
    .description = "every symbol of the table, grey with the button shadow and lit with a glow",
    .themed = false,
    .render = render,
}};

} // namespace
