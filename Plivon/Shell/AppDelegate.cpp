#include "Plivon/Shell/AppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Platform/OpenTarget.h"
#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Platform/StoredSettings.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/Settings/PreferencesWindowController.h"
#include "Plivon/Shell/AboutPlivonWindowController.h"
#include "Plivon/Shell/DarkAppearance.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/MainWindow.h"
#include "Plivon/Shell/PlaybackMenu.h"
#include "Plivon/Shell/ViewMenu.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/PathLookup.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

using PlivonKit::Url;

namespace Plivon {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("AppDelegate");
    return instance;
}

QString displayPath(const Url& url)
{
    return QFile::decodeName(url.path().c_str());
}

PlivonKit::AudioDiscBuild::Kind kindOf(const OpenTarget& target)
{
    return target.kind == OpenTarget::Kind::folder ? PlivonKit::AudioDiscBuild::Kind::albumFolder
                                                   : PlivonKit::AudioDiscBuild::Kind::cueSheet;
}

/// Keeps the folder a disc came from, for the next open panel, whichever way it came (a panel, a drop, the command
/// line, Open Recent): a cue sheet's folder, or the folder that holds a folder disc (so the next panel shows it among
/// its neighbours).
void storeLastOpenedFolder(SettingsStore& settings, const Url& chosen)
{
    const QByteArray bytes = QByteArray::fromStdString(chosen.path());
    const QString path = QFile::decodeName(bytes);
    // The settings file holds text: a path that is not valid UTF-8 would come back as another one.
    if (QFile::encodeName(path) != bytes) {
        return;
    }
    const QString folder = QFileInfo(QDir::cleanPath(path)).absolutePath();
    settings.setLastOpenedFolder(folder);
}

} // namespace

struct AppDelegate::DiscBuild {
    PlivonKit::AudioDiscBuild::Kind kind = PlivonKit::AudioDiscBuild::Kind::cueSheet;
    Url url;
    /// Held by its worker and by the hand-over of its result, which holds this record: weakly here.
    std::weak_ptr<PlivonKit::AudioDiscBuild> build;
    /// The request its turn gave it; absent until then.
    std::optional<uint64_t> request;
    /// The build's outcome; absent while it runs.
    std::optional<PlivonKit::AudioDiscBuild::Result> result;

    void cancel() const
    {
        if (const auto running = build.lock()) {
            running->cancel();
        }
    }
};

/// A pass of paths while its worker looks them up and starts the builds of those that pass, ahead of their turn.
/// Shared with that worker.
struct AppDelegate::PendingPass {
    std::mutex mutex; // protects the fields below
    /// No build is started any more, and those started were cancelled.
    bool cancelled = false;
    /// The builds the worker started, in the order of their paths.
    std::vector<std::shared_ptr<DiscBuild>> builds;

    /// A newer request came: nobody waits for its discs.
    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        for (const auto& build : builds) {
            build->cancel();
        }
    }
};

/// What the worker of a pass found of one path.
struct AppDelegate::CheckedPath {
    /// The path with its "." and ".." resolved.
    QByteArray path;
    /// What it names; absent when it cannot be opened.
    std::optional<OpenTarget> target;
    /// Why it cannot be opened.
    std::exception_ptr error;
};

struct AppDelegate::WaitingPassAlert {
    uint64_t request = 0;
    std::vector<AlertText::Failure> failures;
    /// Where the failures of that request go among the others: after those of the paths before it.
    size_t position = 0;
    /// The name of the path whose turn made the request.
    QString name;
};

AppDelegate::AppDelegate(PlivonKit::AudioDiscPlayer& player, std::shared_ptr<PlivonKit::MainExecutor> mainExecutor,
                         DesktopServices& desktop, QObject* parent)
    : QObject(parent), player_(player), mainExecutor_(std::move(mainExecutor)), desktop_(desktop),
      sandboxed_(desktop.environmentValue(QString::fromLatin1(sandboxVariable)).has_value()),
      settings_(std::make_unique<SettingsStore>()),
      playerVM_(std::make_unique<PlayerViewModel>(player, *settings_)),
      uiSettings_(std::make_unique<UserSettings>(*settings_)),
      bookmarks_(std::make_unique<SandboxBookmarkManager>(*settings_))
{
    // Playback that stopped on audio it could not read gets the openers' alert. The signal comes from inside the
    // player's stop: the alert waits for the event loop, so no nested loop runs inside a player operation.
    connect(playerVM_.get(), &PlayerViewModel::playbackFailed, this,
            [this](const PlivonKit::AudioDiscPlayerError& error) {
                const AlertText text = AlertText::forError(error);
                QMetaObject::invokeMethod(this, [this, text] { presentAlert(text); }, Qt::QueuedConnection);
            });
    // Settings that cannot be written would be lost at quit without a word: the user hears of it once, from the
    // event loop (a write may happen inside a pane's reaction to a click).
    StoredSettings::setWriteFailureHandler([this](const QString& fileName) {
        QMetaObject::invokeMethod(
            this,
            [this, fileName] {
                if (!std::exchange(toldSettingsUnwritable_, true)) {
                    presentAlert(settingsUnwritableAlert(fileName));
                }
            },
            Qt::QueuedConnection);
    });
}

AlertText AppDelegate::settingsUnwritableAlert(const QString& fileName)
{
    return {QStringLiteral("Your settings can't be saved."),
            QStringLiteral("The settings file \u201C%1\u201D can't be written, so the settings you choose and the "
                           "window's place last only until Plivon quits.\n\nMake its folder writable, or free some "
                           "space on its disk, then change a setting again.")
                .arg(fileName)};
}

AppDelegate::~AppDelegate()
{
    StoredSettings::setWriteFailureHandler(nullptr);
    // Nobody will take their discs: their files go back now.
    if (pendingPass_) {
        pendingPass_->cancel();
    }
    if (currentBuild_) {
        currentBuild_->cancel();
    }
    for (const auto& build : earlyBuilds_) {
        build->cancel();
    }
    // The menus and the windows refer to the view model and the settings: they go first.
    settingsWindowController_.reset();
    aboutWindowController_.reset();
    playbackMenu_.reset();
    viewMenu_.reset();
    mainMenu_.reset();
    delete window_.data();
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (window_) {
        return;
    }
    if (sandboxed_) {
        bookmarks_->restoreFolderAccess();
    }
    StoredSettings::checkWritable();
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applyDarkAppearance(*application);
        // Only the main window ends the application (below), never the last of the other windows.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    playerView_ = new PlayerView(*uiSettings_, *playerVM_, *this, desktop_);
    window_ = new MainWindow(*settings_, playerView_);
    mainMenu_ = std::make_unique<MainMenu>(*window_->menuBar(), *this);
    viewMenu_ = std::make_unique<ViewMenu>(window_->menuBar(), *playerVM_, *uiSettings_);
    playbackMenu_ = std::make_unique<PlaybackMenu>(window_->menuBar(), *playerVM_);
    // Requested from the event loop, so the close has finished first.
    connect(window_, &MainWindow::closed, this, &AppDelegate::terminationRequested, Qt::QueuedConnection);

    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::applicationWillTerminate()
{
    if (window_ && window_->isVisible()) {
        window_->saveFrame();
    }
    const bool hadDisc = playerVM_->disc() != nullptr;
    playerVM_->eject();
    logger().info(hadDisc ? "Quitting: the disc is ejected" : "Quitting: no disc was inserted");
}

void AppDelegate::terminate()
{
    if (window_) {
        window_->close();
    } else {
        Q_EMIT terminationRequested();
    }
}

void AppDelegate::showAboutPlivonWindow()
{
    if (!aboutWindowController_) {
        aboutWindowController_ = std::make_unique<AboutPlivonWindowController>(desktop_);
    }
    aboutWindowController_->showWindow();
}

void AppDelegate::showSettingsWindow()
{
    if (!settingsWindowController_) {
        settingsWindowController_ = std::make_unique<PreferencesWindowController>(
            *playerVM_, *uiSettings_, *settings_, *bookmarks_, desktop_, sandboxed_);
    }
    settingsWindowController_->showWindow();
}

// MARK: - The open panels

void AppDelegate::openDocument()
{
    OpenPanelRequest request = OpenPanelRequest::cueSheet();
    request.startDirectory = settings_->lastOpenedFolder();
    beginPanel(request, [this](std::optional<Url> chosen) {
        if (!chosen) {
            return;
        }
        storeLastOpenedFolder(*settings_, *chosen);
        // Only inside the sandbox can a chosen cue sheet lie in a folder the application may not read.
        if (sandboxed_) {
            openCueSheetWithAccessCheck(*chosen);
        } else {
            openCueSheet(*chosen);
        }
    });
}

void AppDelegate::openFolderAsDisc()
{
    OpenPanelRequest request = OpenPanelRequest::audioFolder();
    request.startDirectory = settings_->lastOpenedFolder();
    beginPanel(request, [this](std::optional<Url> chosen) {
        if (!chosen) {
            return;
        }
        storeLastOpenedFolder(*settings_, *chosen);
        const Url folder = chosen->withDirectoryFlag(true);
        QMetaObject::invokeMethod(this, [this, folder] { openFolder(folder); }, Qt::QueuedConnection);
    });
}

void AppDelegate::beginPanel(OpenPanelRequest request, DesktopServices::PanelCompletion completion)
{
    if (panelStarting_) {
        return; // the panel asked for before is on its way
    }
    const QString folder = request.startDirectory;
    if (folder.isEmpty() || startFoldersLookedUp_.contains(folder)) {
        // No folder, or one whose last lookup has not answered yet (a share that hangs): the home folder.
        request.startDirectory.clear();
        desktop_.beginOpenPanel(request, this, std::move(completion));
        return;
    }
    panelStarting_ = true;
    startFoldersLookedUp_.insert(folder);
    // Whichever comes first, the answer or the end of the patience, begins the panel.
    auto begin = std::make_shared<std::function<void(bool)>>(
        [this, request, completion = std::move(completion), begun = false](bool isFolder) mutable {
            if (std::exchange(begun, true)) {
                return;
            }
            panelStarting_ = false;
            if (!isFolder) {
                request.startDirectory.clear();
            }
            desktop_.beginOpenPanel(request, this, std::move(completion));
        });
    const std::string path = QFile::encodeName(folder).toStdString();
    OffThreadLookup::run<bool>(
        this, [path] { return PlivonKit::PathLookup::isDirectory(path); },
        [this, folder, begin](bool isFolder) {
            startFoldersLookedUp_.erase(folder);
            (*begin)(isFolder);
        });
    QTimer::singleShot(panelFolderPatienceMs, this, [begin] { (*begin)(false); });
}

void AppDelegate::requestFolderAccess(const Url& proposedFolder, std::function<void()> continuation)
{
    beginPanel(OpenPanelRequest::grantFolderAccess(displayPath(proposedFolder)),
               [this, continuation = std::move(continuation)](std::optional<Url> chosen) {
                   if (!chosen) {
                       return;
                   }
                   // The chosen folder is granted as chosen; it need not be the proposed one.
                   // The continuation waits until the folder has been looked up; it runs either way, and an opening
                   // that cannot read its files says so.
                   bookmarks_->addFolderAccess(chosen->withDirectoryFlag(true), [continuation](bool) {
                       if (continuation) {
                           continuation();
                       }
                   });
               });
}

void AppDelegate::openCueSheetWithAccessCheck(const Url& cueSheet)
{
    if (bookmarks_->hasFolderAccess(cueSheet)) {
        openCueSheet(cueSheet);
        return;
    }
    QPointer<AppDelegate> self(this);
    requestFolderAccess(cueSheet.deletingLastPathComponent(), [self, cueSheet] {
        if (self) {
            self->openCueSheet(cueSheet);
        }
    });
}

// MARK: - Drops, paths from outside, Open Recent

void AppDelegate::openDroppedItem(const Url& item)
{
    startPass({QByteArray::fromStdString(item.path())}, true);
}

void AppDelegate::openPaths(const QByteArrayList& absolutePaths)
{
    startPass(absolutePaths, false);
}

void AppDelegate::startPass(const QByteArrayList& absolutePaths, bool dropped)
{
    if (absolutePaths.isEmpty()) {
        return;
    }
    // A new disc is asked for: the build of the one before is cancelled now, whatever the lookups find.
    takeRequest();
    auto pass = std::make_shared<PendingPass>();
    pendingPass_ = pass;
    // The worker checks the paths and, for paths from outside, starts building the disc of each that passes, so
    // that at launch its files are read while the window is built; the pass below takes those builds over. A drop
    // is built at its turn, inside the sandbox only once its folder is granted.
    const bool buildAhead = !dropped;
    const QPointer<AppDelegate> self(this);
    OffThreadLookup::run<std::vector<CheckedPath>>(
        this,
        [absolutePaths, buildAhead, pass, self, executor = mainExecutor_] {
            std::vector<CheckedPath> checked;
            for (const QByteArray& path : absolutePaths) {
                CheckedPath found{path, std::nullopt, nullptr};
                try {
                    found.path = absoluteCommandLinePath(path, {});
                    found.target = OpenTarget::check(found.path);
                    if (buildAhead) {
                        std::lock_guard lock(pass->mutex);
                        if (!pass->cancelled) {
                            pass->builds.push_back(startBuild(kindOf(*found.target), found.target->url, executor, self));
                        }
                    }
                } catch (...) {
                    found.error = std::current_exception();
                }
                checked.push_back(std::move(found));
            }
            return checked;
        },
        [this, pass, dropped](std::vector<CheckedPath> checked) { runPass(pass, checked, dropped); });
}

void AppDelegate::runPass(const std::shared_ptr<PendingPass>& pass, const std::vector<CheckedPath>& paths,
                          bool dropped)
{
    if (pendingPass_ != pass) {
        return; // a newer request came while the paths were looked up: their builds are cancelled already
    }
    pendingPass_ = nullptr;
    const std::vector<std::shared_ptr<DiscBuild>> earlyBuilds = pass->builds;
    earlyBuilds_.insert(earlyBuilds_.end(), earlyBuilds.begin(), earlyBuilds.end());
    // One pass for the whole list: what fails on the way is told in one alert at its end, however long the list.
    std::vector<AlertText::Failure> failures;
    collectedFailures_ = &failures;
    std::optional<WaitingPassAlert> last;
    for (const CheckedPath& path : paths) {
        const size_t before = failures.size();
        const uint64_t request = openRequest_;
        try {
            if (path.error) {
                std::rethrow_exception(path.error);
            }
            if (path.target->kind == OpenTarget::Kind::folder) {
                openFolder(path.target->url);
            } else if (dropped && sandboxed_) {
                // As after the open panel: the folder is checked only where access can be missing.
                openCueSheetWithAccessCheck(path.target->url);
            } else {
                openDiscURL(path.target->url);
            }
        } catch (...) {
            showAlert(std::current_exception());
        }
        const QString name = QFileInfo(QFile::decodeName(path.path)).fileName();
        for (size_t index = before; index < failures.size(); ++index) {
            failures[index].name = name;
        }
        if (openRequest_ != request) {
            last = WaitingPassAlert{openRequest_, {}, failures.size(), name};
        }
    }
    // A build no turn took (a later path of the list won) is cancelled.
    std::erase_if(earlyBuilds_, [&earlyBuilds](const std::shared_ptr<DiscBuild>& build) {
        if (std::find(earlyBuilds.begin(), earlyBuilds.end(), build) == earlyBuilds.end()) {
            return false;
        }
        build->cancel();
        return true;
    });
    collectedFailures_ = nullptr;
    // The disc of the last request may still fail: its failure belongs in this pass's alert.
    if (last && currentBuild_ && currentBuild_->request == last->request) {
        last->failures = std::move(failures);
        waitingPassAlert_ = std::make_unique<WaitingPassAlert>(std::move(*last));
        return;
    }
    if (!failures.empty()) {
        presentAlert(AlertText::forFailures(failures));
    }
}

void AppDelegate::activate(const QByteArrayList& absolutePaths)
{
    if (window_) {
        // Raising and activating leave a minimized window minimized.
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    openPaths(absolutePaths);
}

void AppDelegate::openRecentDocument(const Url& cueSheet)
{
    openPaths({QByteArray::fromStdString(cueSheet.path())});
}

// MARK: - The openers

void AppDelegate::openCueSheet(const Url& cueSheet)
{
    QMetaObject::invokeMethod(this, [this, cueSheet] { openDiscURL(cueSheet); }, Qt::QueuedConnection);
}

void AppDelegate::openDiscURL(const Url& cueSheet)
{
    openWithBuild(PlivonKit::AudioDiscBuild::Kind::cueSheet, cueSheet, takeRequest());
}

void AppDelegate::openFolder(const Url& folder)
{
    openWithBuild(PlivonKit::AudioDiscBuild::Kind::albumFolder, folder, takeRequest());
}

uint64_t AppDelegate::takeRequest()
{
    if (pendingPass_) {
        // Its paths are still being looked up: whatever they find, nobody waits for their discs.
        pendingPass_->cancel();
        pendingPass_ = nullptr;
    }
    if (currentBuild_) {
        // Nobody waits for its disc any more: its files go back at once.
        currentBuild_->cancel();
        currentBuild_ = nullptr;
    }
    if (waitingPassAlert_) {
        // The disc it waited for is dropped now; what failed before is told, from the event loop.
        const std::unique_ptr<WaitingPassAlert> pass = std::move(waitingPassAlert_);
        if (!pass->failures.empty()) {
            const AlertText text = AlertText::forFailures(pass->failures);
            QMetaObject::invokeMethod(this, [this, text] { presentAlert(text); }, Qt::QueuedConnection);
        }
    }
    return ++openRequest_;
}

std::shared_ptr<AppDelegate::DiscBuild> AppDelegate::startBuild(PlivonKit::AudioDiscBuild::Kind kind, const Url& url,
                                                                const std::shared_ptr<PlivonKit::MainExecutor>& executor,
                                                                const QPointer<AppDelegate>& self)
{
    auto build = std::make_shared<DiscBuild>();
    build->kind = kind;
    build->url = url;
    const bool cueSheet = kind == PlivonKit::AudioDiscBuild::Kind::cueSheet;
    logger().info((cueSheet ? "Building the disc of the cue sheet " : "Building the disc of the folder ") + url.path());
    // The completion holds the record until it has run: a build nobody takes is dropped with it.
    build->build = PlivonKit::AudioDiscBuild::start(kind, url, executor,
                                                    [self, build](PlivonKit::AudioDiscBuild::Result result) {
                                                        build->result = std::move(result);
                                                        // Before its turn, the turn takes the result.
                                                        if (self && build->request) {
                                                            self->discBuilt(*build);
                                                        }
                                                    });
    return build;
}

void AppDelegate::openWithBuild(PlivonKit::AudioDiscBuild::Kind kind, const Url& url, uint64_t request)
{
    std::shared_ptr<DiscBuild> build;
    const auto early = std::find_if(earlyBuilds_.begin(), earlyBuilds_.end(), [&](const auto& candidate) {
        return candidate->kind == kind && candidate->url.path() == url.path();
    });
    if (early != earlyBuilds_.end()) {
        build = *early;
        earlyBuilds_.erase(early);
    } else {
        build = startBuild(kind, url, mainExecutor_, this);
    }
    build->request = request;
    currentBuild_ = build;
    if (build->result) {
        discBuilt(*build);
    }
}

void AppDelegate::discBuilt(DiscBuild& build)
{
    const PlivonKit::AudioDiscBuild::Result& result = *build.result;
    const uint64_t request = *build.request;
    if (currentBuild_.get() == &build) {
        currentBuild_ = nullptr;
    }
    const bool cueSheet = build.kind == PlivonKit::AudioDiscBuild::Kind::cueSheet;
    if (!cueSheet && result.source().kind() == PlivonKit::AudioDisc::Source::Kind::cueSheet) {
        // An album folder with its cue sheet is that cue sheet's disc: its pregaps, chapters and titles live there.
        logger().info("The folder " + build.url.path() + " holds one cue sheet, '" +
                      result.source().url().lastPathComponent() + "': opening it instead");
    }
    // A newer request cancelled this build, so its result is also a cancelled one: the request alone decides.
    if (request != openRequest_) {
        logger().info((cueSheet ? "Dropped the disc of the cue sheet " : "Dropped the disc of the folder ") +
                      build.url.path() + ": a newer disc was asked for");
        return;
    }
    // The alert of the pass that asked for this disc waits for it.
    std::unique_ptr<WaitingPassAlert> pass;
    std::vector<AlertText::Failure> failures;
    if (waitingPassAlert_ && waitingPassAlert_->request == request) {
        pass = std::move(waitingPassAlert_);
        collectedFailures_ = &failures;
    }
    if (result.error()) {
        showAlert(result.error());
    } else {
        insertBuiltDisc(build, result);
    }
    if (pass) {
        collectedFailures_ = nullptr;
        for (auto& failure : failures) {
            failure.name = pass->name;
        }
        pass->failures.insert(pass->failures.begin() + static_cast<std::ptrdiff_t>(pass->position),
                              failures.begin(), failures.end());
        if (!pass->failures.empty()) {
            presentAlert(AlertText::forFailures(pass->failures));
        }
    }
}

void AppDelegate::insertBuiltDisc(const DiscBuild& build, const PlivonKit::AudioDiscBuild::Result& result)
{
    if (!insert([&] { playerVM_->insertDisc(result.disc(), false); })) {
        return;
    }
    if (result.source().kind() == PlivonKit::AudioDisc::Source::Kind::cueSheet) {
        const Url& cueSheet = result.source().url();
        logger().info("Inserted the disc of the cue sheet " + cueSheet.path());
        desktop_.noteRecentDocument(cueSheet);
        storeLastOpenedFolder(*settings_, cueSheet);
    } else {
        logger().info("Inserted the disc of the folder " + build.url.path());
        storeLastOpenedFolder(*settings_, build.url);
    }
}

bool AppDelegate::insert(const std::function<void()>& insertion)
{
    try {
        insertion();
        return true;
    } catch (...) {
        showAlert(std::current_exception());
        return false;
    }
}

void AppDelegate::showAlert(const std::exception_ptr& error)
{
    const AlertText text = AlertText::forError(error);
    if (collectedFailures_ != nullptr) {
        collectedFailures_->push_back({QString(), text});
        return;
    }
    presentAlert(text);
}

void AppDelegate::presentAlert(const AlertText& text)
{
    // The alert is modal: what fails while it is up (a second launch's paths, a folder disc) waits for it to close
    // and is then told in one alert, never in a dialog on top of a dialog.
    if (alertShowing_) {
        waitingAlerts_.push_back({QString(), text});
        return;
    }
    alertShowing_ = true;
    desktop_.showCriticalAlert(text);
    while (!waitingAlerts_.empty()) {
        const std::vector<AlertText::Failure> waiting = std::exchange(waitingAlerts_, {});
        desktop_.showCriticalAlert(AlertText::forFailures(waiting));
    }
    alertShowing_ = false;
}

} // namespace Plivon
