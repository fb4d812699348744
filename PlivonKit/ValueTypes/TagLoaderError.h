#pragma once
// Why the tags of an audio file could not be read. Opening the file itself fails with FileError instead.

#include <cstdint>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class TagLoaderError final : public LocalizedError {
public:
    enum class Kind : uint8_t {
        notAFileURL,         ///< the URL names no local file
        unsupportedFileType, ///< the extension is none of flac, wav, wave, aif, aiff
        unreadableFile,      ///< the file is not a valid file of its type
    };

    TagLoaderError(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    Kind kind() const { return kind_; }
    /// The file's name (last path component), or the URL for `notAFileURL`.
    const std::string& name() const { return name_; }

    /// "Couldn't read the tags of 'NAME'"
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::string typeName() const override;

private:
    Kind kind_;
    std::string name_;
};

} // namespace PlivonKit
