#pragma once
// Lit dots of a dot-matrix panel: the text block of the display is coloured in the theme's text colour (or made
// invisible while it blinks off), cut into dots by the dot mask, given the theme's glow (computed from the dotted text
// and itself not masked), and laid over a field of dim, unlit dots. Without the theme's dot-matrix effect the same
// happens without both masks: solid glyphs with their glow over a solid dim rectangle.

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>

#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Themes/Theme.h"

class QPainter;

namespace Plivon {

struct DotMatrixViewModifier {
    /// Uses dotMatrixEffect, dotMatrixText, offSymbolsOpacity and glowProfile.
    Theme theme;
    /// The text is lit; false: only the unlit dots show.
    bool isOn = true;
    /// Carried for the text view; the drawing does not read it (each mask measures its own view).
    QSizeF maskSize;

    /// The glow of the lit dots.
    BloomViewModifier bloom() const;
    /// The room, in points, the glow takes around the text block.
    double glowMargin() const { return bloom().reach(); }

    /// The text block made lit: `content` holds the text (any colour: only its coverage counts) laid out in `area`
    /// (logical points within the image), with room around `area` for the glow. The unlit dots fill `area`.
    QImage apply(const QImage& content, const QRectF& area) const;

    /// Draws the text block that `paint` draws (logical coordinates with the origin at `area`'s top-left corner)
    /// through the shared effect cache; `contentKey` names what `paint` draws.
    void paint(QPainter& painter, const QRectF& area, const EffectKey& contentKey,
               const std::function<void(QPainter&)>& paint) const;

    bool operator==(const DotMatrixViewModifier&) const = default;
};

} // namespace Plivon
