// The dot-matrix fonts: every family at the regular and the title size, each line in a hairline frame of the size
// measureText reports for it, with the console font that stands in for the family; and the LCD digits of the
// timecode, unlit background under lit value, in the seven- and fourteen-segment faces.

#include <QPainter>

#include "Plivon/Graphics/LcdDigitFont.h"
#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Themes/DotFont.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;
using Plivon::DotFont;

constexpr double left = 16;
constexpr double pageWidth = 1000;
// Bullets, accented letters, box drawing (the ninth column joins them) and shades.
constexpr const char* regularText = "Here Comes The Sun \u2022 Caf\u00e9 \u2500\u253c\u2500 \u2592\u2593\u2588 12:34";
constexpr const char* titleText = "Abbey Road \u2500\u2592\u2588";

QString familyLabel(DotFont::Family family)
{
    const Plivon::PsfFace face = family.face();
    QString setting;
    if (face.ninthColumn) {
        setting += ", ninth column";
    }
    if (face.columnRepeat > 1) {
        setting += ", double width";
    }
    if (face.rowsAbove + face.rowsBelow > 0) {
        setting += QString(", %1 blank rows").arg(face.rowsAbove + face.rowsBelow);
    }
    return QString("%1   %2   %3 (%4)%5%6")
        .arg(QString::fromUtf8(family.displayName()), QString::fromUtf8(family.rawValue()),
             QString::fromUtf8(family.fileName()), QString::fromUtf8(family.package()), setting,
             face.primary ? QString() : QStringLiteral("   MISSING"));
}

/// One line of `text` in `font` at (left, y), framed by its measured size; answers the height used.
double drawLine(QPainter& painter, const char* text, DotFont font, double y)
{
    const QColor lit = Color::LED::amber.toQColor();
    const Plivon::PsfTextLayout layout = Plivon::layoutText(text, font, pageWidth - 2 * left);
    Plivon::PsfTextPainter::draw(painter, layout, QPointF(left, y), font.dotSize(), lit);
    if (const auto size = Plivon::measureText(text, font)) {
        painter.save();
        painter.setPen(QPen(Color::Platform::tertiaryLabel.toQColor(), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(left, y), *size));
        painter.restore();
    }
    return font.lineHeight();
}

void drawFamilies(QPainter& painter, double& y)
{
    for (DotFont::Family::Value value : DotFont::Family::allCases) {
        const DotFont::Family family(value);
        y += 12;
        Gallery::drawLabel(painter, QPointF(left, y), familyLabel(family), Color::Platform::secondaryLabel, 11);
        y += 6;
        y += drawLine(painter, regularText, DotFont{family, DotFont::Size::regular}, y) + 6;
        y += drawLine(painter, titleText, DotFont{family, DotFont::Size::title}, y) + 10;
    }
}

void drawLcdDigits(QPainter& painter, double& y)
{
    Plivon::LcdDigitFont& lcd = Plivon::LcdDigitFont::shared();
    lcd.load();
    y += 24;
    Gallery::drawLabel(painter, QPointF(left, y), "LCD digits: DSEG7 Classic; DSEG14 Classic where a \"+\" is drawn",
                       Color::Platform::secondaryLabel, 11);
    y += 8;
    const QColor unlit = Color::LED::amber.withOpacity(0.15).toQColor();
    const QColor lit = Color::LED::amber.toQColor();
    const struct {
        const char* background;
        const char* value;
        double size;
    } rows[] = {{"-88:88", "3:07", 40}, {"-88:88", "-12:45", 40}, {"-88:88", " --:--", 40},
                {"+88:88", "+0:15", 40}, {"88", "12", 24},          {"-88:88", "3:07", 13}};
    double x = left;
    for (size_t index = 0; index < std::size(rows); ++index) {
        const auto& row = rows[index];
        if (index == 3) {
            x = left;
            y += 60;
        }
        const auto font = lcd.fontFor(QString::fromUtf8(row.background), row.size);
        if (!font) {
            Gallery::drawLabel(painter, QPointF(x, y + 20), "no LCD font", Color::signalRed, 11);
            x += 210;
            continue;
        }
        painter.setFont(*font);
        const QRectF box(x, y, 200, row.size * 1.3);
        painter.setPen(unlit);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(row.background));
        painter.setPen(lit);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(row.value));
        x += 210;
    }
    y += 60;
}

QImage render(const Gallery::Context& context)
{
    const auto paint = [](QPainter& painter) {
        double y = 0;
        drawFamilies(painter, y);
        drawLcdDigits(painter, y);
    };
    // The height follows the families' line heights; measure it by a dry run.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    double height = 0;
    {
        QPainter painter(&probe);
        drawFamilies(painter, height);
        drawLcdDigits(painter, height);
    }
    return Gallery::renderPainting(QSizeF(pageWidth, height + 16), context.ratio,
                                   Color::Platform::windowBackground.toQColor(), paint);
}

const Gallery::Registration registration{{
    .name = "dot-fonts",
    .description = "every dot-matrix font family at the regular and title sizes, and the LCD digits",
    .themed = false,
    .render = render,
}};

} // namespace
