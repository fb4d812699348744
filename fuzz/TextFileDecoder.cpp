// libFuzzer target: the cue sheet text decoder over any bytes as a file (a memory file reopened through /proc, so
// every input is a real regular file). Each encoding in turn; whatever it answers must be valid UTF-8. A typed
// error is a normal outcome; anything else (a crash, a sanitizer report, invalid text, a hang) is a finding.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"

using namespace PlivonKit;

namespace {

/// Accepts every entry, so that every log line's text is built, and keeps none.
class DiscardingLogSink final : public LogSink {
public:
    bool isEnabled(const std::string&, const std::string&, LogLevel) const override { return true; }
    void write(const LogEntry&) override {}
};

int memoryFile()
{
    static int fd = [] {
        setLogSink(std::make_shared<DiscardingLogSink>());
        return ::memfd_create("fuzz-text", MFD_CLOEXEC);
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        return 0;
    }
    try {
        std::string text = TextFileDecoder::decode(Url::fileURL("/proc/self/fd/" + std::to_string(fd), false));
        if (!Unicode::isValidUtf8(text)) {
            std::abort(); // decoded text that is not UTF-8 would be parsed as if it were
        }
    } catch (const LocalizedError&) {
    }
    return 0;
}
