#pragma once
// The desktop's real-time service, RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus), through libdbus: it
// gives a thread of a user's process the round-robin scheduling that the system refuses the user directly.
// Lifecycle: the constructor connects to the bus and greets it; limits(), makeThreadRealtime() and raiseThread() are
// calls to the service; the destructor closes the connection. Every call waits for its answer until one time-out
// from the construction and no longer, so a bus or a service that hangs holds up the asking thread for that long
// at most (RealtimePriority asks from a thread of its own, never from an audio thread). One thread at a time.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "PlivonKit/Audio/RealtimeKitError.h"

struct DBusConnection;
struct DBusMessage;

namespace PlivonKit {

class RealtimeKit {
public:
    static constexpr const char* serviceName = "org.freedesktop.RealtimeKit1";
    static constexpr const char* objectPath = "/org/freedesktop/RealtimeKit1";

    /// What the service gives a thread of this process.
    struct Limits {
        int maxRealtimePriority = 0; ///< the highest round-robin priority it gives (MaxRealtimePriority)
        int64_t rttimeUSecMax = 0;   ///< the process's RLIMIT_RTTIME may be no higher, in µs (RTTimeUSecMax)
    };

    /// The system bus's address: DBUS_SYSTEM_BUS_ADDRESS when set, else the system's own socket. Read at each call,
    /// so that a test can point a process at a bus of its own.
    static std::string systemBusAddress();

    /// Connects to the bus at `address` and greets it; it and every call after it give up `timeout` from now.
    /// Throws RealtimeKitError (noBus, noAnswer).
    RealtimeKit(const std::string& address, std::chrono::milliseconds timeout);
    ~RealtimeKit();
    RealtimeKit(const RealtimeKit&) = delete;
    RealtimeKit& operator=(const RealtimeKit&) = delete;

    /// The service's MaxRealtimePriority and RTTimeUSecMax. Throws RealtimeKitError.
    Limits limits();
    /// Asks the service for round-robin scheduling of `thread` (a kernel thread id of this process) at `priority`,
    /// as it is. Throws RealtimeKitError.
    void makeThreadRealtime(uint64_t thread, uint32_t priority);
    /// Raises `thread` as the service requires it: the process's RLIMIT_RTTIME lowered to RTTimeUSecMax where it is
    /// higher (the service refuses a process whose real-time threads could spin unchecked), `priority` lowered to
    /// MaxRealtimePriority. Answers the priority given. Throws RealtimeKitError.
    int raiseThread(pid_t thread, int priority);

private:
    struct ConnectionClose {
        void operator()(DBusConnection* connection) const noexcept;
    };
    struct MessageRelease {
        void operator()(DBusMessage* message) const noexcept;
    };
    using Message = std::unique_ptr<DBusMessage, MessageRelease>;

    /// Sends `request` and waits for its reply until the deadline; `peer` names who answers, for errors.
    Message call(const Message& request, const char* peer);
    int64_t integerProperty(const char* name);

    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds allowed_; // the time-out, for the texts of errors
    std::unique_ptr<DBusConnection, ConnectionClose> connection_;
};

} // namespace PlivonKit
