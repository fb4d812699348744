/*
 * Keeps the folders under access in a list in memory and their grants in the settings store as
 * absolute path texts. Adding a folder sends a directory-and-permission check to a worker through
 * OffThreadLookup; back on the GUI thread the folder joins the list and its path joins the stored
 * grants. Restoring puts every stored folder under access at once, and a worker then drops those
 * it cannot list. Every change rereads the store before saving, so stored grants that are not
 * under access are kept. Folders are compared by standardizedPath, so "/a/b/" and "/a/./b" are one
 * folder.
 */
#include "Plivon/Platform/SandboxBookmarkManager.h"

#include <QStringList>
#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Platform/SettingsStore.h"
#include "PlivonKit/Platform/PathLookup.h"

using PlivonKit::Url;

namespace Plivon {

SandboxBookmarkManager::SandboxBookmarkManager(SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings)
{
}

bool SandboxBookmarkManager::isSandboxed()
{
    // A function-local static is set once, at the first call, so later changes to the environment
    // go unseen.
    static const bool sandboxed = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
    return sandboxed;
}

std::string SandboxBookmarkManager::standardizedPath(const Url& url)
{
    // lexically_normal works on the text alone: "/a/./b/../c/" becomes "/a/c/", and the loop then
    // strips the slash to give "/a/c". The size check keeps "/" as it is.
    std::string path = std::filesystem::path(url.path()).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool SandboxBookmarkManager::sameFolder(const Url& a, const Url& b)
{
    return a.isFileURL() && b.isFileURL() && standardizedPath(a) == standardizedPath(b);
}

bool SandboxBookmarkManager::startAccess(const Url& folder)
{
    if (!folder.isFileURL()) {
        return false;
    }
    const std::string path = folder.path();
    // Read permission lets the folder be listed and execute permission lets it be entered; access
    // answers 0 only when both are granted. The directory check comes first, so a readable file is
    // refused.
    return PlivonKit::PathLookup::isDirectory(path) && PlivonKit::PathLookup::access(path, R_OK | X_OK) == 0;
}

std::optional<QString> SandboxBookmarkManager::bookmarkData(const Url& folder)
{
    if (!folder.isFileURL()) {
        return std::nullopt;
    }
    const std::string path = standardizedPath(folder);
    // Grants are stored as absolute paths, so a relative or empty path cannot be stored.
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    // The settings file holds text: a path that is not valid UTF-8 cannot be stored faithfully.
    QString data = QString::fromStdString(path);
    // fromStdString decodes UTF-8 and replaces bytes it cannot decode, so encoding back gives
    // different bytes exactly when the path was not valid UTF-8.
    if (data.toStdString() != path) {
        return std::nullopt;
    }
    return data;
}

std::optional<Url> SandboxBookmarkManager::resolveBookmark(const QString& data)
{
    const std::string path = data.toStdString();
    // Nothing is looked up here; a stored path that no longer exists still resolves.
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    return Url::fileURL(path, true);
}

std::vector<SandboxBookmarkManager::Grant> SandboxBookmarkManager::loadStoredBookmarks() const
{
    std::vector<Grant> grants;
    // Entries that are not absolute paths are left out here and leave the store with the next save; those that name
    // no folder any more leave it when a restore finds them gone.
    for (const QString& data : settings_.folderGrants()) {
        if (auto url = resolveBookmark(data)) {
            // The stored text travels with the URL so that a save writes back exactly what was
            // read.
            grants.push_back({data, *url});
        }
    }
    return grants;
}

void SandboxBookmarkManager::saveStoredBookmarks(const std::vector<Grant>& grants) const
{
    QStringList list;
    for (const auto& grant : grants) {
        list.append(grant.data);
    }
    settings_.setFolderGrants(list);
}

void SandboxBookmarkManager::addFolderAccess(const Url& folder, std::function<void(bool)> done)
{
    if (isAccessed(folder)) {
        if (done) {
            done(true);
        }
        return;
    }
    OffThreadLookup::run<bool>(
        this, [folder] { return startAccess(folder); },
        [this, folder, done = std::move(done)](bool started) {
            // Another request for the same folder may have answered while this lookup ran; the
            // second check keeps the folder from entering the list twice.
            if (started && !isAccessed(folder)) {
                grantAccess(folder);
            }
            if (done) {
                // `started` is also true when that other request already put the folder under
                // access.
                done(started);
            }
        });
}

bool SandboxBookmarkManager::isAccessed(const Url& folder) const
{
    return std::any_of(accessedFolders_.begin(), accessedFolders_.end(),
                       [&](const Url& accessed) { return sameFolder(accessed, folder); });
}

void SandboxBookmarkManager::grantAccess(const Url& folder)
{
    // The folder joins the list before its grant is checked, so a path that cannot be stored is
    // still under access for this run.
    accessedFolders_.push_back(folder);
    Q_EMIT accessedFoldersChanged();

    // The grants are read from the store, not from the list, so stored grants not under access
    // survive the save.
    std::vector<Grant> grants = loadStoredBookmarks();
    auto data = bookmarkData(folder);
    if (!data) {
        return;
    }
    // A folder granted again (after a restart without restoring, say) is stored once.
    if (std::none_of(grants.begin(), grants.end(), [&](const Grant& grant) { return sameFolder(grant.url, folder); })) {
        grants.push_back({*data, folder});
    }
    // Saving rewrites the store without entries that are not absolute paths; the store signals
    // only when the list it reads back changes.
    saveStoredBookmarks(grants);
}

void SandboxBookmarkManager::removeFolderAccess(const Url& folder)
{
    auto accessed = std::find_if(accessedFolders_.begin(), accessedFolders_.end(),
                                 [&](const Url& url) { return sameFolder(url, folder); });
    if (accessed != accessedFolders_.end()) {
        // Access on Linux needs no ending: the folder simply leaves the list.
        accessedFolders_.erase(accessed);
        Q_EMIT accessedFoldersChanged();
    }
    std::vector<Grant> grants = loadStoredBookmarks();
    // Every stored grant naming the same folder goes, duplicates included.
    std::erase_if(grants, [&](const Grant& grant) { return sameFolder(grant.url, folder); });
    saveStoredBookmarks(grants);
}

void SandboxBookmarkManager::removeAllFolderAccess()
{
    if (!accessedFolders_.empty()) {
        accessedFolders_.clear();
        Q_EMIT accessedFoldersChanged();
    }
    // Clearing the store does not depend on the list, so grants stored but not under access are
    // deleted too.
    settings_.setFolderGrants({});
}

void SandboxBookmarkManager::restoreFolderAccess()
{
    // What the store holds is under access at once; a worker then looks each folder up, and those it finds gone (or
    // not listable) leave the list and the store when it answers.
    std::vector<Url> stored;
    for (const Grant& grant : loadStoredBookmarks()) {
        // Skips folders already under access, which also keeps duplicate stored grants out of the
        // list.
        if (!isAccessed(grant.url)) {
            accessedFolders_.push_back(grant.url);
            stored.push_back(grant.url);
        }
    }
    if (!stored.empty()) {
        Q_EMIT accessedFoldersChanged();
    }
    // Loading and saving at once drops stored entries that are not absolute paths.
    saveStoredBookmarks(loadStoredBookmarks());
    OffThreadLookup::run<std::vector<Url>>(
        this,
        [stored] {
            std::vector<Url> gone;
            for (const Url& folder : stored) {
                if (!startAccess(folder)) {
                    gone.push_back(folder);
                }
            }
            return gone;
        },
        [this](std::vector<Url> gone) {
            // When nothing is gone, neither the list nor the store changes and no signal is sent.
            if (gone.empty()) {
                return;
            }
            auto isGone = [&gone](const Url& url) {
                return std::any_of(gone.begin(), gone.end(), [&](const Url& folder) { return sameFolder(folder, url); });
            };
            std::erase_if(accessedFolders_, isGone);
            Q_EMIT accessedFoldersChanged();
            std::vector<Grant> grants = loadStoredBookmarks();
            std::erase_if(grants, [&](const Grant& grant) { return isGone(grant.url); });
            saveStoredBookmarks(grants);
        });
}

bool SandboxBookmarkManager::hasFolderAccess(const Url& url) const
{
    if (!url.isFileURL()) {
        return false;
    }
    const std::string path = standardizedPath(url);
    return std::any_of(accessedFolders_.begin(), accessedFolders_.end(), [&](const Url& folder) {
        if (!folder.isFileURL()) {
            return false;
        }
        const std::string granted = standardizedPath(folder);
        // Matches by prefix. A grant of "/Music" against "/Music/a" gives path[6] == '/', which is
        // covered; against "/Music2/a", path[6] is '2', which is not.
        if (path.compare(0, granted.size(), granted) != 0) {
            return false;
        }
        // Equal lengths mean the folder itself. A grant of "/" ends in '/' and so covers every
        // absolute path.
        return path.size() == granted.size() || granted.back() == '/' || path[granted.size()] == '/';
    });
}

} // namespace Plivon
