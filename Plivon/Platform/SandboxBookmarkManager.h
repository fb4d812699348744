#pragma once
// The folders the user has granted the player access to, kept across launches. Inside an application sandbox the
// player may read only what the user chose; a cue sheet names audio files beside it, so the user grants whole
// folders. On Linux a grant is the folder's standardised absolute path, kept in the settings store's folder grants
// (a list of paths, in the order granted); starting access to a folder means finding it as a directory the process
// can list. That finding is a lookup of a path the user chose, which on a share that lost its server waits as long as
// a read: it runs on a worker (OffThreadLookup), and the list changes when it answers.
//
// Lifecycle: the application makes one manager; inside the sandbox it calls restoreFolderAccess once at launch. The
// open-panel checks ask hasFolderAccess, and the Permissions pane lists, adds and removes grants.
//
// Observation: accessedFoldersChanged after every change of the list. Threads: the GUI thread only.

#include <QObject>
#include <QString>

#include <functional>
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

    /// Starts access to a folder and stores its grant, once a worker found it to be a folder the process can list;
    /// nothing when the folder is already under access or cannot be listed. A folder whose grant cannot be stored (a
    /// path that is not valid UTF-8) stays under access for this run only. `done` runs on the GUI thread when that is
    /// decided (at once for a folder under access), with whether the folder is under access.
    void addFolderAccess(const PlivonKit::Url& folder, std::function<void(bool)> done = {});
    /// Ends access to the folder and drops its stored grant, also when it is stored but not under access.
    void removeFolderAccess(const PlivonKit::Url& folder);
    /// Ends access to every folder and deletes the stored grants.
    void removeAllFolderAccess();
    /// Starts access to every stored folder at once; a worker then looks them up, and those that are gone (or cannot
    /// be listed) leave the list and the store when it answers.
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

    /// The stored grants that name absolute paths (not looked up); a stored value that is not a list of texts counts
    /// as none.
    std::vector<Grant> loadStoredBookmarks() const;
    void saveStoredBookmarks(const std::vector<Grant>& grants) const;

    static bool sameFolder(const PlivonKit::Url& a, const PlivonKit::Url& b);
    bool isAccessed(const PlivonKit::Url& folder) const;
    /// Puts a folder found listable under access and stores its grant.
    void grantAccess(const PlivonKit::Url& folder);
    /// Whether the folder is one the process can list: a lookup, made on a worker.
    static bool startAccess(const PlivonKit::Url& folder);
    static std::optional<QString> bookmarkData(const PlivonKit::Url& folder);
    static std::optional<PlivonKit::Url> resolveBookmark(const QString& data);

    SettingsStore& settings_;
    std::vector<PlivonKit::Url> accessedFolders_;
};

} // namespace Plivon
