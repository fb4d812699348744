#pragma once
// The colours of the themed button and of the segments of the themed picker: the theme's accent where the control
// is chosen and its window active, neutral greys otherwise, and everything 20 % lighter while pressed.

#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

struct ThemedControlColors {
    Color background;
    Color text;

    bool operator==(const ThemedControlColors&) const = default;
};

namespace ThemedControlStyle {

/// `color` mixed 20 % towards white (perceptually) while `pressed`, else unchanged.
Color pressedTint(const Color& color, bool pressed);

/// A segment: unselected, grey 0.13 with primary text; selected in an active window, the accent with contrasting
/// text; selected in an inactive one, grey 0.24 with primary text.
ThemedControlColors segmentColors(const Theme& theme, bool selected, bool active, bool pressed);

/// A button: the accent with contrasting text in an active window, grey 0.24 with primary text otherwise.
ThemedControlColors buttonColors(const Theme& theme, bool active, bool pressed);

} // namespace ThemedControlStyle

} // namespace Plivon
