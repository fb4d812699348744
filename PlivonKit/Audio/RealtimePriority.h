#pragma once
// Real-time scheduling for the threads that keep audio flowing (the render thread, a device's clock or loop thread).
// The system call comes first, which root, an RLIMIT_RTPRIO limit or a realtime group allow: made by the owner for a
// thread it holds as soon as it starts it (askFor), else by the thread itself as it starts (ask). Refused (a desktop
// user's lot), the thread hands its kernel id to the grant thread, which asks the desktop's real-time service
// (RealtimeKit, on the system bus) and waits for the answer a time-out at most. The audio thread never waits, locks,
// allocates or logs for it; only the grant thread talks to the bus. Where neither grants it (no bus, no service:
// containers, CI), the threads run at normal priority and the log says so once for the process, with why. A service
// found missing or silent is not asked again.
//
// A Request's life: its thread's owner makes it (request(), which may allocate and starts the grant thread) before the
// thread runs; the thread asks once; the owner withdraws it before the thread ends (or destroys it), so that a grant
// still on its way never lands on a later thread that reuses the id: a request not yet sent is dropped, and one the
// service is answering is waited for (the time-out at most).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

/// The priority asked for: low in the real-time range, below the sound server's own threads.
constexpr int audioRealtimePriority = 10;

class RealtimePriority : public std::enable_shared_from_this<RealtimePriority> {
    struct Claim;

public:
    /// Asks the desktop to raise `thread` (a kernel thread id of this process) to round-robin scheduling at
    /// `priority`, waiting at most `timeout`; answers the priority given. Throws RealtimeKitError (any other
    /// exception counts as a refusal).
    using DesktopGrant = std::function<int(pid_t thread, int priority, std::chrono::milliseconds timeout)>;

    /// Where a request stands.
    enum class Standing : uint32_t {
        unasked,   ///< its thread has not asked yet
        system,    ///< real-time: the system call granted it
        pending,   ///< the system refused; the desktop is asked
        desktop,   ///< real-time: the desktop's service granted it
        normal,    ///< both refused: the thread runs at normal priority
        withdrawn, ///< its owner withdrew it
    };

    /// One thread's request (see the top of this file). Default-made: asks nothing.
    class Request {
    public:
        Request() = default;
        ~Request() { withdraw(); }
        Request(Request&& other) noexcept = default;
        Request& operator=(Request&& other) noexcept;
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        /// From the owner, right after starting the thread: the system call for it, so that where the system allows
        /// it the thread runs real-time from its first instruction (a new thread at normal priority can wait long for
        /// its first turn on a busy machine). Refused, it leaves the rest to ask(). Does nothing once withdrawn.
        void askFor(std::thread& thread) noexcept;
        /// On the thread to raise, once, as it starts: the system call (unless askFor() got it granted); refused, the
        /// thread's id to the grant thread. Takes no lock, allocates nothing, waits for nothing; does nothing once
        /// withdrawn.
        void ask() noexcept;
        /// Where the request stands now.
        Standing standing() const noexcept;
        /// Waits, `limit` at most, while the desktop is being asked; answers where the request stands then.
        Standing waitForDesktop(std::chrono::milliseconds limit) const;
        /// From the owner, before the thread ends; waits while the service is answering it. Again: nothing.
        void withdraw() noexcept;

    private:
        friend class RealtimePriority;
        Request(std::shared_ptr<RealtimePriority> owner, std::shared_ptr<Claim> claim)
            : owner_(std::move(owner)), claim_(std::move(claim))
        {
        }

        std::shared_ptr<RealtimePriority> owner_;
        std::shared_ptr<Claim> claim_;
    };

    /// How long the desktop is given to answer a request (connecting, reading its limits, raising the thread).
    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    /// RealtimeKit on the system bus (RealtimeKit::systemBusAddress(), read at each request).
    static DesktopGrant realtimeKit();

    static std::shared_ptr<RealtimePriority> make(DesktopGrant desktop = realtimeKit(),
                                                  std::chrono::milliseconds timeout = defaultTimeout);
    /// Ends the grant thread, once it is out of the call it may be in (the time-out at most).
    ~RealtimePriority();
    RealtimePriority(const RealtimePriority&) = delete;
    RealtimePriority& operator=(const RealtimePriority&) = delete;

    /// The process's own, which the audio threads use (made at the first call).
    static std::shared_ptr<RealtimePriority> shared();
    /// Replaces the process's own (tests); answers the one before. Requests made keep theirs.
    static std::shared_ptr<RealtimePriority> setShared(std::shared_ptr<RealtimePriority> replacement);

    /// A request for a thread about to run, at `priority` (lowered to what the system and the desktop give).
    Request request(int priority = audioRealtimePriority);

private:
    RealtimePriority(DesktopGrant desktop, std::chrono::milliseconds timeout);

    /// The grant thread's loop: asks the desktop for each pending claim in turn.
    void grantLoop();
    /// Asks the desktop for `claim` (no lock held); answers the standing and what to log.
    Standing askDesktop(const Claim& claim, std::string& why);
    void withdraw(Claim& claim) noexcept;
    void wake() noexcept;

    const Logger logger_ = Logger::kit("RealtimePriority");
    const DesktopGrant desktop_;
    const std::chrono::milliseconds timeout_;

    std::atomic<uint32_t> wake_{0}; // bumped for the grant thread: a claim pending, or the end
    std::mutex mutex_;              // protects what follows
    std::condition_variable answered_;
    std::vector<std::shared_ptr<Claim>> claims_; // made and not withdrawn
    const Claim* asking_ = nullptr;              // the claim the desktop is being asked for
    bool stopping_ = false;
    std::thread grantThread_; // started by the first request
    // The grant thread's alone.
    std::optional<std::string> unreachable_; // why the desktop's service cannot be asked, once found so
    bool toldNormal_ = false;                // the log has said that threads run at normal priority
};

} // namespace PlivonKit
