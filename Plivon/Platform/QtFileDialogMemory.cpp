#include "Plivon/Platform/QtFileDialogMemory.h"

#include <QDir>
#include <QMap>
#include <QSettings>
#include <QUrl>
#include <QVariant>

#include "Plivon/Platform/StoredSettings.h"

namespace Plivon::QtFileDialogMemory {

namespace {

/// The clean absolute path of a remembered folder's URL; empty for anything Qt does not look up as a folder of the
/// user (another scheme, the computer's "file:", a relative path).
QString folderOf(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return {};
    }
    const QString path = url.toLocalFile();
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

/// The places of the sidebar as stored: a list of URLs in text (one alone reads as a single text).
QStringList shortcutsOf(const QVariant& value)
{
    return value.toStringList();
}

} // namespace

QStringList rememberedFolders()
{
    const QSettings settings(QSettings::UserScope, QString::fromLatin1(organization));
    const QString everyone[] = {QStringLiteral("/"), QDir::cleanPath(QDir::homePath())};
    QStringList folders;
    const auto add = [&](const QUrl& url) {
        const QString folder = folderOf(url);
        if (!folder.isEmpty() && !folders.contains(folder) && folder != everyone[0] && folder != everyone[1]) {
            folders.append(folder);
        }
    };
    add(settings.value(QString::fromLatin1(lastVisitedKey)).toUrl());
    for (const QString& shortcut : shortcutsOf(settings.value(QString::fromLatin1(shortcutsKey)))) {
        add(QUrl(shortcut));
    }
    return folders;
}

bool rememberLastFolder(const QString& folder, QString* error)
{
    const QString lastVisited = QString::fromLatin1(lastVisitedKey);
    return StoredSettings::changeOtherFile(
        QString::fromLatin1(organization),
        [&](QMap<QString, QVariant>& values) {
            // As Qt writes it: the folder's URL, in text.
            values[lastVisited] = QUrl::fromLocalFile(folder).toString();
        },
        error);
}

bool forget(const QStringList& folders, QString* error)
{
    if (folders.isEmpty()) {
        return true;
    }
    const QString lastVisited = QString::fromLatin1(lastVisitedKey);
    const QString shortcuts = QString::fromLatin1(shortcutsKey);
    return StoredSettings::changeOtherFile(
        QString::fromLatin1(organization),
        [&](QMap<QString, QVariant>& values) {
            if (const auto last = values.find(lastVisited);
                last != values.end() && folders.contains(folderOf(last->toUrl()))) {
                // As Qt writes a dialog's last folder when it had none.
                *last = QString();
            }
            if (const auto places = values.find(shortcuts); places != values.end()) {
                QStringList kept = shortcutsOf(*places);
                kept.removeIf([&](const QString& place) { return folders.contains(folderOf(QUrl(place))); });
                *places = kept;
            }
        },
        error);
}

} // namespace Plivon::QtFileDialogMemory
