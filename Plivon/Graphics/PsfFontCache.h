#pragma once
// The console fonts of one folder, each read and parsed once and then shared. Any thread may ask; a font is
// immutable once loaded. A file that cannot be used is remembered as such, so its error is logged once and the
// file is not read again.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Plivon/Graphics/PsfFont.h"

namespace Plivon {

class PsfFontCache {
public:
    /// Where Debian's console-setup-linux, console-data and psf-unifont install their fonts.
    static constexpr const char* systemDirectory = "/usr/share/consolefonts";

    explicit PsfFontCache(std::string directory);
    PsfFontCache(const PsfFontCache&) = delete;
    PsfFontCache& operator=(const PsfFontCache&) = delete;

    /// The cache of the system folder, for the life of the process.
    static PsfFontCache& shared();

    const std::string& directory() const { return directory_; }

    /// The font in the file `fileName` of the folder (or at `fileName` when it is an absolute path), shared; absent when the file is missing, unreadable or
    /// refused. The first failed request logs one error line naming the file and `package`, the Debian package
    /// that installs it; later requests for that file answer absent without reading or logging again.
    std::shared_ptr<const PsfFont> font(const std::string& fileName, std::string_view package);
    /// Whether `fileName` was asked for (and so read, or found unusable).
    bool hasRead(const std::string& fileName);

private:
    std::shared_ptr<const PsfFont> load(const std::string& fileName, std::string_view package) const;

    const std::string directory_;
    // Protects fonts_. Held while a file is read and parsed (a millisecond or so), so that each file is read once.
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const PsfFont>> fonts_; // nullptr: the file cannot be used
};

} // namespace Plivon
