/*
 * Maps each case of AudioDiscError to the texts it shows: a short description, an optional failure
 * reason and a dotted type name. The three cases that carry a file name put it into their failure
 * reason in single quotes.
 */
#include "PlivonKit/ValueTypes/AudioDiscError.h"

#include "PlivonKit/Platform/AudioFormat.h"

namespace PlivonKit {

std::optional<std::string> AudioDiscError::errorDescription() const
{
    switch (kind_) {
    case Case::audioFileNotFound:
        return "Couldn't find the audio file.";
    case Case::cueSheetFileNotFound:
        return "Couldn't find the cue sheet file.";
    case Case::dummy:
        return "<AudioDiscError Placeholder>";
    case Case::directoryDoesntExist:
        return "Directory doesn't exist";
    case Case::noAudioFileInDirectory:
        return "No audio file";
    case Case::innacurateDiscFromMultiplePregapOrPostgap:
        return "Inaccurate Disc";
    case Case::tooManyChannels:
        return "Unplayable audio format";
    case Case::cancelled:
        return "Cancelled";
    }
    // Reached only by a value outside the declared cases, since every declared case returns inside
    // the switch.
    return std::nullopt;
}

std::optional<std::string> AudioDiscError::failureReason() const
{
    switch (kind_) {
    case Case::audioFileNotFound:
        return "The audio file '" + fileName_ + "' isn't in the same directory as the cue sheet file.";
    case Case::cueSheetFileNotFound:
        return "The file '" + fileName_ + "' doesn't exist.";
    // These two cases have a description but no failure reason.
    case Case::dummy:
    case Case::directoryDoesntExist:
        return std::nullopt;
    case Case::cancelled:
        return "Another disc was asked for before this one was built.";
    case Case::noAudioFileInDirectory:
        return "No audio file was found in the chosen folder.";
    case Case::innacurateDiscFromMultiplePregapOrPostgap:
        return "The cue sheet contains a 'POSTGAP' command or a 'PREGAP' command on a track other than the first "
               "one. This indicates that the disc was not ripped accurately.";
    case Case::tooManyChannels:
        // The limit is read from AudioFormat::maximumChannelCount, so the message follows that
        // constant.
        return "The audio file '" + fileName_ + "' has more than " + std::to_string(AudioFormat::maximumChannelCount) +
               " channels, more than can be played.";
    }
    return std::nullopt;
}

std::string AudioDiscError::typeName() const
{
    // Each name is the type name, a dot and the case name, as in "AudioDiscError.cancelled".
    switch (kind_) {
    case Case::audioFileNotFound:
        return "AudioDiscError.audioFileNotFound";
    case Case::cueSheetFileNotFound:
        return "AudioDiscError.cueSheetFileNotFound";
    case Case::dummy:
        return "AudioDiscError.dummy";
    case Case::directoryDoesntExist:
        return "AudioDiscError.directoryDoesntExist";
    case Case::noAudioFileInDirectory:
        return "AudioDiscError.noAudioFileInDirectory";
    case Case::innacurateDiscFromMultiplePregapOrPostgap:
        return "AudioDiscError.innacurateDiscFromMultiplePregapOrPostgap";
    case Case::tooManyChannels:
        return "AudioDiscError.tooManyChannels";
    case Case::cancelled:
        return "AudioDiscError.cancelled";
    }
    // Fallback for a value outside the declared cases.
    return "AudioDiscError";
}

} // namespace PlivonKit
