// The FLAC reader over a stream with megabytes of damage in it, which a few kilobytes of input describe, so that the
// reader's damage limit is reached: a read of 1 MiB or more from one place, in a decoding step (zeros inside a frame
// read as one endless residual) or in each of a seek's tries (libFLAC's search reads on from every place it tries to
// the damage's end). FLACStream's inputs stay near the seeds' few kilobytes and never get there; the reads of such a
// file take a tenth of a second, so they have a target of their own, which leaves FLACStream its speed.
//
// Input: the damage's byte; its size in 64 KiB units, less one, in the low five bits (up to 2 MiB), with bit 7 set
// for noise (the byte XORed with a pseudo-random sequence it seeds) instead of the byte repeated; the offset, two
// bytes big-endian, at which the damage goes into the stream, which makes up the rest of the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PlivonKit/Platform/Logger.h"
#include "FLACReads.h"
#include "FuzzSupport.h"

using namespace PlivonKit;

namespace {

constexpr size_t headerSize = 4;
constexpr size_t damageUnit = size_t{64} << 10;

/// The file the input describes; the same vector each time, so that no input allocates megabytes anew.
const std::vector<uint8_t>& damagedFile(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> file;
    const uint8_t fill = data[0];
    const size_t damage = ((data[1] & 0x1f) + size_t{1}) * damageUnit;
    const bool noise = (data[1] & 0x80) != 0;
    const uint8_t* stream = data + headerSize;
    const size_t streamSize = size - headerSize;
    const size_t offset = std::min<size_t>((size_t{data[2]} << 8) | data[3], streamSize);
    file.assign(stream, stream + offset);
    file.resize(offset + damage, fill);
    if (noise) {
        uint32_t state = 0x9e3779b9u ^ fill;
        for (size_t i = offset; i < offset + damage; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            file[i] = static_cast<uint8_t>(fill ^ state);
        }
    }
    file.insert(file.end(), stream + offset, stream + streamSize);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < headerSize) {
        return 0;
    }
    const auto& file = damagedFile(data, size);
    if (auto url = PlivonFuzz::inputAsFile(file.data(), file.size())) {
        PlivonFuzz::readFLACFrames(*url);
    }
    return 0;
}
