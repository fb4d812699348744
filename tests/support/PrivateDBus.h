#pragma once
// A dbus-daemon of the test's own: a bus in a temporary folder that lets anyone own any name and send to anyone,
// with no services it could start. Throws std::runtime_error when the daemon does not start (scripts/install-deps
// installs dbus-daemon). freeze() stops the daemon (SIGSTOP) so that it answers nothing, as a hung bus does.

#include <sys/types.h>

#include <string>

#include "tests/support/TempDir.h"

namespace PlivonTest {

class PrivateDBus {
public:
    PrivateDBus();
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    /// Whether dbus-daemon is installed.
    static bool available();

    /// The bus's address, as clients connect to it.
    const std::string& address() const { return address_; }
    /// Stops the daemon until thaw() (or the end): it accepts connections and answers nothing.
    void freeze();
    void thaw();

private:
    TempDir folder_;
    std::string address_;
    pid_t pid_ = -1;
    bool frozen_ = false;
};

} // namespace PlivonTest
