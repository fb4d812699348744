// libFuzzer target: the cue sheet parser over any bytes. A typed error is a normal outcome; anything else (a crash,
// a sanitizer report, another exception, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/Platform/Logger.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PlivonKit::setLogSink(std::make_shared<PlivonFuzz::DiscardingLogSink>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        PlivonKit::CueSheet::Parser::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const PlivonKit::LocalizedError&) {
    }
    return 0;
}
