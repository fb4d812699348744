// Feeds arbitrary bytes to the WAVE and AIFF readers as a file, then reads a few runs of frames from whatever
// they accept. The bytes live in a memory file reopened through /proc, so every input is a real regular file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "PlivonKit/AudioFiles/AIFFAudioFile.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "PlivonKit/Platform/Logger.h"

using namespace PlivonKit;

namespace {

int memoryFile()
{
    static int fd = [] {
        setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
        return ::memfd_create("fuzz-audio", MFD_CLOEXEC);
    }();
    return fd;
}

void exercise(AudioFile& file)
{
    const int64_t length = file.frameLength();
    auto format = file.processingFormat();
    PcmBuffer buffer(format, 64);
    for (int64_t position : {int64_t{0}, length / 2, std::max<int64_t>(length - 3, 0), length}) {
        file.readIntoBuffer(position, 64, buffer);
        file.readFrames(position, std::min<int64_t>(64, std::max<int64_t>(length - position, 1)));
        file.readFrame(position);
    }
}

template <typename Reader>
void tryReader(const Url& url)
{
    try {
        Reader reader(url, true);
        exercise(reader);
    } catch (const LocalizedError&) {
        // Refusals and file errors are expected answers to hostile input.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        return 0;
    }
    auto url = Url::fileURL("/proc/self/fd/" + std::to_string(fd), false);
    tryReader<WAVEAudioFile>(url);
    tryReader<AIFFAudioFile>(url);
    return 0;
}
