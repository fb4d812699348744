#pragma once
// The header faults of the WAVE and AIFF readers and of the search for their sample data. Each case has a
// user-facing description; a refusal of a file that is well formed but not playable (its bit depth, its codec)
// also says why in its failure reason. The disc assembly shows both.

#include <cstdint>
#include <functional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class AudioFileError final : public LocalizedError {
public:
    enum class Case : uint8_t {
        notPCM,                        ///< "Not a PCM File Type": a WAVE file shorter than its 36-byte header
        invalidFile,                   ///< "Invalid File"
        invalidPCMFile,                ///< "Invalid PCM File": WAVE sample data not a whole number of frames
        invalidWAVEFile,               ///< "Invalid WAVE File": any other WAVE header fault
        invalidAIFFFile,               ///< "Invalid AIFF File": any AIFF header fault but AIFF-C
        WAVE_IEEE754floatNotSupported, ///< "IEEE 754 Float WAVE are not supported": format code 3
        WAVE_UnknownAudioFormat,       ///< "Unknown WAVE audio format": a format code other than 1 and 3
        AIFCNotSupported,              ///< "AIFC Not Supported": form type "AIFC"
        incorrect,                     ///< "Incorrect File": no sample-data chunk before the end of the file
    };

    explicit AudioFileError(Case errorCase) : case_(errorCase) {}
    /// `reason`: a sentence saying what in the file is refused.
    AudioFileError(Case errorCase, std::string reason) : case_(errorCase), reason_(std::move(reason)) {}

    Case errorCase() const { return case_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override { return reason_; }
    std::string typeName() const override;

    /// By case: the reason only explains it.
    bool operator==(const AudioFileError& other) const { return case_ == other.case_; }

private:
    Case case_;
    std::optional<std::string> reason_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioFileError> {
    size_t operator()(const PlivonKit::AudioFileError& error) const noexcept
    {
        return std::hash<uint8_t>()(static_cast<uint8_t>(error.errorCase()));
    }
};
