#pragma once
// A display cell showing a short label in a box, like a printed legend of a liquid-crystal display: the label in
// capitals, each word's initial larger than its other letters, inside a one-point outline as wide as the cell is
// given. Always there faintly in the theme's symbol colour at its off opacity; when lit drawn again on top in full
// colour with the theme's glow. A plain drawing record (the panel handles taps).

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon {

struct DisplayTextView {
    /// The words to show; shown in capitals.
    QString label;
    /// The height of the box, and the base of the font size.
    double size = 13;
    /// The outline is drawn in every case: every cell of the display is boxed.
    bool boxed = true;
    bool isOn = false;
    Theme theme;
    /// The margin between box and letters: the font size is derived from size − 2 × padding.
    double padding = 1.5;

    /// One run of the label's text.
    struct Piece {
        enum class Kind {
            space,   ///< the blank between two words, at the base size
            initial, ///< a word's first character, at 1.05 × the base size
            rest,    ///< the rest of a word, at 0.85 × the base size
        };
        QString text;
        Kind kind = Kind::rest;
        /// In points.
        double fontSize = 0;

        bool operator==(const Piece&) const = default;
    };

    /// The label's runs: the label in capitals (Unicode default case mapping) split into words at blanks (leading,
    /// trailing and repeated blanks make no word), each word its first character (one user-perceived character)
    /// and its rest, with one blank between words.
    std::vector<Piece> pieces() const;

    /// The box is as wide as the cell is given; this is its height and the width of the label.
    QSizeF sizeHint() const;
    /// Draws the box across `bounds` (size high, vertically centred) and the label centred in it.
    void paint(QPainter& painter, const QRectF& bounds) const;

    bool operator==(const DisplayTextView&) const = default;
};

} // namespace Plivon
