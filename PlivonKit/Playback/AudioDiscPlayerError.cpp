/*
 * Turns a player failure kind, plus the file name, disc position, backend reason and next-file
 * position that kind carries, into the texts the error shows. Each factory sets the kind and fills
 * only the fields that kind's texts use, leaving the others empty. errorDescription, failureReason
 * and recoverySuggestion each switch on the kind and build their sentence from those fields.
 * typeName gives a fixed label per kind.
 */
#include "PlivonKit/Playback/AudioDiscPlayerError.h"

namespace PlivonKit {

AudioDiscPlayerError AudioDiscPlayerError::makeAudioUnreadable(std::string fileName, std::string position,
                                                               std::string reason)
{
    // Sets all three text fields, so the description can name both the file and the position, and
    // failureReason can give the reader's own words.
    AudioDiscPlayerError error(audioUnreadable);
    error.fileName_ = std::move(fileName);
    error.position_ = std::move(position);
    error.reason_ = std::move(reason);
    return error;
}

AudioDiscPlayerError AudioDiscPlayerError::makeSoundServerLost(std::string reason)
{
    // Only the reason is kept: fileName_ and position_ stay empty, since these texts never name a
    // file.
    AudioDiscPlayerError error(soundServerLost);
    error.reason_ = std::move(reason);
    return error;
}

AudioDiscPlayerError AudioDiscPlayerError::makeSoundOutputGone(std::string reason)
{
    AudioDiscPlayerError error(soundOutputGone);
    error.reason_ = std::move(reason);
    return error;
}

AudioDiscPlayerError AudioDiscPlayerError::makeOutputNotStarted(std::string reason)
{
    AudioDiscPlayerError error(outputNotStarted);
    error.reason_ = std::move(reason);
    return error;
}

AudioDiscPlayerError AudioDiscPlayerError::makeAudioEndsEarly(std::string fileName, std::string position,
                                                              std::optional<std::string> nextFilePosition)
{
    // No reason_ is set here: failureReason gives a fixed sentence for this kind instead.
    AudioDiscPlayerError error(audioEndsEarly);
    error.fileName_ = std::move(fileName);
    error.position_ = std::move(position);
    error.nextFilePosition_ = std::move(nextFilePosition);
    return error;
}

std::optional<std::string> AudioDiscPlayerError::errorDescription() const
{
    switch (value_) {
    case noError: return "No Error";
    case dummy: return "Dummy";
    case audioUnreadable:
        // With no file name, the wording falls back to the disc as a whole: position "0:10.00"
        // gives "The disc's audio couldn't be read at 0:10.00."
        if (fileName_.empty()) {
            return "The disc's audio couldn't be read at " + position_ + ".";
        }
        return "The audio file \u201C" + fileName_ + "\u201D couldn't be read at " + position_ + ".";
    case notConfigured: return "The player was used before it was configured.";
    case soundServerLost: return "The sound server stopped answering.";
    case soundOutputGone: return "The sound server has no output device left to play to.";
    case outputNotStarted: return "The audio output couldn't be started.";
    case audioEndsEarly:
        return "The audio file \u201C" + fileName_ + "\u201D ends at " + position_ +
               ", before the length its header states.";
    }
    // Reached only for a value outside the enumerators, since every named case returns above.
    return std::nullopt;
}

std::optional<std::string> AudioDiscPlayerError::failureReason() const
{
    // An empty reason yields nullopt rather than a blank line, so a kind built with "" shows no
    // failure reason.
    if ((value_ == audioUnreadable || value_ == soundServerLost || value_ == soundOutputGone ||
         value_ == outputNotStarted) &&
        !reason_.empty()) {
        return reason_;
    }
    if (value_ == audioEndsEarly) {
        return "The file may have been cut short, by a copy or a download that didn't finish.";
    }
    return std::nullopt;
}

std::optional<std::string> AudioDiscPlayerError::recoverySuggestion() const
{
    if (value_ == audioUnreadable) {
        return "Playback stopped there. The file may be damaged or no longer available: check it, then press Play "
               "to try again from there.";
    }
    if (value_ == audioEndsEarly) {
        // A present next position means a later file exists, so Play resumes there. When it is
        // absent the short file was the last one, and Play restarts the disc.
        if (nextFilePosition_) {
            return "Playback stopped there. Press Play to go on from " + *nextFilePosition_ +
                   ", where the next file begins.";
        }
        return "Playback stopped there, at the end of the disc's audio. Press Play to play the disc from the start.";
    }
    if (value_ == soundServerLost) {
        return "Playback stopped. Make sure the sound server is running (restarting it, or logging out and in again, "
               "starts it), then press Play to go on from where it stopped.";
    }
    if (value_ == soundOutputGone) {
        return "Playback stopped. Connect or switch on an audio output device, or choose one in the system's sound "
               "settings, then press Play to go on from where it stopped.";
    }
    if (value_ == outputNotStarted) {
        return "Playback stopped. Check that an audio output device is connected and not in use by another program, "
               "then press Play to go on from there.";
    }
    return std::nullopt;
}

std::string AudioDiscPlayerError::typeName() const
{
    switch (value_) {
    case noError: return "AudioDiscPlayerError.noError";
    case dummy: return "AudioDiscPlayerError.dummy";
    case audioUnreadable: return "AudioDiscPlayerError.audioUnreadable";
    case notConfigured: return "AudioDiscPlayerError.notConfigured";
    case soundServerLost: return "AudioDiscPlayerError.soundServerLost";
    case soundOutputGone: return "AudioDiscPlayerError.soundOutputGone";
    case outputNotStarted: return "AudioDiscPlayerError.outputNotStarted";
    case audioEndsEarly: return "AudioDiscPlayerError.audioEndsEarly";
    }
    // A value outside the enumerators gets the bare type name.
    return "AudioDiscPlayerError";
}

} // namespace PlivonKit
