/*
 * Builds a timecode cell's two texts and draws them flush right in one LCD digit font. The
 * background holds every digit position unlit; the lit text is the value, or dashes when there is
 * none. Both texts share the format, the blank width and, when blank, the same reference value.
 * sizeHint and paint rebuild them on each call and pick one font for both together. Only the lit
 * text goes through the bloom.
 */
#include "Plivon/Display/DisplayTimecodeView.h"

#include <QPainter>

#include <algorithm>

#include "Plivon/Display/DisplayDigits.h"
#include "Plivon/Graphics/BloomViewModifier.h"

namespace Plivon {

namespace {

using PlivonKit::Timecode;

/// The value that decides how many frame digits a blank display has.
Timecode referenceOf(const std::optional<Timecode>& timecode)
{
    // A zero timecode at the value's frame rate, or at 44100 when there is no value, so the blank
    // layout's frame digit count follows the value's rate.
    return Timecode(0, timecode ? timecode->frameRate() : 44100);
}

int64_t blankWidthOf(const DisplayTimecodeView& view)
{
    // An unset field width counts as 0: with unitDigitCount 2, a field width of 3 gives 3 and none
    // gives 2.
    return std::max(view.format.unitFieldWidth.value_or(0), view.unitDigitCount);
}

} // namespace

QString DisplayTimecodeView::backgroundText() const
{
    // The background always keeps a sign position, plus or minus, whereas the dashed foreground
    // below uses Sign::none.
    const Timecode::Sign sign = format.showPositiveSign ? Timecode::Sign::positive : Timecode::Sign::negative;
    return QString::fromStdString(referenceOf(timecode).blankDisplay(sign, format.unit, format.granularity,
                                                                     blankWidthOf(*this), Timecode::BlankType::full));
}

QString DisplayTimecodeView::foregroundText() const
{
    if (timecode) {
        return QString::fromStdString(timecode->formatted(format));
    }
    return QString::fromStdString(referenceOf(timecode).blankDisplay(Timecode::Sign::none, format.unit,
                                                                     format.granularity, blankWidthOf(*this),
                                                                     Timecode::BlankType::hyphen));
}

QSizeF DisplayTimecodeView::sizeHint() const
{
    const QString background = backgroundText();
    const QString foreground = foregroundText();
    // Without a font the cell claims no width but keeps fontSize as its height.
    const auto font = DisplayDigits::font(background + foreground, fontSize);
    if (!font) {
        return QSizeF(0, fontSize);
    }
    return QSizeF(std::max(DisplayDigits::width(*font, background), DisplayDigits::width(*font, foreground)),
                  DisplayDigits::lineHeight(*font));
}

void DisplayTimecodeView::paint(QPainter& painter, const QRectF& bounds) const
{
    const QString background = backgroundText();
    const QString foreground = foregroundText();
    // One font for both, so that their digit positions line up.
    const auto font = DisplayDigits::font(background + foreground, fontSize);
    if (!font) {
        return;
    }
    const Bloom::Colors& colors = theme.timecode;
    const Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
    DisplayDigits::drawKept(painter, *font, background, bounds, alignment,
                        colors.symbol.withOpacity(theme.offSymbolsOpacity).toQColor());

    // The glow is worked out for the lit text's own box, so that it does not depend on the cell's width.
    const double width = DisplayDigits::width(*font, foreground);
    const double height = DisplayDigits::lineHeight(*font);
    // The lit box hugs the right edge and is centred vertically, matching the right-aligned
    // background drawn above.
    const QRectF lit(bounds.right() - width, bounds.center().y() - height / 2, width, height);
    EffectKey key("DisplayTimecodeView");
    // The key covers the text, font family and size, the inputs that change the lit image.
    key.add(foreground.toStdString()).add(font->family().toStdString()).add(fontSize);
    BloomViewModifier{colors, theme.glowProfile}.paint(painter, lit, key, [&](QPainter& text) {
        // Inside the bloom the painter's origin is the lit box's top-left, so the text is laid
        // into a box of the lit size at the origin.
        DisplayDigits::draw(text, *font, foreground, QRectF(QPointF(0, 0), lit.size()), alignment,
                            colors.symbol.toQColor());
    });
}

} // namespace Plivon
