/*
 * Writes the lines an audio file reader logs: opening and releasing the file, a six-line
 * description of its format and length, and a warning when the header states more frames than the
 * file holds. Each line goes through logStatusLine with a lambda that builds its text, and
 * logFileDescription also leaves early when info lines are off, so none of its six texts is built.
 * The sample rate is printed as exact decimal text, and the duration as a timecode counted in
 * whole frames per second.
 */
#include "PlivonKit/AudioFiles/AudioFileLog.h"

#include <charconv>
#include <cmath>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/ValueTypes/LogStatus.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

namespace {

// Each description value sits under its title at indent level 1, below the unindented "Opening
// Audio File" line.
void logDescriptionLine(const Logger& logger, const char* label, const std::string& value)
{
    logStatusLine(logger, LogLevel::info, LogStatus::none, std::string(label), 1, [&] { return value; });
}

// Returns empty text rather than failing, so a description with an unusable rate still logs its
// other five lines.
std::string durationText(double sampleRate, int64_t frameLength)
{
    // The readers accept rates of 1 Hz to 2^31 Hz only; anything else has no whole frame rate to count in.
    auto frameRate = checkedCast<int64_t>(sampleRate);
    // Empty when checkedCast finds no int64_t for the rate, or when the rate is zero or negative.
    // A Timecode is never built with a frame rate of zero.
    if (!frameRate || *frameRate < 1) {
        return "";
    }
    // The frame length is counted at the file's own rate: 88 200 frames at 44 100 Hz make two
    // seconds.
    return Timecode(frameLength, *frameRate).formatted(TimecodeFormat::Style::discPlayerCentiseconds);
}

} // namespace

// The first line a reader writes. Only the file's last path component is shown, not the whole URL.
void logOpeningAudioFile(const Logger& logger, const Url& url)
{
    logStatusLine(logger, LogLevel::info, LogStatus::none, std::nullopt, 0,
                  [&] { return "Opening Audio File '" + url.lastPathComponent() + "'"; });
}

std::string sampleRateText(double sampleRate)
{
    // Handles NaN and the two infinities up front, so the fixed-format conversion below only ever
    // gets a finite value.
    if (!std::isfinite(sampleRate)) {
        return std::isnan(sampleRate) ? "nan" : (sampleRate > 0 ? "inf" : "-inf");
    }
    // Fixed notation of the largest finite double has 309 integer digits, so 400 characters hold
    // any finite value.
    char text[400];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double: 44100.0 gives "44100" and 44100.5 gives "44100.5".
    auto [end, error] = std::to_chars(text, text + sizeof(text), sampleRate, std::chars_format::fixed);
    if (error != std::errc()) {
        // A fallback that keeps the log line going if the conversion reports an error.
        return stringPrintf("%g", sampleRate);
    }
    std::string result(text, end);
    // A whole number gets ".0", so 44100 logs as "44100.0" and the decimal point always shows that
    // the rate is a floating-point value.
    if (result.find('.') == std::string::npos) {
        result += ".0";
    }
    return result;
}

// frameLength is the count of frames the reader will play, which may be fewer than the header
// states; it is printed as given.
void logFileDescription(const Logger& logger, const AudioFileDescription& description, int64_t frameLength)
{
    // Checks the level once, so that none of the six lines below formats its value when info is
    // off.
    if (!logger.isEnabled(LogLevel::info)) {
        return;
    }
    logDescriptionLine(logger, "File Type", std::string(longName(description.fileType)));
    logDescriptionLine(logger, "Bit Depth", std::to_string(description.bitDepth) + " Bits");
    logDescriptionLine(logger, "Number of Channels", std::to_string(description.channelCount));
    logDescriptionLine(logger, "Sample Rate", sampleRateText(description.sampleRate) + " Hertz");
    logDescriptionLine(logger, "Length", std::to_string(frameLength) + " frames");
    // Empty after the title when durationText finds no usable whole frame rate.
    logDescriptionLine(logger, "Duration", durationText(description.sampleRate, frameLength));
}

// statedFrames is unsigned because it comes straight from the header, while presentFrames is what
// the file's size allows. Both are widened to long long for printf.
void logMissingFrames(const Logger& logger, const Url& url, uint64_t statedFrames, int64_t presentFrames)
{
    // Logged at the default level, so it shows even where the info-level description lines do not.
    logStatusLine(logger, LogLevel::defaultLevel, LogStatus::warning, std::nullopt, 0, [&] {
        return stringPrintf("Audio File '%s' holds %lld of the %llu frames its header states; reading %lld frames",
                            url.lastPathComponent().c_str(), static_cast<long long>(presentFrames),
                            static_cast<unsigned long long>(statedFrames), static_cast<long long>(presentFrames));
    });
}

// Logged at info level, with the same file name as the opening line, so the two lines can be
// matched in the log.
void logReleasingAudioFile(const Logger& logger, const Url& url)
{
    logStatusLine(logger, LogLevel::info, LogStatus::none, std::nullopt, 0,
                  [&] { return "Releasing Audio File '" + url.lastPathComponent() + "'"; });
}

} // namespace PlivonKit
