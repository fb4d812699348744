#pragma once
// A RealtimeKit of the test's own on a private bus (PrivateDBus): owns org.freedesktop.RealtimeKit1, serves its
// properties and MakeThreadRealtime on a thread of its own with libdbus, and records each request with the process's
// RLIMIT_RTTIME as it was when the request came. It raises no thread: it only answers as told.

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace PlivonTest {

class FakeRealtimeKit {
public:
    /// How MakeThreadRealtime is answered.
    enum class Answer {
        grant,  ///< an empty reply, as the service's when it raised the thread
        refuse, ///< org.freedesktop.DBus.Error.AccessDenied, as the service's when it may not
        never,  ///< nothing: the request is left unanswered
        held,   ///< nothing until release()
    };
    /// A property's value as sent: a number of the service's own type, or something that is no number.
    using Property = std::variant<int32_t, int64_t, std::string>;

    struct Options {
        Property maxRealtimePriority = int32_t{20};
        // A minute, not the service's usual 200 ms: a grant lowers the test process's RLIMIT_RTTIME for good where
        // the process may not raise a hard limit again, and the test program's real-time threads must keep running.
        Property rttimeUSecMax = int64_t{60'000'000};
        Answer answer = Answer::grant;
    };

    struct Call {
        uint64_t thread = 0;
        uint32_t priority = 0;
        rlimit rttime{}; ///< the process's RLIMIT_RTTIME when the request came
    };

    /// Connects to the bus at `busAddress` and owns the service's name before it returns. Throws std::runtime_error.
    FakeRealtimeKit(const std::string& busAddress, Options options);
    ~FakeRealtimeKit();
    FakeRealtimeKit(const FakeRealtimeKit&) = delete;
    FakeRealtimeKit& operator=(const FakeRealtimeKit&) = delete;

    /// The MakeThreadRealtime requests so far.
    std::vector<Call> calls() const;
    /// Answers the held requests (Answer::held) with a grant.
    void release();

private:
    static int handle(DBusConnection* connection, DBusMessage* message, void* self) noexcept;
    void serve();

    const Options options_;
    DBusConnection* connection_ = nullptr;
    std::atomic<bool> serving_{true};
    std::atomic<bool> releaseAsked_{false};
    mutable std::mutex mutex_; // protects calls_
    std::vector<Call> calls_;
    std::vector<DBusMessage*> held_; // the serving thread's alone
    std::thread thread_;
};

} // namespace PlivonTest
