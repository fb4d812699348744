#pragma once
// The interface settings of the player window: the colour theme, the dot-matrix font family, the display's
// brightness and its two heights.
//
// Lifecycle: the application makes one, which reads the stored theme and dot font from the settings store at
// construction and then follows the store's changes of them (the Appearance pane writes the store, and only the
// store); it never writes them itself, so a theme or font chosen in the View menu lasts until the next launch. The
// brightness and heights are not stored: every launch starts from their initial values.
//
// Observation: one signal per property, emitted only when the value really changes (a theme compares field by
// field). Threads: the GUI thread only.

#include <QObject>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/DotFont.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

class SettingsStore;

class UserSettings final : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumBrightness = 0.1;
    static constexpr double maximumBrightness = 1.0;

    /// Reads the stored theme (a built-in theme's raw value; otherwise the fallback theme) and dot font (a family's
    /// raw value; otherwise IBM VGA 8x14), now and at each change of them in `settings`, which must outlive this.
    explicit UserSettings(const SettingsStore& settings, QObject* parent = nullptr);

    /// A reference into the store, valid until the next setTheme.
    const Theme& theme() const { return theme_; }
    void setTheme(Theme theme);
    DotFont::Family dotFontFamily() const { return dotFontFamily_; }
    void setDotFontFamily(DotFont::Family family);
    /// Drawn as the opacity of the display's content; always within 0.1...1.0.
    double displayBrightness() const { return displayBrightness_; }
    /// Clamps to 0.1...1.0; NaN is ignored (the brightness stays).
    void setDisplayBrightness(double brightness);
    double displayHeight() const { return displayHeight_; }
    double displayFullViewHeight() const { return displayFullViewHeight_; }

    /// One step down among 1.0, 0.5 and 0.25; nothing at or below 0.25.
    void dimDisplay();
    /// One step up among 0.25, 0.5 and 1.0; nothing below 0.25 or at 1.0.
    void brightenDisplay();

Q_SIGNALS:
    void themeChanged();
    void dotFontFamilyChanged();
    void displayBrightnessChanged();

private:
    Theme theme_;
    DotFont::Family dotFontFamily_ = DotFont::Family::ibmVGA8x14;
    double displayBrightness_ = 1.0;
    double displayHeight_ = 274.0;
    double displayFullViewHeight_ = 512.0;
};

} // namespace Plivon
