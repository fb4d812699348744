#pragma once
// Lookups of a path in the file system: what it names (stat), whether it may be used (access), and where it leads
// with its links and ".." resolved (realpath). On a share that lost its server a lookup waits inside the system call
// as long as a read does, so none may run on a thread that must answer (the GUI thread): such callers hand their
// lookups to a worker.
//
// Every lookup goes to the system through one object, the system's own by default; a test may put its own in place
// (`setSystemLookups`) to see which threads look up which paths, or to hold a lookup as a hung share would.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace PlivonKit::PathLookup {

/// The system's lookups, for every caller of the process.
class SystemLookups {
public:
    virtual ~SystemLookups() = default;
    /// As stat(2), errno included; called on whichever thread looks up.
    virtual int stat(const char* path, struct stat* status) = 0;
    /// As access(2), errno included.
    virtual int access(const char* path, int mode) = 0;
    /// As realpath(3) with no buffer: a path for the caller to free(), or null with errno set.
    virtual char* realpath(const char* path) = 0;
};

/// Puts `lookups` in place of the system's (null: the system's again) and answers the one it replaces. For tests:
/// the caller keeps `lookups` alive until it is replaced and no lookup through it is running.
SystemLookups* setSystemLookups(SystemLookups* lookups);

/// stat(2) of `path`, following links: 0, or -1 with errno set.
int status(const std::string& path, struct stat& result);
/// access(2) of `path`: 0, or -1 with errno set.
int access(const std::string& path, int mode);
/// The path with every link, "." and ".." resolved; absent (errno set) when it names nothing reachable.
std::optional<std::string> realPath(const std::string& path);

/// Whether `path` names a directory (following links); false when it cannot be looked up.
bool isDirectory(const std::string& path);
/// Whether `path` names a regular file (following links); false when it cannot be looked up.
bool isRegularFile(const std::string& path);

} // namespace PlivonKit::PathLookup
