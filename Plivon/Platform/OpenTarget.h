#pragma once
// Paths that reach the player from outside (the command line, an open request of a second launch, a drop, Open
// Recent), made absolute and checked before anything reads them: a cue sheet must be a regular file named *.cue, a
// folder a directory. Making a path absolute by text looks nothing up; checking it and resolving its ".." do, on a
// worker (a lookup on a share that lost its server waits as long as a read).
//
// A path is the file system's bytes, as the command line gave them, all the way to the player: a name from an old
// archive need not be UTF-8, and text would lose it.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Url.h"

namespace Plivon {

/// A named path that may be opened, and how.
struct OpenTarget {
    enum class Kind {
        cueSheet, ///< a regular file with the cue extension (any case), for the cue sheet opener
        folder,   ///< a directory, for the folder opener
    };

    Kind kind;
    /// A file URL of the absolute path; a folder's URL is marked as a directory.
    PlivonKit::Url url;

    /// Checks an absolute path without reading the file: follows symbolic links, looks at the type and the name.
    /// The path is looked up (PlivonKit::PathLookup): off the GUI thread.
    /// Throws PlivonKit::FileError when the path names nothing reachable (noSuchFile, noPermission, openFailed) or
    /// something that is neither a folder nor a regular file (notRegularFile), and NotACueSheetError for a regular
    /// file without the cue extension.
    static OpenTarget check(const QByteArray& absolutePath);

    bool operator==(const OpenTarget&) const = default;
};

/// A regular file that is not named as a cue sheet: never handed to the cue sheet reader. Missing paths and files
/// that are not regular answer the core's FileError instead.
class NotACueSheetError final : public PlivonKit::LocalizedError {
public:
    explicit NotACueSheetError(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> recoverySuggestion() const override;
    std::string typeName() const override { return "NotACueSheetError"; }

private:
    QString path_;
};

/// The absolute form of a path given on the command line: relative paths are taken from `workingDirectory`, and
/// "." and ".." components are resolved the way the kernel resolves them (through the real parent folder, not by
/// cutting text), so a ".." after a symbolic link names the same file the shell meant. A path with ".." is looked up
/// (PlivonKit::PathLookup): off the GUI thread.
QByteArray absoluteCommandLinePath(const QByteArray& argument, const QByteArray& workingDirectory);
/// The same without a lookup: an absolute path by text, "." components and repeated slashes taken out, and ".."
/// components left in place for absoluteCommandLinePath to resolve later, off the GUI thread.
QByteArray commandLinePath(const QByteArray& argument, const QByteArray& workingDirectory);
/// commandLinePath of every argument, in order; empty arguments are skipped.
QByteArrayList commandLinePaths(const QByteArrayList& arguments, const QByteArray& workingDirectory);
/// The process's working directory; empty when it cannot be had (it was removed).
QByteArray workingDirectory();

} // namespace Plivon
