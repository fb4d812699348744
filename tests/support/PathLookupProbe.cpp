/*
 * Stands in front of the process's path lookups for a test. The constructor installs the probe and
 * keeps the lookups it replaced. Each stat, access or realpath goes through through(): it counts
 * the call as in progress, records and perhaps holds it in lookUp(), then passes it to the
 * previous lookups or to the system call. One mutex and one condition variable serve hold,
 * release, waitUntilHeld, the held lookups and the destructor alike.
 */
#include "tests/support/PathLookupProbe.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace PlivonTest {

namespace {

// Trailing slashes are dropped, except a lone one: "/a/b/" gives end 4, the slash at 2, and "b";
// "name" has no slash and comes back whole; "/" gives "".
std::string lastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const size_t slash = path.rfind('/', end - 1);
    return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

} // namespace

// setSystemLookups returns what was installed before, which becomes the next step of every lookup.
PathLookupProbe::PathLookupProbe() : previous_(PlivonKit::PathLookup::setSystemLookups(this)) {}

PathLookupProbe::~PathLookupProbe()
{
    // The order matters: uninstall first so no new lookup arrives, then let the held ones go, then
    // wait until every lookup has left the probe and stopped touching its fields.
    PlivonKit::PathLookup::setSystemLookups(previous_);
    release();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inProgress_ == 0; });
}

std::vector<std::string> PathLookupProbe::lookupsOnThisThread() const
{
    std::lock_guard lock(mutex_);
    return here_;
}

std::vector<std::string> PathLookupProbe::lookupsElsewhere() const
{
    std::lock_guard lock(mutex_);
    return elsewhere_;
}

void PathLookupProbe::hold(const std::string& name)
{
    std::lock_guard lock(mutex_);
    held_ = name;
}

bool PathLookupProbe::waitUntilHeld(size_t count)
{
    std::unique_lock lock(mutex_);
    // holding_ rises in lookUp(), which notifies changed_; false after 20 s if `count` lookups
    // were never held at once.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_ >= count; });
}

size_t PathLookupProbe::heldCount() const
{
    std::lock_guard lock(mutex_);
    return holding_;
}

void PathLookupProbe::release()
{
    std::lock_guard lock(mutex_);
    held_.clear();
    changed_.notify_all();
}

void PathLookupProbe::lookUp(const char* path)
{
    std::unique_lock lock(mutex_);
    // Lookups are recorded before any hold, so a held path already shows in the lists while it
    // waits.
    const bool here = std::this_thread::get_id() == thread_;
    (here ? here_ : elsewhere_).emplace_back(path);
    if (here || held_.empty() || lastComponent(path) != held_) {
        return;
    }
    ++holding_;
    changed_.notify_all();
    // The wait releases mutex_, so the test can read counts and call release() while lookups are
    // held.
    changed_.wait(lock, [&] { return held_.empty(); });
    --holding_;
}

template <typename Call>
auto PathLookupProbe::through(const char* path, Call call)
{
    {
        std::lock_guard lock(mutex_);
        ++inProgress_;
    }
    lookUp(path);
    const auto result = call(previous_);
    // errno is taken straight after the call and put back after locking, so the caller sees the
    // lookup's own error.
    const int error = errno;
    {
        std::lock_guard lock(mutex_);
        --inProgress_;
        changed_.notify_all();
    }
    errno = error;
    return result;
}

int PathLookupProbe::stat(const char* path, struct stat* status)
{
    // With nothing installed before the probe, the system call is made directly.
    return through(path, [&](SystemLookups* next) { return next ? next->stat(path, status) : ::stat(path, status); });
}

int PathLookupProbe::access(const char* path, int mode)
{
    return through(path, [&](SystemLookups* next) { return next ? next->access(path, mode) : ::access(path, mode); });
}

char* PathLookupProbe::realpath(const char* path)
{
    // ::realpath with a null buffer allocates the result, which the caller frees.
    return through(path,
                   [&](SystemLookups* next) { return next ? next->realpath(path) : ::realpath(path, nullptr); });
}

} // namespace PlivonTest
