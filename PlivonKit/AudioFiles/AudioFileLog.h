#pragma once
// The diagnostic lines every audio file reader writes: opening, its description, frames missing from a truncated
// file, and releasing. Lines are built only when the logger's level is enabled.

#include <cstdint>

#include "PlivonKit/AudioFiles/AudioFileDescription.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {

/// "Opening Audio File 'name'" at info level; the first thing a reader's constructor does.
void logOpeningAudioFile(const Logger& logger, const Url& url);

/// Six info lines: file type, bit depth, channels, sample rate, length and duration, each under an indented title.
void logFileDescription(const Logger& logger, const AudioFileDescription& description, int64_t frameLength);

/// A warning that the header states more frames than the file holds, so only the frames present are read.
void logMissingFrames(const Logger& logger, const Url& url, uint64_t statedFrames, int64_t presentFrames);

/// "Releasing Audio File 'name'" at info level, when a constructed reader goes away.
void logReleasingAudioFile(const Logger& logger, const Url& url);

/// The sample rate as the description log shows it: the shortest decimal text that reads back as the same number,
/// a whole number keeping one decimal ("44100.0").
std::string sampleRateText(double sampleRate);

} // namespace PlivonKit
