#pragma once
// The outcome of building a folder's disc (AudioDisc::initFromDirectory): the disc, or the error that ended the
// build, carried across from the worker thread and rethrown where the caller reads it.

#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"

namespace PlivonKit {

class AudioDisc::DirectoryResult {
public:
    static DirectoryResult success(AudioDisc disc) { return DirectoryResult(std::move(disc), nullptr); }
    static DirectoryResult failure(std::exception_ptr error) { return DirectoryResult(std::nullopt, error); }

    /// The disc (a reference into the result); rethrows the build's error when there is no disc.
    const AudioDisc& disc() const
    {
        if (!disc_) {
            std::rethrow_exception(error_);
        }
        return *disc_;
    }
    /// The error that ended the build; null when there is a disc.
    std::exception_ptr error() const { return error_; }

private:
    DirectoryResult(std::optional<AudioDisc> disc, std::exception_ptr error)
        : disc_(std::move(disc)), error_(std::move(error))
    {
    }
    std::optional<AudioDisc> disc_;
    std::exception_ptr error_;
};

namespace AudioDiscFromFolder {

/// The folder's entries by name (subfolders not entered; "." and ".." left out), unsorted. Throws FileError when
/// the folder cannot be listed (a plain file, no permission).
std::vector<std::string> listNames(const Url& folderURL);

/// The names in disc order: code points of their canonical forms, case-sensitive ("10.flac" before "2.flac",
/// "Z.wav" before "a.wav").
void sortNames(std::vector<std::string>& names);

/// The URLs of the names whose extension is exactly "flac", "wav", "aif" or "aiff", in the given order.
std::vector<Url> audioFileURLs(const Url& folderURL, const std::vector<std::string>& names);

/// The cue sheets among the folder's entries, in disc order: regular files (links followed) whose extension is "cue"
/// in any letter case. Hidden files (a leading ".", such as the "._" copies a Mac leaves on other disks) are not
/// counted. A folder that cannot be listed has none.
std::vector<Url> cueSheetURLs(const Url& folderURL);

/// The whole build on the calling thread, its files opened for playback (AudioDisc::openAudioFiles); what
/// initFromDirectory runs on its worker. Throws AudioDiscError::cancelled once `stop` is stopped.
AudioDisc build(const Url& folderURL, std::stop_token stop = {});

} // namespace AudioDiscFromFolder

} // namespace PlivonKit
