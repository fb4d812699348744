/*
 * Checks that a format has a finite sample rate from 1 Hz to 2^31 and at least one channel.
 */
#include "PlivonKit/Platform/AudioFormat.h"

#include <cmath>

namespace PlivonKit {

bool AudioFormat::isSound() const
{
    return std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate <= 2147483648.0 && channelCount > 0;
}

} // namespace PlivonKit
