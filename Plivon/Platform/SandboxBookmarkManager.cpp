#include "Plivon/Platform/SandboxBookmarkManager.h"

#include <QStringList>
#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Plivon/Platform/SettingsStore.h"

using PlivonKit::Url;

namespace Plivon {

SandboxBookmarkManager::SandboxBookmarkManager(SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings)
{
}

bool SandboxBookmarkManager::isSandboxed()
{
    static const bool sandboxed = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
    return sandboxed;
}

std::string SandboxBookmarkManager::standardizedPath(const Url& url)
{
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
    std::error_code error;
    return std::filesystem::is_directory(path, error) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

std::optional<QString> SandboxBookmarkManager::bookmarkData(const Url& folder)
{
    if (!folder.isFileURL()) {
        return std::nullopt;
    }
    const std::string path = standardizedPath(folder);
    std::error_code error;
    if (path.empty() || path.front() != '/' || !std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    // The settings file holds text: a path that is not valid UTF-8 cannot be stored faithfully.
    QString data = QString::fromStdString(path);
    if (data.toStdString() != path) {
        return std::nullopt;
    }
    return data;
}

std::optional<Url> SandboxBookmarkManager::resolveBookmark(const QString& data)
{
    const std::string path = data.toStdString();
    std::error_code error;
    if (path.empty() || path.front() != '/' || !std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    return Url::fileURL(path, true);
}

std::vector<SandboxBookmarkManager::Grant> SandboxBookmarkManager::loadStoredBookmarks() const
{
    std::vector<Grant> grants;
    // Entries that no longer resolve are left out here and leave the store with the next save.
    for (const QString& data : settings_.folderGrants()) {
        if (auto url = resolveBookmark(data)) {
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

void SandboxBookmarkManager::addFolderAccess(const Url& folder)
{
    if (std::any_of(accessedFolders_.begin(), accessedFolders_.end(),
                    [&](const Url& accessed) { return sameFolder(accessed, folder); })) {
        return;
    }
    if (!startAccess(folder)) {
        return;
    }
    accessedFolders_.push_back(folder);
    Q_EMIT accessedFoldersChanged();

    std::vector<Grant> grants = loadStoredBookmarks();
    auto data = bookmarkData(folder);
    if (!data) {
        return;
    }
    // A folder granted again (after a restart without restoring, say) is stored once.
    if (std::none_of(grants.begin(), grants.end(), [&](const Grant& grant) { return sameFolder(grant.url, folder); })) {
        grants.push_back({*data, folder});
    }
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
    std::erase_if(grants, [&](const Grant& grant) { return sameFolder(grant.url, folder); });
    saveStoredBookmarks(grants);
}

void SandboxBookmarkManager::removeAllFolderAccess()
{
    if (!accessedFolders_.empty()) {
        accessedFolders_.clear();
        Q_EMIT accessedFoldersChanged();
    }
    settings_.setFolderGrants({});
}

void SandboxBookmarkManager::restoreFolderAccess()
{
    std::vector<Grant> retained;
    for (auto& grant : loadStoredBookmarks()) {
        if (!startAccess(grant.url)) {
            continue;
        }
        accessedFolders_.push_back(grant.url);
        Q_EMIT accessedFoldersChanged();
        retained.push_back(std::move(grant));
    }
    saveStoredBookmarks(retained);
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
        if (path.compare(0, granted.size(), granted) != 0) {
            return false;
        }
        return path.size() == granted.size() || granted.back() == '/' || path[granted.size()] == '/';
    });
}

} // namespace Plivon
