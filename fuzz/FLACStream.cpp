// Feeds arbitrary bytes to the FLAC reader as a file and reads runs of frames from whatever it accepts (FLACReads.h).

#include <cstddef>
#include <cstdint>

#include "PlivonKit/Platform/Logger.h"
#include "FLACReads.h"
#include "FuzzSupport.h"

using namespace PlivonKit;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto url = PlivonFuzz::inputAsFile(data, size)) {
        PlivonFuzz::readFLACFrames(*url);
    }
    return 0;
}
