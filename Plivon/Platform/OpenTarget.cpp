#include "Plivon/Platform/OpenTarget.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

#include "PlivonKit/Platform/FileError.h"

namespace Plivon {

OpenTarget OpenTarget::check(const QString& absolutePath)
{
    using PlivonKit::FileError;
    const QByteArray native = QFile::encodeName(absolutePath);
    struct stat info {};
    if (absolutePath.isEmpty()) {
        throw FileError(FileError::Kind::noSuchFile, native.toStdString(), ENOENT);
    }
    if (::stat(native.constData(), &info) != 0) {
        const int error = errno;
        const auto kind = error == ENOENT || error == ENOTDIR ? FileError::Kind::noSuchFile
            : error == EACCES                                 ? FileError::Kind::noPermission
                                                              : FileError::Kind::openFailed;
        throw FileError(kind, native.toStdString(), error);
    }
    if (S_ISDIR(info.st_mode)) {
        return {Kind::folder, PlivonKit::Url::fileURL(native.toStdString(), true)};
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(FileError::Kind::notRegularFile, native.toStdString());
    }
    if (QFileInfo(absolutePath).suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) != 0) {
        throw NotACueSheetError(absolutePath);
    }
    return {Kind::cueSheet, PlivonKit::Url::fileURL(native.toStdString(), false)};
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

QString absoluteCommandLinePath(const QString& argument, const QString& workingDirectory)
{
    QString path = QDir::isAbsolutePath(argument) ? argument : workingDirectory + QLatin1Char('/') + argument;
    // "a/link/../b" is "b" beside the link's target, not beside the link: let the kernel resolve the folder part
    // when it exists, and cut text only for what does not.
    const bool hasDotDot = path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    if (hasDotDot) {
        QFileInfo info(path);
        const QString canonicalFolder = QFileInfo(info.path()).canonicalFilePath();
        if (!canonicalFolder.isEmpty()) {
            const QString name = info.fileName();
            if (name == QLatin1String("..") || name == QLatin1String(".")) {
                const QString canonical = QFileInfo(path).canonicalFilePath();
                if (!canonical.isEmpty()) {
                    return canonical;
                }
            } else {
                return canonicalFolder == QLatin1String("/") ? QLatin1Char('/') + name
                                                              : canonicalFolder + QLatin1Char('/') + name;
            }
        }
    }
    return QDir::cleanPath(path);
}

QStringList absoluteCommandLinePaths(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList paths;
    for (const QString& argument : arguments) {
        if (!argument.isEmpty()) {
            paths.append(absoluteCommandLinePath(argument, workingDirectory));
        }
    }
    return paths;
}

} // namespace Plivon
