#pragma once
// The application delegate: it owns the objects the windows share, builds the main window, and is where every road
// to a disc ends.
//
// Lifecycle: main makes the delegate with the configured player, the main executor and the desktop services (all
// outliving it); the delegate makes the settings store, the view model, the interface settings and the folder-grant
// manager, and hands them to the views it builds. applicationDidFinishLaunching() runs once: it restores folder
// grants (in the sandbox), makes the application dark, builds the main window with the player view and the menu bar
// (the View menu's items, whose toggles the toolbar shares, then the Playback menu), and shows the window.
// Closing the main window (or Quit Plivon) asks for termination through `terminationRequested`, after the close has
// finished; applicationWillTerminate() then ejects the disc. Closing any other window never ends the application.
//
// Opening discs: the open panels, drops, the command line, a second launch and Open Recent all end in openDiscURL
// (a cue sheet) or openFolder (a folder; an album folder with exactly one cue sheet opens that sheet). Either disc
// is built on a worker (PlivonKit::AudioDiscBuild), which reads the sheet, lists the folder and opens every audio
// file, and is posted back: the GUI thread opens none of them, and looks none of the user's paths up either (a
// lookup on a share that lost its server waits as long as a read): a dropped path, a path from outside or from Open
// Recent is checked on a worker (OffThreadLookup), and so is the folder an open panel starts in.
// Each opening takes a new request number and cancels the build of the one before, which gives its files back at
// once; a disc that arrives after a newer request is dropped, and so are the lookups of paths overtaken by one. The
// worker that checks the paths from outside starts building the disc of each that passes at once (so that at launch
// their files are read while the window is built), and each path's turn in its pass takes over that build instead
// of starting one. A disc that loads is inserted stopped; one that fails shows one critical
// alert. A disc that was inserted but cannot play (its audio stream cannot be set up, the audio device does not
// start) is ejected before the alert. A cue sheet that loads is noted in the recent documents; a failed one and a
// folder never are. The cue-sheet and folder panels start in the folder their last choice lay in
// ("LastOpenedFolder"), while it is one: it is looked up first, and a lookup that has not answered within
// panelFolderPatienceMs leaves the panel to start in the home folder.
//
// Alerts: paths from outside are opened in one pass whose failures share one alert (which waits for the disc of
// the pass's last request, unless a newer request comes first), and an alert never opens on top of another: what
// fails while one is up waits for it to close.
//
// Playback failures: when the player stops because the disc's audio cannot be read any more, the same critical
// alert shows the player's error, once per such stop, from the event loop; the disc stays loaded.
//
// Settings: a settings file that cannot be written (found at launch or at a write) is told once per run.
//
// Threads: the GUI thread only; the disc builds run on workers of the disc model, their results come back through
// the main executor; the lookups of paths run on workers of their own and come back from the event loop.

#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Shell/MainWindow.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "PlivonKit/Disc/AudioDiscBuild.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {
class AudioDiscPlayer;
class MainExecutor;
} // namespace PlivonKit

namespace Plivon {

class DesktopServices;
class AboutPlivonWindowController;
class MainMenu;
class PlaybackMenu;
class PlayerView;
class PlayerViewModel;
class PreferencesWindowController;
class SandboxBookmarkManager;
class SettingsStore;
class UserSettings;
class ViewMenu;

class AppDelegate final : public QObject, public DiscOpenActions {
    Q_OBJECT

public:
    /// The environment variable whose presence means the application runs in a sandbox.
    static constexpr const char* sandboxVariable = "APP_SANDBOX_CONTAINER_ID";
    /// How long an open panel waits for the lookup of the folder it starts in before it starts in the home folder.
    static constexpr int panelFolderPatienceMs = 500;

    /// `player` (configured), `mainExecutor` (where folder discs come back to) and `desktop` must outlive the
    /// delegate. The sandbox flag is read once, here, from the desktop's environment.
    AppDelegate(PlivonKit::AudioDiscPlayer& player, std::shared_ptr<PlivonKit::MainExecutor> mainExecutor,
                DesktopServices& desktop, QObject* parent = nullptr);
    ~AppDelegate() override;

    PlivonKit::AudioDiscPlayer& player() const { return player_; }
    SettingsStore& settings() const { return *settings_; }
    PlayerViewModel& playerViewModel() const { return *playerVM_; }
    UserSettings& userSettings() const { return *uiSettings_; }
    SandboxBookmarkManager& bookmarkManager() const { return *bookmarks_; }
    DesktopServices& desktopServices() const { return desktop_; }
    /// The environment held APP_SANDBOX_CONTAINER_ID (any value) when the delegate was made.
    bool isSandboxed() const { return sandboxed_; }

    /// The main window and its parts; null before applicationDidFinishLaunching.
    MainWindow* discPlayerWindow() const { return window_; }
    PlayerView* playerView() const { return playerView_; }
    MainMenu* mainMenu() const { return mainMenu_.get(); }
    /// The View menu's toggles and choices, and the Playback menu; null before applicationDidFinishLaunching.
    ViewMenu* viewMenu() const { return viewMenu_.get(); }
    PlaybackMenu* playbackMenu() const { return playbackMenu_.get(); }

    void applicationDidFinishLaunching();
    /// Ejects the disc (the application is ending) and keeps the main window's frame.
    void applicationWillTerminate();

    // Actions of the views and menus.
    void openDocument() override;
    void openFolderAsDisc() override;
    /// A dropped file or folder: checked on a worker as a path from outside, then opened (a cue sheet inside the
    /// sandbox after the folder-access check); anything else gets the alert.
    void openDroppedItem(const PlivonKit::Url& item) override;
    /// Paths from outside the application (the command line, a second launch), as the file system's bytes: a new
    /// request at once, then each path is checked on a worker without reading it (OpenTarget, ".." resolved) and
    /// opened as a cue sheet or a folder, in order, from the event loop, unless a newer request came meanwhile; a
    /// path that is neither gets the alert. The discs of those that pass start building on the worker, ahead of their
    /// turn.
    void openPaths(const QByteArrayList& absolutePaths);
    /// A second launch: brings the main window to the front (back from minimized) and opens its paths as above.
    void activate(const QByteArrayList& absolutePaths);
    /// A cue sheet chosen in Open Recent: checked like a path from outside, then opened.
    void openRecentDocument(const PlivonKit::Url& cueSheet);
    /// Quit Plivon: closes the main window, which ends the application.
    void terminate();
    /// Settings…: shows the settings window, made at the first request and kept until the end.
    void showSettingsWindow();
    /// The settings window's controller; null before the first showSettingsWindow.
    PreferencesWindowController* settingsWindowController() const { return settingsWindowController_.get(); }
    /// About Plivon: shows the About window, made at the first request and kept until the end.
    void showAboutPlivonWindow();
    /// The About window's controller; null before the first showAboutPlivonWindow.
    AboutPlivonWindowController* aboutWindowController() const { return aboutWindowController_.get(); }

    // The openers.
    /// Builds a cue sheet's disc off the GUI thread and inserts it into the player, stopped, unless a newer request
    /// came meanwhile; notes it in the recent documents, or shows the alert. A build of the sheet that openPaths
    /// started ahead of this turn is taken over, not started again.
    void openDiscURL(const PlivonKit::Url& cueSheet);
    /// The same for a folder's disc. A folder that holds exactly one cue sheet opens that cue sheet's disc instead,
    /// as openDiscURL does.
    void openFolder(const PlivonKit::Url& folder);
    /// openDiscURL from the event loop.
    void openCueSheet(const PlivonKit::Url& cueSheet);
    /// The "Grant Folder Access" panel, starting at `proposedFolder`: a chosen folder is granted and `continuation`
    /// runs; cancelling runs nothing.
    void requestFolderAccess(const PlivonKit::Url& proposedFolder, std::function<void()> continuation);

    /// The number of the latest open request (0 before the first).
    uint64_t openRequest() const { return openRequest_; }

    /// The alert shown once when the settings file cannot be written.
    static AlertText settingsUnwritableAlert(const QString& fileName);

Q_SIGNALS:
    /// The main window has closed: the application should end. Emitted from the event loop after the close.
    void terminationRequested();

private:
    /// A disc's build, with the request it serves once its turn has come.
    struct DiscBuild;
    /// A pass of paths while a worker looks them up.
    struct PendingPass;
    /// What that worker found of one path.
    struct CheckedPath;
    /// The failures of a pass of openPaths, waiting for the disc of its last request.
    struct WaitingPassAlert;

    /// The next request number. The build of the request before is cancelled (its result, when it comes, is
    /// dropped), and a pass alert that waited for it is shown.
    uint64_t takeRequest();
    /// Starts building a disc, on any thread; its result goes to `self`'s discBuilt once the build has its request.
    static std::shared_ptr<DiscBuild> startBuild(PlivonKit::AudioDiscBuild::Kind kind, const PlivonKit::Url& url,
                                                 const std::shared_ptr<PlivonKit::MainExecutor>& executor,
                                                 const QPointer<AppDelegate>& self);
    /// Gives a build (an early one of the same kind and path, else a new one) the request, and handles its result
    /// at once when it is there already.
    void openWithBuild(PlivonKit::AudioDiscBuild::Kind kind, const PlivonKit::Url& url, uint64_t request);
    /// Takes a request and hands the paths to a worker that checks them (and, unless they were dropped, starts
    /// building the discs of those that pass); runPass takes them on from its answer.
    void startPass(const QByteArrayList& absolutePaths, bool dropped);
    /// Opens the paths of a pass in order, unless a newer request came while they were looked up.
    void runPass(const std::shared_ptr<PendingPass>& pass, const std::vector<CheckedPath>& paths, bool dropped);
    /// Begins an open panel in its start folder once a worker found that folder to be one, else in the home folder
    /// (at once when the folder's last lookup has not answered; after panelFolderPatienceMs when this one does not).
    void beginPanel(OpenPanelRequest request, DesktopServices::PanelCompletion completion);
    /// The end of a build: inserts the disc unless a newer request came, or shows the build's error.
    void discBuilt(DiscBuild& build);
    /// Inserts a built disc; notes a cue sheet in the recent documents.
    void insertBuiltDisc(const DiscBuild& build, const PlivonKit::AudioDiscBuild::Result& result);
    /// Runs an insertion of the view model (which ejects a disc that cannot play); on failure shows the alert and
    /// answers false.
    bool insert(const std::function<void()>& insertion);
    /// The alert for an error; while openPaths runs, the error is kept for its one alert instead.
    void showAlert(const std::exception_ptr& error);
    /// Shows an alert, or, while one is up, keeps it for one alert after that one closes.
    void presentAlert(const AlertText& text);
    /// A cue sheet after the folder-access check: opened when its folder is granted, else after a grant.
    void openCueSheetWithAccessCheck(const PlivonKit::Url& cueSheet);

    PlivonKit::AudioDiscPlayer& player_;
    std::shared_ptr<PlivonKit::MainExecutor> mainExecutor_;
    DesktopServices& desktop_;
    bool sandboxed_ = false;

    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<PlayerViewModel> playerVM_;
    std::unique_ptr<UserSettings> uiSettings_;
    std::unique_ptr<SandboxBookmarkManager> bookmarks_;

    QPointer<MainWindow> window_;
    PlayerView* playerView_ = nullptr;
    std::unique_ptr<MainMenu> mainMenu_;
    std::unique_ptr<ViewMenu> viewMenu_;
    std::unique_ptr<PlaybackMenu> playbackMenu_;
    std::unique_ptr<PreferencesWindowController> settingsWindowController_;
    std::unique_ptr<AboutPlivonWindowController> aboutWindowController_;

    uint64_t openRequest_ = 0;
    /// The pass whose paths are being looked up, until its answer or a newer request; null otherwise.
    std::shared_ptr<PendingPass> pendingPass_;
    /// The build of the latest request until its result has been handled; null otherwise.
    std::shared_ptr<DiscBuild> currentBuild_;
    /// Early builds whose turn has not come yet, oldest first.
    std::vector<std::shared_ptr<DiscBuild>> earlyBuilds_;
    /// Where showAlert keeps failures while openPaths goes through its list; null otherwise.
    std::vector<AlertText::Failure>* collectedFailures_ = nullptr;
    std::unique_ptr<WaitingPassAlert> waitingPassAlert_;
    bool alertShowing_ = false;
    std::vector<AlertText::Failure> waitingAlerts_;
    bool toldSettingsUnwritable_ = false;
    /// A panel waits for the lookup of its start folder.
    bool panelStarting_ = false;
    /// Start folders whose lookup has not answered.
    std::set<QString> startFoldersLookedUp_;
};

} // namespace Plivon
