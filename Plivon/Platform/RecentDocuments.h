#pragma once
// The desktop's list of recently used files, `recently-used.xbel` in the user's data folder, which file managers,
// file dialogs and other applications share. Plivon notes each cue sheet that loads there and reads its own entries
// back for "Open Recent".
//
// The file belongs to every application of the session. GLib's GBookmarkFile reads and writes it, as GTK's own
// recent-files list does, so a change touches nothing but our own part of it: other applications' entries keep
// everything GLib reads of them (a file GLib wrote comes back byte for byte, a hand-written one in GLib's layout);
// an entry for the same file that another application listed too gains our application. The new file replaces the
// old one whole or not at all: a write that fails (a full disk) leaves the old one as it was, with one log line. A
// file that cannot be read, is not UTF-8 or is not a well-formed bookmark file is never written over (it may hold
// other applications' entries): the change is dropped with one log line. An empty file, or one of nothing but NUL
// bytes (what a crash during a write can leave), byte-order marks of any encoding and white space, holds no entries
// and counts as no file: the next document noted replaces it with a fresh list.
//
// Used on the main thread; each call reads the file afresh, so changes by other applications in between are kept. The
// list file is ours to read there, as the settings file is; the documents it names are not looked up.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace Plivon {

class RecentDocuments {
public:
    /// How many documents Plivon keeps in the list; older entries of ours give way to new ones.
    static constexpr int maximumDocuments = 20;
    /// A bigger file is left alone: nothing of ours makes it that big.
    static constexpr qint64 maximumFileSize = 32 * 1024 * 1024;
    /// The media type of our entries.
    static constexpr const char* cueSheetMimeType = "application/x-cue";

    /// `filePath`: the bookmark file; `applicationName` and `executablePath` name us in the entries we write.
    /// `clock` answers the current time (UTC); the system clock when empty.
    RecentDocuments(QString filePath, QString applicationName, QString executablePath,
                    std::function<QDateTime()> clock = {});

    /// $XDG_DATA_HOME/recently-used.xbel (~/.local/share when the variable is unset).
    static QString defaultFilePath();
    /// This program's list: the default file, the application name, the running executable.
    static RecentDocuments forThisApplication();

    /// Adds a cue sheet (an absolute path) to the list, or refreshes its entry: one entry per file, with our
    /// application listed once. False when the file was left as it was (logged).
    bool add(const QString& absolutePath);

    /// Our documents, newest first, as listed: local files, at most maximumDocuments. Whether they still exist is
    /// not looked up here (a lookup on a share that lost its server waits as long as a read): the caller checks them
    /// off the GUI thread. Empty when the list cannot be read (logged once per object).
    QStringList documents() const;

    /// Takes our application out of every entry; entries that only we listed go. False when the file was left as
    /// it was (logged).
    bool clear();

    const QString& filePath() const { return filePath_; }
    /// The command line written for us in our entries: the executable, then "%f" for the file.
    QString execLine() const;

private:
    QString filePath_;
    QString applicationName_;
    QString executablePath_;
    std::function<QDateTime()> clock_;
    mutable bool readFailureLogged_ = false;
};

} // namespace Plivon
