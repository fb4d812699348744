#pragma once
// What Qt's file dialog remembers of earlier ones, and looks up on the GUI thread as it makes another (Qt 6's
// QFileDialogPrivate::restoreFromSettings, from the constructor, whatever folder the dialog is given to start in).
// It keeps it in the user's settings file of all Qt programs, QSettings(QSettings::UserScope, "QtProject"), group
// "FileDialog":
//
//   lastVisited  the folder the last dialog showed; the constructor goes to it (a stat and an access of each of its
//                folders) before it goes to the folder it was given. It also keeps that folder for the rest of the
//                process, and the next dialog goes there instead: the open panels empty it as they go (see
//                SystemDesktopServices), and write the folder they showed here again once Qt has recorded none.
//   shortcuts    the places of the dialog's sidebar, each looked up the same way as the sidebar is filled (when
//                "sidebarWidth" is there, which Qt writes with them); one that is not a folder is left out.
//   history      the folders of the "Look in" list: looked up only when the user opens that list, not as a dialog
//                is made or shown.
//
// On a share that stopped answering those lookups never return, so before a panel is made the folders it would look
// up are looked up on workers, and those that do not answer are forgotten first (taken out of the settings file). Qt
// itself leaves out a place that is not there, and forgets it when the dialog closes, as it then writes the places
// its sidebar shows; the same becomes of a place that did not answer.

#include <QString>
#include <QStringList>

namespace Plivon::QtFileDialogMemory {

/// The organization of Qt's own settings file.
inline constexpr const char* organization = "QtProject";
/// Its keys read here.
inline constexpr const char* lastVisitedKey = "FileDialog/lastVisited";
inline constexpr const char* shortcutsKey = "FileDialog/shortcuts";

/// The folders Qt's file dialog looks up as it is made, from what it remembers (its last folder first, then its
/// places), as clean absolute paths, each once. The root and the home folder are not among them: Qt looks those up
/// for every dialog (its sidebar's own places), and so does everything else.
QStringList rememberedFolders();

/// Makes `folder` (an absolute path) the last folder Qt's file dialog remembers, as Qt writes it. False, with `error`
/// saying why, when its settings file could not be written (it is left as it was).
bool rememberLastFolder(const QString& folder, QString* error = nullptr);

/// Takes `folders` (clean absolute paths) out of what Qt's file dialog remembers: its last folder, when it is one of
/// them, becomes none, and its places lose them. False, with `error` saying why, when its settings file could not be
/// written (it is left as it was).
bool forget(const QStringList& folders, QString* error = nullptr);

} // namespace Plivon::QtFileDialogMemory
