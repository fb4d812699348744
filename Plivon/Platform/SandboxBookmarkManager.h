#pragma once
// The folders the user has granted the player access to, kept across launches. Inside an application sandbox the
// player may read only what the user chose; a cue sheet names audio files beside it, so the user grants whole
// folders. On Linux a grant is the folder's standardised absolute path, kept in the settings store's folder grants
// (a list of paths, in the order granted); starting access to a folder means finding it as a directory the process
// can list.
//
// Lifecycle: the application makes one manager; inside the sandbox it calls restoreFolderAccess once at launch. The
// open-panel checks ask hasFolderAccess, and the Permissions pane lists, adds and removes grants.
//
// Observation: accessedFoldersChanged after every change of the list. Threads: the GUI thread only.

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Platform/Url.h"

namespace Plivon {

class SettingsStore;

class SandboxBookmarkManager final : public QObject {
    Q_OBJECT

public:
    /// Keeps the grants in `settings`, which must outlive the manager.
    explicit SandboxBookmarkManager(SettingsStore& settings, QObject* parent = nullptr);

    /// Whether the process runs in an application sandbox: the environment holds APP_SANDBOX_CONTAINER_ID. Read
    /// once, at the first call.
    static bool isSandboxed();

    /// The folders under access, in the order access was started, each as it was passed in or restored.
    const std::vector<PlivonKit::Url>& accessedFolders() const { return accessedFolders_; }

    /// Starts access to a folder and stores its grant; nothing when the folder is already under access or cannot
    /// be listed. A folder whose grant cannot be stored (a path that is not valid UTF-8) stays under access for this
    /// run only.
    void addFolderAccess(const PlivonKit::Url& folder);
    /// Ends access to the folder and drops its stored grant, also when it is stored but not under access.
    void removeFolderAccess(const PlivonKit::Url& folder);
    /// Ends access to every folder and deletes the stored grants.
    void removeAllFolderAccess();
    /// Starts access to every stored folder that still exists; the others are dropped from the store.
    void restoreFolderAccess();
    /// Whether the URL is a granted folder or lies inside one (whole path components: a grant of /Music covers
    /// /Music/a but not /Music2/a).
    bool hasFolderAccess(const PlivonKit::Url& url) const;

    /// The path of a file URL with "." and ".." components resolved and repeated and trailing slashes removed, as
    /// text; symbolic links are not followed. Two URLs denote the same folder when these are equal.
    static std::string standardizedPath(const PlivonKit::Url& url);

Q_SIGNALS:
    void accessedFoldersChanged();

private:
    /// One stored grant: the stored text and the folder it names.
    struct Grant {
        QString data;
        PlivonKit::Url url;
    };

    /// The stored grants that still name a folder; a stored value that is not a list of texts counts as none.
    std::vector<Grant> loadStoredBookmarks() const;
    void saveStoredBookmarks(const std::vector<Grant>& grants) const;

    static bool sameFolder(const PlivonKit::Url& a, const PlivonKit::Url& b);
    static bool startAccess(const PlivonKit::Url& folder);
    static std::optional<QString> bookmarkData(const PlivonKit::Url& folder);
    static std::optional<PlivonKit::Url> resolveBookmark(const QString& data);

    SettingsStore& settings_;
    std::vector<PlivonKit::Url> accessedFolders_;
};

} // namespace Plivon
