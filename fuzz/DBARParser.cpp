// libFuzzer target: the dBAR parser over any bytes, then matching of a rip against what it parsed. The disc's
// identification is taken from the data's first header, so that most inputs hold valid submissions and reach the
// matching. Parsing never fails; any crash, sanitizer report, exception or hang is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "PlivonKit/AccurateRip/Matching.h"
#include "PlivonKit/AccurateRip/Response.h"
#include "PlivonKit/AccurateRip/VerifiedDisc.h"
#include "PlivonKit/Platform/Logger.h"
#include "FuzzSupport.h"

namespace {

uint32_t readLE32(std::span<const uint8_t> bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
        value |= uint32_t(bytes[at + i]) << (8 * i);
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PlivonKit::setLogSink(std::make_shared<PlivonFuzz::DiscardingLogSink>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace PlivonKit::AccurateRip;
    const std::span<const uint8_t> bytes(data, size);

    PlivonKit::DiscIdentification identification;
    identification.trackCount = size > 0 ? bytes[0] : 0;
    identification.arV1 = readLE32(bytes, 1);
    identification.arV2 = readLE32(bytes, 5);
    identification.cddb = readLE32(bytes, 9);
    const Response response = parseResponse(bytes, identification);

    // A rip whose track count is the identification's, plus one more track than any submission holds, with
    // checksums taken from the data so that some of them match.
    std::vector<Checksum> rip;
    for (int64_t track = 0; track <= identification.trackCount; ++track) {
        Checksum checksum{track, {}};
        for (int64_t offset = -2; offset <= 2; ++offset) {
            const size_t at = size_t(13 + 9 * track + 1);
            checksum.entries.push_back({offset, {readLE32(bytes, at) + uint32_t(offset), offset == 0 ? readLE32(bytes, at) : 0}});
        }
        rip.push_back(std::move(checksum));
    }
    VerifiedDisc verified{matchSubmissions(rip, response), int64_t(rip.size()), {}, true};
    (void)verified.status();
    (void)verified.alternativeOffsets();
    return 0;
}
