/*
 * Supplies the user-facing text of a tag-reading failure: one fixed description naming the file, a
 * reason chosen by the error's kind, and a type name for each kind.
 */
#include "PlivonKit/ValueTypes/TagLoaderError.h"

namespace PlivonKit {

std::optional<std::string> TagLoaderError::errorDescription() const
{
    return "Couldn't read the tags of '" + name_ + "'";
}

std::optional<std::string> TagLoaderError::failureReason() const
{
    switch (kind_) {
    case Kind::notAFileURL:
        return "It is not a local file.";
    case Kind::unsupportedFileType:
        return "Only FLAC, WAVE and AIFF files are supported.";
    case Kind::unreadableFile:
        return "The file is damaged or is not of the type its name says.";
    }
    // Reached only for a kind value outside the three named enumerators; each named kind returns
    // inside the switch.
    return std::nullopt;
}

std::string TagLoaderError::typeName() const
{
    switch (kind_) {
    case Kind::notAFileURL:
        return "TagLoaderError.notAFileURL";
    case Kind::unsupportedFileType:
        return "TagLoaderError.unsupportedFileType";
    case Kind::unreadableFile:
        return "TagLoaderError.unreadableFile";
    }
    return "TagLoaderError";
}

} // namespace PlivonKit
