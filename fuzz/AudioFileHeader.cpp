// Feeds arbitrary bytes to the WAVE and AIFF readers as a file, then reads a few runs of frames from whatever
// they accept. The bytes live in a memory file reopened through /proc, so every input is a real regular file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include "PlivonKit/AudioFiles/AIFFAudioFile.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "PlivonKit/Platform/Logger.h"
#include "FuzzSupport.h"

using namespace PlivonKit;

namespace {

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

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto url = PlivonFuzz::inputAsFile(data, size);
    if (!url) {
        return 0;
    }
    tryReader<WAVEAudioFile>(*url);
    tryReader<AIFFAudioFile>(*url);
    return 0;
}
