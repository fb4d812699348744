// libFuzzer target: the cue sheet text decoder over any bytes as a file (a memory file reopened through /proc, so
// every input is a real regular file). Each encoding in turn; whatever it answers must be valid UTF-8. A typed
// error is a normal outcome; anything else (a crash, a sanitizer report, invalid text, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"
#include "FuzzSupport.h"

using namespace PlivonKit;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogSink(std::make_shared<PlivonFuzz::DiscardingLogSink>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto url = PlivonFuzz::inputAsFile(data, size);
    if (!url) {
        return 0;
    }
    try {
        std::string text = TextFileDecoder::decode(*url);
        if (!Unicode::isValidUtf8(text)) {
            std::abort(); // decoded text that is not UTF-8 would be parsed as if it were
        }
    } catch (const LocalizedError&) {
    }
    return 0;
}
