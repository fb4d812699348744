#pragma once
// The error of a failed file operation (open, stat, position, read): the platform's own file error, passed on
// unchanged by the readers above it. It names the operation, the file and the system error number.

#include <cstdint>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class FileError final : public LocalizedError {
public:
    enum class Kind : uint8_t {
        noSuchFile,     ///< the file does not exist
        noPermission,   ///< the file cannot be opened for reading
        notRegularFile, ///< a folder, device, pipe or socket: never opened
        openFailed,     ///< any other failure to open
        statFailed,     ///< the file system gives no size for the file
        seekFailed,     ///< the position lies outside what the file can address
        readFailed,     ///< the read itself failed
        endOfFile,      ///< the file ended before data it was known to hold (it shrank while open)
    };

    /// `systemError` is the errno value, 0 when there is none.
    FileError(Kind kind, std::string path, int systemError = 0);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    int systemError() const { return systemError_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::string typeName() const override;

private:
    Kind kind_;
    std::string path_;
    int systemError_;
};

} // namespace PlivonKit
