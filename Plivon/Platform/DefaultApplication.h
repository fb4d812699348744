#pragma once
// The desktop's default application for a media type ("inode/directory" for folders), as the user's choices
// (mimeapps.list) and the installed launchers name it, read with GIO; and starting it with URLs.
//
// Threads: the GUI thread (GIO reads the launchers on first use and keeps them up to date itself).

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Plivon {

struct DefaultApplication {
    /// The launcher's desktop file id ("org.gnome.Nautilus.desktop").
    QString desktopId;
    /// The launcher is ours, or it starts the running program.
    bool isThisApplication = false;
    /// Starts the application with the URLs; false when it could not be started.
    std::function<bool(const QList<QUrl>& urls)> open;

    /// The default application for `mimeType`; absent when there is none.
    static std::optional<DefaultApplication> forType(const QString& mimeType);
};

} // namespace Plivon
