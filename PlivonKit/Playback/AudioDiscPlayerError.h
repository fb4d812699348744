#pragma once
// The player's last error, and what the shared player throws when it is used unconfigured.
// `audioUnreadable` is set by the player itself when frames of the disc cannot be read even after retries; it
// names the file and the position.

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

    AudioDiscPlayerError(const AudioDiscPlayerError& other)
        : LocalizedError(other), value_(other.value_), fileName_(other.fileName_), position_(other.position_),
          reason_(other.reason_)
    {
    }
    AudioDiscPlayerError& operator=(const AudioDiscPlayerError& other)
    {
        value_ = other.value_;
        fileName_ = other.fileName_;
        position_ = other.position_;
        reason_ = other.reason_;
        return *this;
    }

    Value value() const { return value_; }
    /// For audioUnreadable: the file's name, the position's text and the reader's description; for soundServerLost,
    /// soundOutputGone and outputNotStarted, the backend's text as the reason; empty otherwise.
    const std::string& fileName() const { return fileName_; }
    const std::string& position() const { return position_; }
    const std::string& reason() const { return reason_; }

    bool operator==(const AudioDiscPlayerError& other) const
    {
        return value_ == other.value_ && fileName_ == other.fileName_ && position_ == other.position_ &&
               reason_ == other.reason_;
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
};

} // namespace PlivonKit
