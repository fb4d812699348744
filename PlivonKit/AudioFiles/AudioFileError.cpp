/*
 * Maps each AudioFileError case to the two texts LocalizedError asks for: a user-facing
 * description, and a type name made of "AudioFileError." and the case name. Both switches return
 * for all nine cases, so the returns after them are reached only for a value outside the
 * enumeration. The optional failure reason is kept in the header and is not used here.
 */
#include "PlivonKit/AudioFiles/AudioFileError.h"

namespace PlivonKit {

// Shown to the user, where the failure reason, when one was given, may follow it.
std::optional<std::string> AudioFileError::errorDescription() const
{
    switch (case_) {
    case Case::notPCM: return "Not a PCM File Type";
    case Case::invalidFile: return "Invalid File";
    case Case::invalidPCMFile: return "Invalid PCM File";
    case Case::invalidWAVEFile: return "Invalid WAVE File";
    case Case::invalidAIFFFile: return "Invalid AIFF File";
    case Case::WAVE_IEEE754floatNotSupported: return "IEEE 754 Float WAVE are not supported";
    case Case::WAVE_UnknownAudioFormat: return "Unknown WAVE audio format";
    case Case::AIFCNotSupported: return "AIFC Not Supported";
    case Case::incorrect: return "Incorrect File";
    }
    // Absent only for a value that is not one of the nine enumerators.
    return std::nullopt;
}

// The case name exactly as it is spelled in the enumeration, including its capitals and
// underscores, so that a log can be searched for it.
std::string AudioFileError::typeName() const
{
    switch (case_) {
    case Case::notPCM: return "AudioFileError.notPCM";
    case Case::invalidFile: return "AudioFileError.invalidFile";
    case Case::invalidPCMFile: return "AudioFileError.invalidPCMFile";
    case Case::invalidWAVEFile: return "AudioFileError.invalidWAVEFile";
    case Case::invalidAIFFFile: return "AudioFileError.invalidAIFFFile";
    case Case::WAVE_IEEE754floatNotSupported: return "AudioFileError.WAVE_IEEE754floatNotSupported";
    case Case::WAVE_UnknownAudioFormat: return "AudioFileError.WAVE_UnknownAudioFormat";
    case Case::AIFCNotSupported: return "AudioFileError.AIFCNotSupported";
    case Case::incorrect: return "AudioFileError.incorrect";
    }
    // The bare type name, for a value outside the enumeration.
    return "AudioFileError";
}

} // namespace PlivonKit
