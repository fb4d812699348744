/*
 * Builds the Plivon, File, View and Window menus in the given bar and sends every action to the
 * application delegate. Other parts of the application later find these menus by exact title
 * through menuTitled. Open Recent is filled again each time it opens. It is filled at once from
 * the recent documents, less the paths in goneRecentDocuments_. A lookup away from the GUI thread
 * then refreshes that set. checkingRecentDocuments_ keeps at most one such lookup running.
 */
#include "Plivon/Shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Shell/AppDelegate.h"
#include "Plivon/Shell/MainWindow.h"
#include "PlivonKit/Platform/PathLookup.h"

namespace Plivon {

namespace {

/// Menu texts treat "&" as the mark of a mnemonic: a file name shows it as itself.
QString menuText(QString text)
{
    // For example, "Rock & Roll.cue" becomes "Rock && Roll.cue", which the menu shows with a
    // single "&".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

/// The window the Window menu acts on: the active one, else the main window.
QWidget* targetWindow(AppDelegate& delegate)
{
    // The active window can be a dialog or the settings window. With no active window, the
    // fallback can itself be null, which the callers check.
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return delegate.discPlayerWindow();
}

} // namespace

MainMenu::MainMenu(QMenuBar& menuBar, AppDelegate& delegate) : menuBar_(menuBar), delegate_(delegate)
{
    // No mnemonics in the titles: menus are found by their exact titles.
    buildApplicationMenu();
    // The build order is the left-to-right order in the bar. PlaybackMenu relies on "Window"
    // already being there, so it can insert itself before it.
    buildFileMenu();
    buildViewMenu();
    buildWindowMenu();
}

QMenu* MainMenu::menuTitled(const QMenuBar& menuBar, const QString& title)
{
    // This is a linear scan of the top-level items, and the first match wins. The compare is
    // exact, so a title carrying a mnemonic "&" would not match.
    for (QAction* action : menuBar.actions()) {
        if (action->menu() != nullptr && action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

void MainMenu::buildApplicationMenu()
{
    QMenu* menu = menuBar_.addMenu(QStringLiteral("Plivon"));
    about_ = menu->addAction(QStringLiteral("About Plivon"));
    // Menu roles only matter where Qt merges items into a platform application menu; elsewhere the
    // item stays where it was added.
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, [this] { delegate_.showAboutPlivonWindow(); });
    menu->addSeparator();
    settings_ = menu->addAction(QStringLiteral("Settings\u2026"));
    settings_->setMenuRole(QAction::PreferencesRole);
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings_, &QAction::triggered, this, [this] { delegate_.showSettingsWindow(); });
    menu->addSeparator();
    quit_ = menu->addAction(QStringLiteral("Quit Plivon"));
    quit_->setMenuRole(QAction::QuitRole);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit_, &QAction::triggered, this, [this] { delegate_.terminate(); });
}

void MainMenu::buildFileMenu()
{
    QMenu* menu = menuBar_.addMenu(QStringLiteral("File"));
    open_ = menu->addAction(QStringLiteral("Open\u2026"));
    open_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open_, &QAction::triggered, this, [this] { delegate_.openDocument(); });
    openFolder_ = menu->addAction(QStringLiteral("Open Folder as Disc\u2026"));
    openFolder_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(openFolder_, &QAction::triggered, this, [this] { delegate_.openFolderAsDisc(); });
    openRecent_ = menu->addMenu(QStringLiteral("Open Recent"));
    // The rebuild on aboutToShow is what keeps the list current. The call right after it fills the
    // menu once and starts the first existence check at construction.
    connect(openRecent_, &QMenu::aboutToShow, this, &MainMenu::rebuildOpenRecentMenu);
    rebuildOpenRecentMenu();
}

void MainMenu::rebuildOpenRecentMenu()
{
    const std::vector<PlivonKit::Url> documents = delegate_.desktopServices().recentDocuments();
    fillOpenRecentMenu(documents);
    // The flag is cleared only by the answer. While a lookup hangs, each opening still shows the
    // list, filtered by the last answer that did arrive.
    if (checkingRecentDocuments_) {
        return; // a check that has not answered (a share that hangs) is not asked again
    }
    checkingRecentDocuments_ = true;
    using Checked = std::vector<std::pair<std::string, bool>>;
    OffThreadLookup::run<Checked>(
        this,
        [documents] {
            Checked checked;
            for (const PlivonKit::Url& document : documents) {
                checked.emplace_back(document.path(), PlivonKit::PathLookup::isRegularFile(document.path()));
            }
            return checked;
        },
        [this](Checked checked) {
            checkingRecentDocuments_ = false;
            bool changed = false;
            for (const auto& [path, exists] : checked) {
                // An existing path leaves the set, and a missing one joins it. `changed` is set
                // only when the set really changed. For example, with {a} gone and an answer of a
                // exists and b missing, a is erased and b is inserted, so changed is true. An
                // answer matching the set leaves the open menu untouched.
                changed |= exists ? goneRecentDocuments_.erase(path) > 0 : goneRecentDocuments_.insert(path).second;
            }
            if (changed) {
                // The list is read again rather than reusing the checked copy, since it may have
                // changed while the lookup ran (for example, through Clear Menu).
                fillOpenRecentMenu(delegate_.desktopServices().recentDocuments());
            }
        });
}

void MainMenu::fillOpenRecentMenu(const std::vector<PlivonKit::Url>& documents)
{
    // clear() deletes the menu's own items, which also drops their connections before new ones are
    // made.
    openRecent_->clear();
    bool any = false;
    for (const PlivonKit::Url& document : documents) {
        if (goneRecentDocuments_.contains(document.path())) {
            continue;
        }
        any = true;
        // decodeName turns the 8-bit path into a QString, so the tooltip shows the full path.
        const QString path = QFile::decodeName(document.path().c_str());
        QAction* item = openRecent_->addAction(menuText(QFileInfo(path).fileName()));
        item->setToolTip(path);
        item->setStatusTip(path);
        // The Url is captured by value, so the item opens that document even after the list
        // changes.
        connect(item, &QAction::triggered, this, [this, document] { delegate_.openRecentDocument(document); });
    }
    openRecent_->setToolTipsVisible(true);
    openRecent_->addSeparator();
    QAction* clear = openRecent_->addAction(QStringLiteral("Clear Menu"));
    // Clear Menu is disabled when no item is shown, including when every recent document is known
    // to be gone.
    clear->setEnabled(any);
    connect(clear, &QAction::triggered, this, [this] {
        delegate_.desktopServices().clearRecentDocuments();
        // The rebuild shows the emptied list. It starts a check only if none is pending.
        rebuildOpenRecentMenu();
    });
}

void MainMenu::buildViewMenu()
{
    QMenu* menu = menuBar_.addMenu(QStringLiteral("View"));
    fullScreen_ = menu->addAction(QStringLiteral("Enter Full Screen"));
    // ViewMenu looks the item up by this name to place its own items before it.
    fullScreen_->setObjectName(QString::fromLatin1(fullScreenActionName));
    // F11 everywhere: the desktop's standard full-screen key is none on a plain X session and Ctrl+F11 on GNOME.
    fullScreen_->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreen_, &QAction::triggered, this, [this] {
        if (MainWindow* window = delegate_.discPlayerWindow()) {
            // XOR flips only the full-screen bit and keeps the other state bits, so a maximized
            // window is maximized again on leaving full screen.
            window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
        }
    });
    // The title says what the item will do, so it is read from the window each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        const MainWindow* window = delegate_.discPlayerWindow();
        const bool fullScreen = window != nullptr && window->isFullScreen();
        fullScreen_->setText(fullScreen ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
    });
}

void MainMenu::buildWindowMenu()
{
    QMenu* menu = menuBar_.addMenu(QStringLiteral("Window"));
    QAction* minimize = menu->addAction(QStringLiteral("Minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, this, [this] {
        if (QWidget* window = targetWindow(delegate_)) {
            window->showMinimized();
        }
    });
    QAction* zoom = menu->addAction(QStringLiteral("Zoom"));
    connect(zoom, &QAction::triggered, this, [this] {
        if (QWidget* window = targetWindow(delegate_)) {
            // Here too only one bit flips, so Zoom alternates between maximized and the normal
            // size.
            window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
        }
    });
}

} // namespace Plivon
