#pragma once
// The path lookups of the process (PlivonKit::PathLookup), seen by a test: each lookup's path and the thread that
// made it recorded, and every lookup of a chosen file or folder held inside the call, as a network share that
// stopped answering holds them, until the test lets them go. Installed for the life of the object.
//
// A path is told by its last component. A lookup held on the probe's own thread (the test's, the GUI thread) would
// hang the test for good: it is recorded and let through instead, so that the test fails on what it records.
// Lookups may come from any thread; the probe outlives every lookup that came through it (its destructor lets held
// ones go and waits until they have left).

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Platform/PathLookup.h"

namespace PlivonTest {

class PathLookupProbe final : public PlivonKit::PathLookup::SystemLookups {
public:
    PathLookupProbe();
    ~PathLookupProbe() override;
    PathLookupProbe(const PathLookupProbe&) = delete;
    PathLookupProbe& operator=(const PathLookupProbe&) = delete;

    /// The paths looked up on the probe's own thread so far, in order.
    std::vector<std::string> lookupsOnThisThread() const;
    /// The paths looked up on other threads so far, in order.
    std::vector<std::string> lookupsElsewhere() const;

    /// From now on every lookup of a path whose last component is `name` waits inside the call until release().
    void hold(const std::string& name);
    /// Waits up to 20 s until `count` lookups are held at once; whether they are.
    bool waitUntilHeld(size_t count = 1);
    size_t heldCount() const;
    /// Lets the held lookups (and every later one) go on.
    void release();

    int stat(const char* path, struct stat* status) override;
    int access(const char* path, int mode) override;
    char* realpath(const char* path) override;

private:
    /// Records the lookup, and waits while its path is held.
    void lookUp(const char* path);
    /// Counts the lookup in progress around lookUp() and `call` (given the lookups the probe stands in front of).
    template <typename Call>
    auto through(const char* path, Call call);

    PlivonKit::PathLookup::SystemLookups* previous_ = nullptr;
    const std::thread::id thread_ = std::this_thread::get_id();
    mutable std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::vector<std::string> here_;
    std::vector<std::string> elsewhere_;
    std::string held_;
    size_t holding_ = 0;
    int inProgress_ = 0; // lookups inside the probe
};

} // namespace PlivonTest
