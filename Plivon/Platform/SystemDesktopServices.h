#pragma once
// The desktop services of a real session: Qt's message box and file dialog, the desktop's URL handlers, the
// org.freedesktop.FileManager1 service on the session bus, the clipboard and the freedesktop recent documents.
//
// Revealing files where no file manager answers on the bus opens their folders with the desktop's default
// application for folders, but never with this application (a folder opened here would replace the disc): without
// another one an alert says that no file manager was found. A web address that no program of the desktop opens
// (no web browser) gets the same kind of alert, rather than nothing.
//
// The open panels are Qt's file dialogs, which look up on the GUI thread, as they are made, the folders Qt remembers
// of earlier ones (QtFileDialogMemory). Before a panel is made those folders are looked up on workers, each on its
// own; those that have not answered within rememberedFolderPatienceMs (at once when an earlier panel's lookup of one
// has not answered yet) are forgotten first, and the panel comes without them. Each panel, as it goes, empties what
// Qt keeps of the folder it showed for the rest of the process.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "Plivon/Platform/DefaultApplication.h"
#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/RecentDocuments.h"

class QFileDialog;
class QMessageBox;

namespace Plivon {

class SystemDesktopServices final : public QObject, public DesktopServices {
    Q_OBJECT

public:
    /// How long the file manager may take to answer before its folders are opened instead.
    static constexpr int fileManagerTimeoutMs = 5000;

    /// `recentDocuments`: the list cue sheets are noted in; `bus`: where the file manager is asked.
    explicit SystemDesktopServices(RecentDocuments recentDocuments = RecentDocuments::forThisApplication(),
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    /// The window alerts and panels belong to (the main window); without one they stand alone.
    void setParentWindow(QWidget* window) { parentWindow_ = window; }

    /// Finds the application that opens folders; the desktop's default (DefaultApplication) unless replaced.
    using FolderApplicationLookup = std::function<std::optional<DefaultApplication>()>;
    void setFolderApplicationLookup(FolderApplicationLookup lookup) { folderApplication_ = std::move(lookup); }
    /// The alert shown when no application but this one opens folders.
    static AlertText noFileManagerAlert(bool folderApplicationIsThisOne);
    /// Whether a program of the desktop opens URLs of a scheme ("https"); the desktop's default handler (GIO's
    /// "x-scheme-handler/…" type) unless replaced.
    using SchemeHandlerLookup = std::function<bool(const QString& scheme)>;
    void setSchemeHandlerLookup(SchemeHandlerLookup lookup) { schemeHandler_ = std::move(lookup); }
    /// The alert shown when nothing opens a web address.
    static AlertText noBrowserAlert();
    /// How long a panel waits for the lookups of the folders Qt's file dialog remembers.
    static constexpr int rememberedFolderPatienceMs = 500;
    /// The alert shown when a panel cannot be made because a folder Qt remembers does not answer and Qt's settings
    /// file cannot be changed to forget it (`reason`).
    static AlertText panelMemoryAlert(const QString& reason);

    void showCriticalAlert(const AlertText& text) override;
    void beginOpenPanel(const OpenPanelRequest& request, QObject* context, PanelCompletion completion) override;
    std::optional<PlivonKit::Url> runOpenPanel(const OpenPanelRequest& request) override;
    bool openURL(const QUrl& url) override;
    void revealFiles(const std::vector<PlivonKit::Url>& files) override;
    void setClipboardText(const QString& text) override;
    void noteRecentDocument(const PlivonKit::Url& file) override;
    std::vector<PlivonKit::Url> recentDocuments() override;
    void clearRecentDocuments() override;
    BuildInfo buildInfo() const override;
    std::optional<QString> environmentValue(const QString& name) const override;

    /// The alert as showCriticalAlert shows it.
    static std::unique_ptr<QMessageBox> makeCriticalAlert(const AlertText& text, QWidget* parent);
    /// The file dialog as the open panels show it, made at once: the folders Qt remembers are looked up on this
    /// thread as it is made, so what Qt remembers must have been looked up before (as the panels do).
    static std::unique_ptr<QFileDialog> makeOpenPanel(const OpenPanelRequest& request, QWidget* parent);

private:
    void openFolders(const std::vector<PlivonKit::Url>& files);
    /// Looks up the folders Qt's file dialog remembers, but `startFolder` (the caller's to look up), each on a worker,
    /// forgets those that have not answered within the patience, and then calls `ready` with an empty text, or with
    /// why they could not be forgotten; at once (inside this call) when there is nothing to wait for, else from the
    /// event loop.
    void prepareQtsMemory(const QString& startFolder, std::function<void(QString failure)> ready);

    RecentDocuments recentDocuments_;
    QDBusConnection bus_;
    QPointer<QWidget> parentWindow_;
    FolderApplicationLookup folderApplication_;
    SchemeHandlerLookup schemeHandler_;
    /// Remembered folders whose lookup has not answered yet. GUI thread only, as the lookups' answers come.
    std::set<QString> rememberedFoldersLookedUp_;
    /// A modal panel waits for its lookups. GUI thread only.
    bool modalPanelStarting_ = false;
};

} // namespace Plivon
