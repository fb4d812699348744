#pragma once
// A display cell showing a timecode in the LCD digit font: the value lit, with the theme's glow, over a background of
// every digit position unlit ("8"s in the theme's timecode colour at its off opacity), both flush right. Without a
// value the lit text is the same layout in dashes. A plain drawing record (the panel handles taps).

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

#include "Plivon/Themes/Theme.h"
#include "PlivonKit/ValueTypes/Timecode.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

class QPainter;

namespace Plivon {

struct DisplayTimecodeView {
    Theme theme;
    /// The value; absent shows dashes.
    std::optional<PlivonKit::Timecode> timecode;
    PlivonKit::TimecodeFormat format;
    /// The fewest digit positions of the leading unit in the unlit background.
    int64_t unitDigitCount = 2;
    /// The point size of the LCD digits.
    double fontSize = 42;

    /// Every digit position as "8", after a "+" (when the format shows a plus sign) or "-" position: for minutes
    /// with two digit positions, "-88:88". As many frame digits as the value's frame rate has (44100 without one).
    QString backgroundText() const;
    /// The value printed in the format (not widened to the background's digit count); without a value, the
    /// background's layout in dashes after a blank sign position, " --:--".
    QString foregroundText() const;

    /// The wider of the two texts, one line of the LCD font high.
    QSizeF sizeHint() const;
    /// Draws both texts flush right in `bounds`, vertically centred; the glow reaches beyond `bounds`.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const DisplayTimecodeView&) const = default;
};

} // namespace Plivon
