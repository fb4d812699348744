// What the libFuzzer targets share: a log sink that builds every text and keeps none, and the input as a real
// regular file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonFuzz {

/// Accepts every entry, so that every diagnostic text is built, and keeps none.
class DiscardingLogSink final : public PlivonKit::LogSink {
public:
    bool isEnabled(const std::string&, const std::string&, PlivonKit::LogLevel) const override { return true; }
    void write(const PlivonKit::LogEntry&) override {}
};

/// The input's bytes in a memory file, rewritten for every input and reached through /proc, so that readers open a
/// real regular file. Absent when the bytes could not be written.
inline std::optional<PlivonKit::Url> inputAsFile(const uint8_t* data, size_t size)
{
    static const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        return std::nullopt;
    }
    return PlivonKit::Url::fileURL("/proc/self/fd/" + std::to_string(fd), false);
}

} // namespace PlivonFuzz
