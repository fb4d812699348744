#pragma once
// The Appearance pane of the settings window: the dot-matrix display's font family and the colour theme. Each is
// chosen in a list and previewed at once (the font in a sample, the theme on a miniature of the player window), and
// takes effect only with its group's Apply, which stores the choice ("DotFont", "Theme": raw values, never a
// theme's shown name) in the settings store and nowhere else: the interface settings follow the store, and the player
// window redraws from them. This pane is the only writer of the two stored settings.
//
// Each Apply is shown exactly while its group's choice differs from the stored value; a stored value that names no
// family or theme leaves the choice at its initial value (IBM VGA 8x14, "Zovoz Idarovev Ozu") with Apply shown.
// Return presses one Apply only: that of the group the person changed last among those showing Apply (at first the
// one in pane order), and never both.
//
// On a screen whose scale is 1 the pane shows the font sample plain, above 1 in dots. It warns that the dot-matrix
// effect needs a high-density screen only where the display really draws no dot grid (never at the scales screens
// have: the grid shows from scale 1 up); it is 720 points high with the warning, 672 without.
//
// Lifecycle: the settings window builds a new pane each time the pane is chosen; the choices start from the stored
// values, and an unapplied choice is lost with the pane.

#include <QComboBox>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/DotFont.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace Plivon {

class AppearancePreviewView;
class SettingsStore;
class UserSettings;

/// The font sample: one line of the sample text in the family's regular size and "Clarus" in its title size, white,
/// centred. On a high-density screen the glyphs are cut into the display's dots.
class DotFontSampleView final : public QWidget {
    Q_OBJECT

public:
    static const QString sampleText;
    static const QString titleText;
    static constexpr double height = 96;

    DotFontSampleView(DotFont::Family family, double displayScale, QWidget* parent = nullptr);
    void setFamily(DotFont::Family family);
    void setDisplayScale(double scale);
    DotFont::Family family() const { return family_; }

    /// Draws the sample in `bounds`; `dotted` cuts it into dots.
    static void paint(QPainter& painter, const QRectF& bounds, DotFont::Family family, bool dotted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DotFont::Family family_;
    double displayScale_;
};

class AppearanceSettingsView final : public QWidget {
    Q_OBJECT

public:
    enum class Group { font, theme };

    static constexpr int paneWidth = 740;
    /// The pane's fixed frame: 720 points high with the warning, 672 without.
    static QSize paneSize(double displayScale);
    /// Whether the pane warns that the dot-matrix effect will not be visible: at a scale below 2 where the display's
    /// dot grid is not drawn.
    static bool warnsOfMissingDots(double displayScale);
    /// What the stored settings read as while they are absent.
    static const QString defaultTheme;
    static const QString defaultDotFont;
    /// The marker after the applied family's name in the font picker (with its leading blank), and after the
    /// applied theme's name in the theme list.
    static const QString fontCurrentMarker;
    static const QString themeCurrentMarker;

    /// `uiSettings` (read for the applied family) and `settings` must outlive the pane. `displayScale`: the scale of
    /// the screen the pane is shown on.
    AppearanceSettingsView(const UserSettings& uiSettings, SettingsStore& settings, double displayScale,
                           QWidget* parent = nullptr);
    ~AppearanceSettingsView() override;

    double displayScale() const { return displayScale_; }
    /// The pane moved to a screen of another scale: the warning, the height and the sample follow.
    void setDisplayScale(double scale);

    /// The stored raw values ("Theme", "DotFont"), or the defaults while absent.
    const QString& userPreferenceTheme() const { return userPreferenceTheme_; }
    const QString& userPreferenceDotFont() const { return userPreferenceDotFont_; }
    BuiltInTheme selectedBuiltInTheme() const { return selectedTheme_; }
    DotFont::Family selectedDotMatrixFont() const { return selectedFont_; }

    /// Chooses as the list and the picker do.
    void selectTheme(BuiltInTheme theme);
    void selectDotMatrixFont(DotFont::Family family);

    bool fontApplyVisible() const;
    bool themeApplyVisible() const;
    /// Stores the chosen family's raw value.
    void applyFont();
    /// Stores the chosen theme's raw value.
    void applyTheme();
    /// The group whose Apply Return presses now; absent while no Apply is shown.
    std::optional<Group> returnTarget() const;
    /// What Return does: presses that Apply.
    void pressReturn();

    bool showsRetinaWarning() const;
    /// The name the theme list shows in `row`, beside the row's marker: cut with an ellipsis where it does not fit.
    QString shownThemeName(int row) const;
    QComboBox* fontPicker() const { return fontPicker_; }
    QListWidget* themeList() const { return themeList_; }
    QPushButton* fontApplyButton() const { return fontApply_; }
    QPushButton* themeApplyButton() const { return themeApply_; }
    DotFontSampleView* fontSample() const { return sample_; }
    AppearancePreviewView* preview() const { return preview_; }

    QSize sizeHint() const override { return paneSize(displayScale_); }

private:
    void changed(Group group);
    void refresh();

    const UserSettings& uiSettings_;
    SettingsStore& settings_;
    double displayScale_;
    QString userPreferenceTheme_;
    QString userPreferenceDotFont_;
    BuiltInTheme selectedTheme_ = BuiltInTheme::lumon;
    DotFont::Family selectedFont_ = DotFont::Family::ibmVGA8x14;
    /// The groups changed so far, the latest last.
    std::vector<Group> changeOrder_;

    QWidget* warning_ = nullptr;
    QComboBox* fontPicker_ = nullptr;
    DotFontSampleView* sample_ = nullptr;
    QPushButton* fontApply_ = nullptr;
    QListWidget* themeList_ = nullptr;
    AppearancePreviewView* preview_ = nullptr;
    QPushButton* themeApply_ = nullptr;
};

} // namespace Plivon
