#pragma once
// The regular files of one folder, listed once, for looking names up the way a user expects on a case-sensitive
// file system: a name written on a system that ignores letter case ("Track01.WAV", "Folder.JPG") still finds its
// file ("track01.wav", "folder.jpg") when exactly one file of the folder matches it in another letter case.

#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {

class FolderListing {
public:
    /// Lists `folder` (a directory URL or path); a folder that cannot be listed lists nothing.
    explicit FolderListing(const Url& folder);

    /// A file of the folder for `name`.
    struct Match {
        Url url;
        bool otherCase = false; ///< found under another letter case, not as written
    };
    /// The regular file named `name` exactly; failing that, the one regular file whose name equals it but for letter
    /// case. Absent when neither exists, or when several files match in other letter cases.
    std::optional<Match> find(const std::string& name) const;

private:
    Url folder_;
    std::vector<std::string> names_; // regular files (or links to them) only
};

} // namespace PlivonKit
