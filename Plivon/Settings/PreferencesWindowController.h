#pragma once
// The settings window: a window of its own, titled "Settings", with a toolbar of panes ("SettingsToolbar"), one
// item per pane, each showing its pane in place of the one before. The Permissions pane is offered only inside an
// application sandbox; the window opens on Permissions there and on Appearance outside.
//
// Lifecycle: the application delegate makes one controller at the first request to show the window and keeps it
// until the process ends. Closing the window only hides it: the next request shows the same window with the pane
// shown last, at the place it had. Every pane change builds the pane anew (also choosing the item of the pane
// already shown), so whatever a pane holds only in itself (a list selection, a choice not yet applied) is dropped;
// what the panes store stays.
//
// Size: the window cannot be resized. It takes the size of the pane it shows, at the scale of its screen, so no pane
// floats in empty room, as far as the screen has room for it with the window's frame: a pane taller than that keeps
// its size and layout and scrolls. Its top-left corner stays where it is when the pane changes, unless the window
// would then stand out of the screen's available area; it opens centred there, its title bar on the screen.
//
// Keys: Esc and Ctrl+W close it while it is the active window.
//
// Threads: the GUI thread only.

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QActionGroup;
class QScrollArea;
class QToolBar;

namespace Plivon {

class DesktopServices;
class PlayerViewModel;
class SandboxBookmarkManager;
class SettingsStore;
class UserSettings;

class PreferencesWindowController final : public QObject {
    Q_OBJECT

public:
    /// The panes, in toolbar order. The raw value is the toolbar item's identifier and label.
    class PreferencePane {
    public:
        enum Value : uint8_t {
            permissions, ///< "Permissions", symbol "shield.lefthalf.filled"
            playback,    ///< "Playback", symbol "play.circle"
            buffering,   ///< "Buffering", symbol "memorychip"
            appearance,  ///< "Appearance", symbol "paintbrush"
        };
        constexpr PreferencePane(Value value) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static constexpr std::array<Value, 4> allCases{permissions, playback, buffering, appearance};
        /// Exact, case-sensitive match of a raw value; absent for any other text.
        static std::optional<PreferencePane> fromRawValue(std::string_view rawValue);
        std::string_view rawValue() const;
        /// The name of the toolbar item's symbol.
        const char* icon() const;

    private:
        Value value_;
    };

    /// The panes offered, in toolbar order: all four inside a sandbox, the last three outside.
    static std::vector<PreferencePane> availablePanes(bool sandboxed);
    /// The pane the window opens on: Permissions inside a sandbox, Appearance outside.
    static PreferencePane firstPane(bool sandboxed);
    /// The size of a pane at a screen scale: the window's content while the pane is shown, where it has room.
    static QSize paneSize(PreferencePane pane, double displayScale);

    /// Builds the window (hidden) and shows the first pane. Everything passed in must outlive the controller.
    PreferencesWindowController(PlayerViewModel& playerVM, const UserSettings& uiSettings, SettingsStore& settings,
                                SandboxBookmarkManager& bookmarkManager, DesktopServices& desktop, bool sandboxed);
    ~PreferencesWindowController() override;

    QMainWindow* window() const { return window_; }
    QToolBar* toolbar() const { return toolbar_; }
    PreferencePane currentPane() const { return currentPane_; }
    /// The pane's view now shown.
    QWidget* currentPaneView() const { return paneView_; }
    /// The window's content: the pane in a scroll area.
    QScrollArea* paneArea() const { return content_; }
    /// The room for the window's content below the toolbar on its screen, with its frame.
    QSize contentRoom() const;
    /// The scale the panes are laid out for: the window's screen's, unless overridden.
    double displayScale() const;
    /// Lays the panes out for this scale instead of the screen's (to render them for another screen); absent: the
    /// screen's again.
    void setDisplayScaleOverride(std::optional<double> scale);

    /// The available area of the window's screen (the screen less its panels), unless overridden.
    QRect screenArea() const;
    /// Fits the window to a screen of this available area instead of its own (to render it for another screen);
    /// absent: its own screen's again.
    void setScreenAreaOverride(std::optional<QRect> area);

    /// Shows the window (back from minimized), makes it the active window and raises it.
    void showWindow();
    /// Builds the pane and shows it in place of the current one; selects its toolbar item.
    void showPane(PreferencePane pane);
    /// The action of every toolbar item: shows the pane the identifier names; nothing for any other identifier.
    void toolbarItemSelected(const QString& identifier);

private:
    class SettingsWindow;

    void setupToolbar();
    /// The window's size and the Appearance pane follow the scale.
    void displayScaleChanged();
    /// Gives the window's content the size of the pane shown, as far as the screen has room, and brings the window
    /// with its frame into the screen's available area.
    void fitToPane();

    PlayerViewModel& playerVM_;
    const UserSettings& uiSettings_;
    SettingsStore& settings_;
    SandboxBookmarkManager& bookmarkManager_;
    DesktopServices& desktop_;
    bool sandboxed_;

    QPointer<QMainWindow> window_;
    QScrollArea* content_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QActionGroup* items_ = nullptr;
    QWidget* paneView_ = nullptr;
    PreferencePane currentPane_ = PreferencePane::appearance;
    std::optional<double> displayScaleOverride_;
    std::optional<QRect> screenAreaOverride_;
    double laidOutScale_ = 0;
};

} // namespace Plivon
