#pragma once
// The player's last error, and what the shared player throws when it is used unconfigured.
// `audioUnreadable` is set by the player itself when frames of the disc cannot be read even after retries, and
// `audioEndsEarly` when a file holds fewer frames than its header states; both name the file and the position, and
// say what Play does next.

#include <optional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class AudioDiscPlayerError : public LocalizedError {
public:
    enum Value {
        noError,         ///< "No Error"
        dummy,           ///< "Dummy"
        audioUnreadable, ///< frames of a file could not be read; playback stopped there
        notConfigured,   ///< the shared player was used before its environment was configured
        soundServerLost, ///< the sound server stopped answering while the player used it; playback stopped there
        soundOutputGone, ///< the sound server answers, but its output went away and none is left; playback stopped
        outputNotStarted, ///< the audio output could not be started (a sound card missing or busy); playback stopped
        audioEndsEarly,  ///< a file ends before the length its header states; playback stopped at its end
    };

    AudioDiscPlayerError(Value value = noError) : value_(value) {}
    /// Frames of `fileName` could not be read at `position` (a timecode text of the disc) for `reason`.
    static AudioDiscPlayerError makeAudioUnreadable(std::string fileName, std::string position, std::string reason);
    /// The sound server stopped answering (or could not be reached again), in the backend's words `reason`.
    static AudioDiscPlayerError makeSoundServerLost(std::string reason);
    /// The sound server answers but has no output left to play to (its last sink went away), in its words `reason`.
    static AudioDiscPlayerError makeSoundOutputGone(std::string reason);
    /// The output could not be started, not for a sound server that went away (PortAudio found the sound card missing
    /// or busy), in the backend's words `reason`.
    static AudioDiscPlayerError makeOutputNotStarted(std::string reason);
    /// `fileName` ends at `position` (a timecode text of the disc), before the length its header states; Play goes
    /// on at `nextFilePosition`, where the next file begins, or, when absent (it was the last file), plays the disc
    /// from the start.
    static AudioDiscPlayerError makeAudioEndsEarly(std::string fileName, std::string position,
                                                   std::optional<std::string> nextFilePosition);

    AudioDiscPlayerError(const AudioDiscPlayerError& other)
        : LocalizedError(other), value_(other.value_), fileName_(other.fileName_), position_(other.position_),
          reason_(other.reason_), nextFilePosition_(other.nextFilePosition_)
    {
    }
    AudioDiscPlayerError& operator=(const AudioDiscPlayerError& other)
    {
        value_ = other.value_;
        fileName_ = other.fileName_;
        position_ = other.position_;
        reason_ = other.reason_;
        nextFilePosition_ = other.nextFilePosition_;
        return *this;
    }

    Value value() const { return value_; }
    /// For audioUnreadable: the file's name, the position's text and the reader's description; for audioEndsEarly,
    /// the file's name and where it ends; for soundServerLost, soundOutputGone and outputNotStarted, the backend's
    /// text as the reason; empty otherwise.
    const std::string& fileName() const { return fileName_; }
    const std::string& position() const { return position_; }
    const std::string& reason() const { return reason_; }
    /// For audioEndsEarly: where Play goes on, the next file's start; absent otherwise.
    const std::optional<std::string>& nextFilePosition() const { return nextFilePosition_; }

    bool operator==(const AudioDiscPlayerError& other) const
    {
        return value_ == other.value_ && fileName_ == other.fileName_ && position_ == other.position_ &&
               reason_ == other.reason_ && nextFilePosition_ == other.nextFilePosition_;
    }
    bool operator==(Value value) const { return value_ == value; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    std::string typeName() const override;

private:
    Value value_;
    std::string fileName_;
    std::string position_;
    std::string reason_;
    std::optional<std::string> nextFilePosition_;
};

} // namespace PlivonKit
