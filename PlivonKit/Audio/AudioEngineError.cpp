/*
 * Builds AudioEngineError values through factories that pair a Kind with a detail string, and
 * turns that pair into the text LocalizedError asks for: description, reason, suggestion and type
 * name. The backend's text appears in the description for startFailed and deviceUnavailable, but
 * only in failureReason for noOutput. For unsupportedFormat the detail is the format itself,
 * written out by its factory.
 */
#include "PlivonKit/Audio/AudioEngineError.h"

#include "PlivonKit/Platform/Format.h"

namespace PlivonKit {

AudioEngineError AudioEngineError::startFailed(std::string backendText)
{
    return AudioEngineError(Kind::startFailed, std::move(backendText));
}

AudioEngineError AudioEngineError::deviceUnavailable(std::string backendText)
{
    return AudioEngineError(Kind::deviceUnavailable, std::move(backendText));
}

AudioEngineError AudioEngineError::noOutput(std::string backendText)
{
    return AudioEngineError(Kind::noOutput, std::move(backendText));
}

AudioEngineError AudioEngineError::unsupportedFormat(const AudioFormat& format)
{
    return AudioEngineError(Kind::unsupportedFormat,
                            stringPrintf("%g Hz, %u channels", format.sampleRate, format.channelCount));
}

std::optional<std::string> AudioEngineError::errorDescription() const
{
    switch (kind_) {
    case Kind::startFailed:
    // Both kinds give the same description and suggestion; only typeName tells them apart.
    case Kind::deviceUnavailable: return "The audio output couldn't be started: " + detail_;
    case Kind::noOutput: return "The sound server has no output device to play to.";
    case Kind::unsupportedFormat: return "The audio output can't play audio of this format (" + detail_ + ").";
    }
    // Reached only if kind_ holds a value outside the enumerators, since every listed case
    // returns.
    return std::nullopt;
}

std::optional<std::string> AudioEngineError::failureReason() const
{
    // noOutput's description leaves out the backend's text, so it comes out here instead; an empty
    // text gives no reason, and the other kinds never give one.
    if (kind_ == Kind::noOutput && !detail_.empty()) {
        return detail_;
    }
    return std::nullopt;
}

std::optional<std::string> AudioEngineError::recoverySuggestion() const
{
    switch (kind_) {
    case Kind::startFailed:
    case Kind::deviceUnavailable:
        return "Check that an audio output device is connected and not in exclusive use, then try again.";
    case Kind::noOutput:
        return "Connect or switch on an audio output device, or choose one in the system's sound settings, then try "
               "again.";
    case Kind::unsupportedFormat: return std::nullopt;
    }
    return std::nullopt;
}

std::string AudioEngineError::typeName() const
{
    switch (kind_) {
    case Kind::startFailed: return "AudioEngineError.startFailed";
    case Kind::noOutput: return "AudioEngineError.noOutput";
    case Kind::unsupportedFormat: return "AudioEngineError.unsupportedFormat";
    case Kind::deviceUnavailable: return "AudioEngineError.deviceUnavailable";
    }
    // Like the nullopt fallbacks above, this answers only for a kind outside the enumerators.
    return "AudioEngineError";
}

} // namespace PlivonKit
