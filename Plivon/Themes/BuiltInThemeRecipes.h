#pragma once
// The recipes of the built-in themes: every field of each case's Theme. BuiltInTheme::theme() builds each once and
// keeps it; call these directly only to build a value anew (tests).

#include <string>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

/// The theme of a built-in case, computed now (colour-map samples, mixes and opacities included).
Theme builtInThemeRecipe(BuiltInTheme theme);

/// A dark-ink-on-backlight theme: ink is HSB(hue, saturation, 0.14) in every lit element, offset by half a point
/// with an unblurred half-opacity shadow, over a backlight of the same hue and saturation at brightness 0.77, 0.64
/// and 0.5. Hue and saturation are 0...1.
Theme lcdTheme(std::string name, Color accent, double hue, double saturation);

} // namespace Plivon
