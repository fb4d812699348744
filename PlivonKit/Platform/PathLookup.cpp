/*
 * Routes every stat, access and realpath call through a swappable object held in an atomic
 * pointer. When the pointer is null, the system calls are used. The directory and file checks are
 * built on the stat wrapper.
 */
#include "PlivonKit/Platform/PathLookup.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace PlivonKit::PathLookup {

namespace {

std::atomic<SystemLookups*> systemLookups{nullptr};

} // namespace

SystemLookups* setSystemLookups(SystemLookups* lookups)
{
    // acq_rel pairs with the acquire loads below, so a lookup sees the replacement object fully
    // built.
    return systemLookups.exchange(lookups, std::memory_order_acq_rel);
}

int status(const std::string& path, struct stat& result)
{
    SystemLookups* lookups = systemLookups.load(std::memory_order_acquire);
    return lookups != nullptr ? lookups->stat(path.c_str(), &result) : ::stat(path.c_str(), &result);
}

int access(const std::string& path, int mode)
{
    SystemLookups* lookups = systemLookups.load(std::memory_order_acquire);
    return lookups != nullptr ? lookups->access(path.c_str(), mode) : ::access(path.c_str(), mode);
}

std::optional<std::string> realPath(const std::string& path)
{
    SystemLookups* lookups = systemLookups.load(std::memory_order_acquire);
    // Both branches return storage for free(): system realpath with a null buffer allocates it,
    // and the override's contract requires the same.
    char* resolved = lookups != nullptr ? lookups->realpath(path.c_str()) : ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    // Copied first, then freed, so the result owns its text.
    std::free(resolved);
    return result;
}

bool isDirectory(const std::string& path)
{
    struct stat result {};
    // A failed stat gives false, whatever errno says.
    return status(path, result) == 0 && S_ISDIR(result.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat result {};
    return status(path, result) == 0 && S_ISREG(result.st_mode);
}

} // namespace PlivonKit::PathLookup
