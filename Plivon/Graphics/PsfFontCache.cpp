/*
 * Maps file names to parsed fonts under one mutex. font answers a cached entry, or else loads,
 * parses and stores the result, and it stores nullptr for a failure, so each file is read at most
 * once. load resolves the path, refuses a file above the parse cap before reading it, and turns
 * any LocalizedError from opening, reading or parsing into a single log line and an absent font.
 */
#include "Plivon/Graphics/PsfFontCache.h"

#include "Plivon/Graphics/PsfFontError.h"
#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/Platform/Logger.h"

namespace Plivon {

namespace {

const PlivonKit::Logger& fontLog()
{
    static const PlivonKit::Logger logger("com.zobrant.Plivon", "Fonts");
    return logger;
}

} // namespace

PsfFontCache::PsfFontCache(std::string directory) : directory_(std::move(directory)) {}

PsfFontCache& PsfFontCache::shared()
{
    // A function-local static is initialized exactly once, even when several threads make the
    // first call at the same time.
    static PsfFontCache cache(systemDirectory);
    return cache;
}

std::shared_ptr<const PsfFont> PsfFontCache::font(const std::string& fileName, std::string_view package)
{
    std::lock_guard lock(mutex_);
    if (auto found = fonts_.find(fileName); found != fonts_.end()) {
        return found->second;
    }
    auto font = load(fileName, package);
    // Stored even when null, so a failed file is neither read nor logged again.
    fonts_.emplace(fileName, font);
    return font;
}

bool PsfFontCache::hasRead(const std::string& fileName)
{
    std::lock_guard lock(mutex_);
    return fonts_.contains(fileName);
}

std::shared_ptr<const PsfFont> PsfFontCache::load(const std::string& fileName, std::string_view package) const
{
    const std::string path = fileName.starts_with('/') ? fileName : directory_ + "/" + fileName;
    try {
        const auto file = PlivonKit::FileHandle::openForReading(path);
        const uint64_t size = file.size();
        // Checked before reading, so an oversized file is never brought into memory.
        if (size > PsfFont::maxDataSize) {
            throw PsfFontError(PsfFontError::Kind::tooLarge, std::to_string(size) + " bytes");
        }
        const std::vector<uint8_t> bytes = file.read(0, size_t(size));
        return std::make_shared<const PsfFont>(PsfFont::parse(bytes));
    } catch (const PlivonKit::LocalizedError& error) {
        fontLog().log(PlivonKit::LogLevel::error, [&] {
            std::string line = "Cannot use the console font " + path + " (Debian package " + std::string(package) +
                               "): " + error.localizedDescription();
            if (auto reason = error.failureReason()) {
                line += " (" + *reason + ")";
            }
            return line;
        });
        return nullptr;
    }
}

} // namespace Plivon
