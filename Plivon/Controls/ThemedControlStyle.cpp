/*
 * Picks the background and text colours of themed buttons and picker segments from the theme,
 * window activity and selection. It then lightens both colours together while the control is
 * pressed.
 */
#include "Plivon/Controls/ThemedControlStyle.h"

#include "Plivon/Themes/ColorMap.h"

namespace Plivon::ThemedControlStyle {

namespace {

ThemedControlColors tinted(ThemedControlColors colors, bool pressed)
{
    return {pressedTint(colors.background, pressed), pressedTint(colors.text, pressed)};
}

} // namespace

Color pressedTint(const Color& color, bool pressed)
{
    // An unpressed colour comes back unchanged.
    return pressed ? color.mixed(Color::white, 0.2) : color;
}

ThemedControlColors segmentColors(const Theme& theme, bool selected, bool active, bool pressed)
{
    if (!selected) {
        // An unselected segment uses the lighter grey whether or not the window is active.
        return tinted({ColorMap::grayscale().colorAt(0.13), Color::Platform::primary}, pressed);
    }
    return buttonColors(theme, active, pressed);
}

ThemedControlColors buttonColors(const Theme& theme, bool active, bool pressed)
{
    if (active) {
        return tinted({theme.accentColor, theme.accentColor.contrastingColor()}, pressed);
    }
    return tinted({ColorMap::grayscale().colorAt(0.24), Color::Platform::primary}, pressed);
}

} // namespace Plivon::ThemedControlStyle
