#pragma once
// The main window's menu bar: "Plivon" (About Plivon, Settings…, Quit Plivon), "File" (the two open panels and Open
// Recent), "View" (the full-screen item) and "Window" (Minimize, Zoom); the "Playback" menu puts itself before
// "Window". Menus are found by their exact titles, so the parts of the application that add items (the Playback and
// View commands, the About and settings windows) look them up with menuTitled() and add their own actions.
//
// Open Recent shows the recent documents as last checked: whether they still exist is looked up off the GUI thread.
//
// Key equivalents: Command becomes Ctrl and Option becomes Alt. "Quit Plivon" and "Settings…" work from every
// window of the application; the others while the main window is active.

#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <vector>

#include "PlivonKit/Platform/Url.h"

class QAction;
class QMenu;
class QMenuBar;

namespace Plivon {

class AppDelegate;

class MainMenu final : public QObject {
    Q_OBJECT

public:
    /// The object name of the full-screen item, by which other parts find it (its key can be any).
    static constexpr const char* fullScreenActionName = "toggleFullScreen";

    /// Builds the menus in `menuBar`, their actions sent to `delegate`; both must outlive the menu.
    MainMenu(QMenuBar& menuBar, AppDelegate& delegate);

    /// The top-level menu whose title is exactly `title`; null when there is none.
    static QMenu* menuTitled(const QMenuBar& menuBar, const QString& title);

    QMenuBar& menuBar() const { return menuBar_; }

    /// "About Plivon": the About window.
    QAction* aboutAction() const { return about_; }
    /// "Settings…" (Ctrl+,): the settings window.
    QAction* settingsAction() const { return settings_; }
    /// "Quit Plivon" (Ctrl+Q).
    QAction* quitAction() const { return quit_; }
    /// "Open…" (Ctrl+O): the cue-sheet open panel.
    QAction* openAction() const { return open_; }
    /// "Open Folder as Disc…" (Ctrl+Shift+O): the folder open panel.
    QAction* openFolderAction() const { return openFolder_; }
    /// "Open Recent": the recent cue sheets, rebuilt each time it opens.
    QMenu* openRecentMenu() const { return openRecent_; }
    /// "Enter Full Screen" / "Exit Full Screen" (F11).
    QAction* fullScreenAction() const { return fullScreen_; }

    /// Fills "Open Recent" from the recent documents at once: one item per cue sheet (its file name) that the last
    /// check did not find gone, then "Clear Menu". Then checks off the GUI thread which of them still exist (a
    /// lookup on a share that lost its server may never answer, so the menu never waits for it) and, when that
    /// changes what the menu shows, fills it again.
    void rebuildOpenRecentMenu();

private:
    void buildApplicationMenu();
    /// The items of "Open Recent": the documents not known to be gone.
    void fillOpenRecentMenu(const std::vector<PlivonKit::Url>& documents);
    void buildFileMenu();
    void buildViewMenu();
    void buildWindowMenu();

    QMenuBar& menuBar_;
    AppDelegate& delegate_;
    QAction* about_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* open_ = nullptr;
    QAction* openFolder_ = nullptr;
    QMenu* openRecent_ = nullptr;
    QAction* fullScreen_ = nullptr;
    /// Paths of recent documents the last check of each found missing (or not a file).
    std::set<std::string> goneRecentDocuments_;
    /// A check of the recent documents runs and has not answered.
    bool checkingRecentDocuments_ = false;
};

} // namespace Plivon
