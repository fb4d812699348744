// libFuzzer target: the cue sheet parser over any bytes. A typed error is a normal outcome; anything else (a crash,
// a sanitizer report, another exception, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/Platform/Logger.h"

namespace {

/// Accepts every entry, so that every diagnostic text is built, and keeps none.
class DiscardingLogSink final : public PlivonKit::LogSink {
public:
    bool isEnabled(const std::string&, const std::string&, PlivonKit::LogLevel) const override { return true; }
    void write(const PlivonKit::LogEntry&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PlivonKit::setLogSink(std::make_shared<DiscardingLogSink>());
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
