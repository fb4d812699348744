/*
 * Loads the theme and the dot font family from the settings store at construction, then re-reads
 * each one when the store signals a change, passing it through a setter that emits only on a real
 * change. Brightness lives only in memory: its setter ignores NaN and clamps, and dimDisplay and
 * brightenDisplay step it among 0.25, 0.5 and 1.0.
 */
#include "Plivon/ViewModel/UserSettings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "Plivon/Platform/SettingsStore.h"

namespace Plivon {

namespace {

Theme storedTheme(const SettingsStore& settings)
{
    std::optional<std::string> rawValue;
    if (auto text = settings.theme()) {
        // An absent stored theme stays nullopt, so fromStoredValue falls back to its default
        // theme.
        rawValue = text->toStdString();
    }
    return BuiltInTheme::fromStoredValue(rawValue).theme();
}

DotFont::Family storedDotFontFamily(const SettingsStore& settings)
{
    if (auto text = settings.dotFont()) {
        // An unrecognised raw value falls back to the same family as an absent one.
        return DotFont::Family::fromRawValue(text->toStdString()).value_or(DotFont::Family::ibmVGA8x14);
    }
    return DotFont::Family::ibmVGA8x14;
}

} // namespace

UserSettings::UserSettings(const SettingsStore& settings, QObject* parent)
    : QObject(parent), theme_(storedTheme(settings)), dotFontFamily_(storedDotFontFamily(settings))
{
    // The lambdas hold settings by reference, so the store must outlive this object; using this as
    // the connection context disconnects them when this object is destroyed.
    connect(&settings, &SettingsStore::themeChanged, this, [this, &settings] { setTheme(storedTheme(settings)); });
    connect(&settings, &SettingsStore::dotFontChanged, this,
            [this, &settings] { setDotFontFamily(storedDotFontFamily(settings)); });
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
    // std::clamp would pass NaN through, and NaN never compares equal, so without this check it
    // would be stored and signalled each time.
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
    // For example, 0.7 becomes 0.5 and 0.3 becomes 0.25; 0.25 and anything below it stay.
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
    // For example, 0.6 becomes 1.0 and 0.3 becomes 0.5; below 0.25, such as 0.1, nothing changes.
    if (b >= 0.5) {
        setDisplayBrightness(1.0);
    } else if (b >= 0.25) {
        setDisplayBrightness(0.5);
    }
}

} // namespace Plivon
