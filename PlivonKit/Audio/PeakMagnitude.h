#pragma once
// The largest absolute sample value of a run of samples, as the level meters show it.

#include <cstdint>
#include <span>

#include "PlivonKit/Platform/PcmBuffer.h"

namespace PlivonKit {

/// The largest |x| among the samples; 0 for none. NaN samples are passed over.
float peakMagnitude(std::span<const float> samples);

/// The largest |x| among the first frameLength() samples of one channel; 0 for a channel the buffer lacks.
float peakMagnitude(const PcmBuffer& buffer, uint32_t channel);

} // namespace PlivonKit
