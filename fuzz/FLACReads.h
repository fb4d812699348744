// What the FLAC targets do with a file: open it with the FLAC reader and read runs of frames from whatever it
// accepts, in order and out of order, so that decoding errors, aborted blocks and seeks after failures all get
// exercised.
#pragma once

#include <algorithm>
#include <cstdint>

#include "PlivonKit/AudioFiles/FLACAudioFile.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonFuzz {

inline void readFLACFrames(const PlivonKit::Url& url)
{
    using namespace PlivonKit;
    try {
        FLACAudioFile file(url, true);
        // A hostile header can state billions of frames; read only a bounded window of them.
        const int64_t length = std::min<int64_t>(file.frameLength(), 1 << 16);
        PcmBuffer buffer(file.processingFormat(), 256);
        for (int64_t position : {int64_t{0}, int64_t{1}, length / 2, int64_t{0}, std::max<int64_t>(length - 1, 0)}) {
            try {
                file.readIntoBuffer(position, 256, buffer);
            } catch (const LocalizedError&) {
            }
            file.readFrames(position, 300);
            file.readFrame(position + 1);
        }
    } catch (const LocalizedError&) {
        // Refusals are expected answers to hostile input.
    }
}

} // namespace PlivonFuzz
