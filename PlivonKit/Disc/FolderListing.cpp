#include "PlivonKit/Disc/FolderListing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

FolderListing::FolderListing(const Url& folder) : folder_(folder.withDirectoryFlag(true))
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder_.path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code typeError;
        // A folder, FIFO or device named like a file is not one; stat() never waits on a FIFO.
        if (entries->is_regular_file(typeError)) {
            names_.push_back(entries->path().filename().string());
        }
    }
}

std::optional<FolderListing::Match> FolderListing::find(const std::string& name) const
{
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
        return Match{folder_.appendingPathComponent(name), false};
    }
    std::optional<Match> match;
    for (const std::string& candidate : names_) {
        if (Unicode::equalIgnoringCase(candidate, name)) {
            if (match) {
                return std::nullopt; // which one was meant cannot be told
            }
            match = Match{folder_.appendingPathComponent(candidate), true};
        }
    }
    return match;
}

} // namespace PlivonKit
