#pragma once
// Why the audio engine could not start.
//   startFailed        the output device or its backend refused (the sound server did not answer, or would not take
//                      the stream); carries the backend's own text
//   deviceUnavailable  the sound card played to directly (PortAudio, ALSA) is missing or busy, or would not open or
//                      start; carries the backend's own text
//   noOutput           the sound server answers but has no output to play to (no sink); carries its text
//   unsupportedFormat  the graph was connected in a format no device can play (no channels, a rate that is not a
//                      finite number of at least 1 Hz)

#include <string>

#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class AudioEngineError final : public LocalizedError {
public:
    enum class Kind { startFailed, noOutput, unsupportedFormat, deviceUnavailable };

    static AudioEngineError startFailed(std::string backendText);
    static AudioEngineError deviceUnavailable(std::string backendText);
    static AudioEngineError noOutput(std::string backendText);
    static AudioEngineError unsupportedFormat(const AudioFormat& format);

    Kind kind() const { return kind_; }
    /// The backend's text (startFailed, deviceUnavailable, noOutput) or the format's (unsupportedFormat).
    const std::string& detail() const { return detail_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    std::string typeName() const override;

private:
    AudioEngineError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

} // namespace PlivonKit
