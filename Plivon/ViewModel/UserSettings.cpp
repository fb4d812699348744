#include "Plivon/ViewModel/UserSettings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "Plivon/Platform/SettingsStore.h"

namespace Plivon {

UserSettings::UserSettings(const SettingsStore& settings, QObject* parent) : QObject(parent)
{
    std::optional<std::string> storedTheme;
    if (auto text = settings.theme()) {
        storedTheme = text->toStdString();
    }
    theme_ = BuiltInTheme::fromStoredValue(storedTheme).theme();
    if (auto text = settings.dotFont()) {
        dotFontFamily_ = DotFont::Family::fromRawValue(text->toStdString()).value_or(DotFont::Family::ibmVGA8x14);
    }
}

void UserSettings::setTheme(Theme theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = std::move(theme);
    Q_EMIT themeChanged();
}

void UserSettings::setDotFontFamily(DotFont::Family family)
{
    if (family == dotFontFamily_) {
        return;
    }
    dotFontFamily_ = family;
    Q_EMIT dotFontFamilyChanged();
}

void UserSettings::setDisplayBrightness(double brightness)
{
    if (std::isnan(brightness)) {
        return;
    }
    // Clamped before it is stored, so observers never see a value outside the range and hear of a real change once.
    brightness = std::clamp(brightness, minimumBrightness, maximumBrightness);
    if (brightness == displayBrightness_) {
        return;
    }
    displayBrightness_ = brightness;
    Q_EMIT displayBrightnessChanged();
}

void UserSettings::dimDisplay()
{
    const double b = displayBrightness_;
    if (b > 0.25 && b <= 0.5) {
        setDisplayBrightness(0.25);
    } else if (b > 0.5 && b <= 1.0) {
        setDisplayBrightness(0.5);
    }
}

void UserSettings::brightenDisplay()
{
    const double b = displayBrightness_;
    if (b == 1.0) {
        return;
    }
    if (b >= 0.5) {
        setDisplayBrightness(1.0);
    } else if (b >= 0.25) {
        setDisplayBrightness(0.5);
    }
}

} // namespace Plivon
