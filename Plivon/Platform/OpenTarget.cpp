#include "Plivon/Platform/OpenTarget.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/PathLookup.h"

namespace Plivon {

OpenTarget OpenTarget::check(const QByteArray& absolutePath)
{
    using PlivonKit::FileError;
    const std::string native = absolutePath.toStdString();
    struct stat info {};
    // No file name holds a NUL: the kernel would read the path only up to it, and check another file.
    if (absolutePath.isEmpty() || absolutePath.contains('\0')) {
        throw FileError(FileError::Kind::noSuchFile, native, ENOENT);
    }
    if (PlivonKit::PathLookup::status(native, info) != 0) {
        const int error = errno;
        const auto kind = error == ENOENT || error == ENOTDIR ? FileError::Kind::noSuchFile
            : error == EACCES                                 ? FileError::Kind::noPermission
                                                              : FileError::Kind::openFailed;
        throw FileError(kind, native, error);
    }
    if (S_ISDIR(info.st_mode)) {
        return {Kind::folder, PlivonKit::Url::fileURL(native, true)};
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(FileError::Kind::notRegularFile, native);
    }
    const QString shown = QFile::decodeName(absolutePath);
    if (QFileInfo(shown).suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) != 0) {
        throw NotACueSheetError(shown);
    }
    return {Kind::cueSheet, PlivonKit::Url::fileURL(native, false)};
}

std::optional<std::string> NotACueSheetError::errorDescription() const
{
    return "The file \u201C" + QFileInfo(path_).fileName().toStdString()
        + "\u201D couldn't be opened because it is not a cue sheet.";
}

std::optional<std::string> NotACueSheetError::recoverySuggestion() const
{
    return std::string("Choose a cue sheet (a .cue file) or a folder with audio files.");
}

namespace {

/// The path with "." and ".." taken out by text, and no doubled or trailing "/". The bytes pass through Latin-1,
/// which maps each byte to one character and back: only the ASCII "/" and "." matter to the cleaning.
QByteArray cleanPath(const QByteArray& path)
{
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

/// The path with every symbolic link, "." and ".." resolved by the kernel; absent when it names nothing.
std::optional<QByteArray> realPath(const QByteArray& path)
{
    const auto resolved = PlivonKit::PathLookup::realPath(path.toStdString());
    return resolved ? std::optional(QByteArray::fromStdString(*resolved)) : std::nullopt;
}

/// Whether a component of the path is "..".
bool climbs(const QByteArray& path)
{
    return path.split('/').contains("..");
}

} // namespace

QByteArray absoluteCommandLinePath(const QByteArray& argument, const QByteArray& workingDirectory)
{
    const QByteArray path = argument.startsWith('/') ? argument : workingDirectory + '/' + argument;
    // "a/link/../b" is "b" beside the link's target, not beside the link: let the kernel resolve the folder part
    // when it exists, and cut text only for what does not.
    if (climbs(path)) {
        QByteArray trimmed = path;
        while (trimmed.size() > 1 && trimmed.endsWith('/')) {
            trimmed.chop(1);
        }
        const qsizetype slash = trimmed.lastIndexOf('/');
        const QByteArray name = trimmed.mid(slash + 1);
        if (name == ".." || name == ".") {
            if (auto whole = realPath(trimmed)) {
                return *whole;
            }
        } else if (auto folder = realPath(slash == 0 ? QByteArray("/") : trimmed.left(slash))) {
            return *folder == "/" ? QByteArray('/' + name) : QByteArray(*folder + '/' + name);
        }
    }
    return cleanPath(path);
}

QByteArray commandLinePath(const QByteArray& argument, const QByteArray& workingDirectory)
{
    const QByteArray path = argument.startsWith('/') ? argument : workingDirectory + '/' + argument;
    return climbs(path) ? path : cleanPath(path);
}

QByteArrayList commandLinePaths(const QByteArrayList& arguments, const QByteArray& workingDirectory)
{
    QByteArrayList paths;
    for (const QByteArray& argument : arguments) {
        if (!argument.isEmpty()) {
            paths.append(commandLinePath(argument, workingDirectory));
        }
    }
    return paths;
}

QByteArray workingDirectory()
{
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr) {
        return {};
    }
    QByteArray result(folder);
    std::free(folder);
    return result;
}

} // namespace Plivon
