#pragma once
// The View menu's own items: the amplifier and playback-rate controls toggles, and the choices of the display's
// dot-matrix font and colour theme. They stand in the menu titled exactly "View", before its full-screen item:
//
//     Enable Amplifier                Ctrl+Shift+A
//     Enable Playback Rate Controls   Ctrl+Shift+P
//     Dot-Matrix Display Font  >      (one item per family, the current one checked)
//     Theme                    >      (one item per built-in theme, the current one checked)
//     ----
//     Enter Full Screen
//
// The two toggles are the view model's actions (PlayerActions), which the toolbar's amplifier and rate-controls
// buttons trigger too; this menu gives them their titles, keys and icons. Each title says what choosing it will do,
// and is set again whenever its flag changes, whoever changed it (this menu, the toolbar, the Playback menu's speed
// and volume items), so an item never reads the opposite of what it does. The check marks of the font and theme
// items likewise follow the interface settings.
//
// Choosing a font or a theme sets the interface settings for this run; the stored "DotFont" and "Theme" settings are
// left to the Appearance pane. Without a "View" menu nothing is inserted, and the toggles still work through the
// toolbar.
//
// Lifecycle: made once by the application delegate after the menu bar; the view model and the settings must outlive
// it. The toggles leave the View menu with this object. GUI thread only.

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/DotFont.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace Plivon {

class PlayerViewModel;
class UserSettings;

class ViewMenu final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* fontMenuTitle = "Dot-Matrix Display Font";
    static constexpr const char* themeMenuTitle = "Theme";

    /// Makes the items and inserts them into the menu titled "View" of `menuBar` (null: none is looked for).
    ViewMenu(QMenuBar* menuBar, PlayerViewModel& playerVM, UserSettings& uiSettings, QObject* parent = nullptr);
    ~ViewMenu() override;

    /// "Enable Playback Rate Controls" / "Disable Playback Rate Controls" (Ctrl+Shift+P).
    QAction* rateControlsAction() const { return rateControls_; }
    /// "Enable Amplifier" / "Disable Amplifier" (Ctrl+Shift+A).
    QAction* amplifierAction() const { return amplifier_; }
    QMenu* fontMenu() const { return fontMenu_.get(); }
    QMenu* themeMenu() const { return themeMenu_.get(); }

    static QString rateControlsTitle(bool enabled);
    static QString amplifierTitle(bool enabled);

    /// Sets the dot-matrix font from the family `sender` carries, and checks `sender` alone in its menu. A sender
    /// that carries no family changes nothing and checks nothing.
    void selectFont(QAction* sender);
    /// Sets the theme of the built-in theme `sender` carries (the settings notify only when it differs), and checks
    /// `sender` alone in its menu, also when the theme did not change. A sender that carries no built-in theme
    /// changes nothing.
    void selectTheme(QAction* sender);

private:
    void buildFontMenu();
    void buildThemeMenu();
    void updateRateControlsItem();
    void updateAmplifierItem();
    void checkCurrentFont();
    void checkCurrentTheme();

    PlayerViewModel& playerVM_;
    UserSettings& uiSettings_;
    QPointer<QAction> rateControls_;
    QPointer<QAction> amplifier_;
    QPointer<QMenu> view_;
    std::unique_ptr<QMenu> fontMenu_;
    std::unique_ptr<QMenu> themeMenu_;
    QActionGroup* fonts_ = nullptr;
    QActionGroup* themes_ = nullptr;
};

} // namespace Plivon

// What the font and theme items carry (QAction::data).
Q_DECLARE_METATYPE(Plivon::DotFont::Family::Value)
Q_DECLARE_METATYPE(Plivon::BuiltInTheme::Value)
