#pragma once
// The errors of building a disc from a cue sheet or a folder. Every case has a description and an empty
// (present) recovery suggestion; most have a failure reason. The texts are shown to the user as they are; `dummy`
// is the model's catch-all, whose placeholder description the application's alert replaces with a sentence.

#include <cstdint>
#include <optional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class AudioDiscError final : public LocalizedError {
public:
    enum class Case : uint8_t {
        audioFileNotFound,     ///< "Couldn't find the audio file."; carries the file name
        cueSheetFileNotFound,  ///< "Couldn't find the cue sheet file."; carries the file name
        dummy,                 ///< "<AudioDiscError Placeholder>"
        directoryDoesntExist,  ///< "Directory doesn't exist"
        noAudioFileInDirectory, ///< "No audio file"
        innacurateDiscFromMultiplePregapOrPostgap, ///< "Inaccurate Disc"
        tooManyChannels,       ///< "Unplayable audio format"; carries the file name (more channels than can be played)
        cancelled,             ///< "Cancelled": the build stopped because nobody waits for its disc any more
    };

    static AudioDiscError audioFileNotFound(std::string fileName)
    {
        return AudioDiscError(Case::audioFileNotFound, std::move(fileName));
    }
    static AudioDiscError cueSheetFileNotFound(std::string fileName)
    {
        return AudioDiscError(Case::cueSheetFileNotFound, std::move(fileName));
    }
    static AudioDiscError dummy() { return AudioDiscError(Case::dummy, {}); }
    static AudioDiscError directoryDoesntExist() { return AudioDiscError(Case::directoryDoesntExist, {}); }
    static AudioDiscError noAudioFileInDirectory() { return AudioDiscError(Case::noAudioFileInDirectory, {}); }
    static AudioDiscError tooManyChannels(std::string fileName)
    {
        return AudioDiscError(Case::tooManyChannels, std::move(fileName));
    }
    static AudioDiscError cancelled() { return AudioDiscError(Case::cancelled, {}); }
    static AudioDiscError innacurateDiscFromMultiplePregapOrPostgap()
    {
        return AudioDiscError(Case::innacurateDiscFromMultiplePregapOrPostgap, {});
    }

    Case kind() const { return kind_; }
    /// The file name of the two not-found cases and of tooManyChannels; empty for the others.
    const std::string& fileName() const { return fileName_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    /// Always the empty text.
    std::optional<std::string> recoverySuggestion() const override { return std::string(); }
    /// "AudioDiscError.dummy"
    std::string typeName() const override;

private:
    AudioDiscError(Case kind, std::string fileName) : kind_(kind), fileName_(std::move(fileName)) {}
    Case kind_;
    std::string fileName_;
};

} // namespace PlivonKit
