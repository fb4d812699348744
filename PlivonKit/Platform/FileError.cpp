/*
 * Builds the user-facing texts of FileError. Its description names only the file's last path
 * component in curly quotes, its reason is the strerror text of the stored errno, and its type
 * name is dotted per kind.
 */
#include "PlivonKit/Platform/FileError.h"

#include <cstring>

namespace PlivonKit {

FileError::FileError(Kind kind, std::string path, int systemError)
    : kind_(kind), path_(std::move(path)), systemError_(systemError)
{
}

namespace {

// Returns everything after the last slash, or the whole path when there is none: "/a/b.flac" gives
// "b.flac", and "dir/" gives an empty name.
std::string lastComponent(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<std::string> FileError::errorDescription() const
{
    std::string name = "\u201C" + lastComponent(path_) + "\u201D";
    switch (kind_) {
    case Kind::noSuchFile: return "The file " + name + " couldn't be opened because there is no such file.";
    case Kind::noPermission:
        return "The file " + name + " couldn't be opened because you don't have permission to view it.";
    case Kind::notRegularFile: return "The file " + name + " couldn't be opened because it is not a regular file.";
    case Kind::openFailed: return "The file " + name + " couldn't be opened.";
    case Kind::statFailed: return "The size of the file " + name + " couldn't be determined.";
    // Seek and read failures share one text; typeName still tells them apart.
    case Kind::seekFailed:
    case Kind::readFailed: return "The file " + name + " couldn't be read.";
    case Kind::endOfFile: return "The file " + name + " ended unexpectedly.";
    }
    // Reached only for a Kind value outside the listed enumerators.
    return std::nullopt;
}

std::optional<std::string> FileError::failureReason() const
{
    // No reason is given when no errno was recorded, as for notRegularFile thrown by
    // openForReading.
    if (systemError_ == 0) {
        return std::nullopt;
    }
    return std::string(std::strerror(systemError_));
}

std::string FileError::typeName() const
{
    switch (kind_) {
    case Kind::noSuchFile: return "FileError.noSuchFile";
    case Kind::noPermission: return "FileError.noPermission";
    case Kind::notRegularFile: return "FileError.notRegularFile";
    case Kind::openFailed: return "FileError.openFailed";
    case Kind::statFailed: return "FileError.statFailed";
    case Kind::seekFailed: return "FileError.seekFailed";
    case Kind::readFailed: return "FileError.readFailed";
    case Kind::endOfFile: return "FileError.endOfFile";
    }
    return "FileError";
}

} // namespace PlivonKit
