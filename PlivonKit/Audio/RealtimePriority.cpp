/*
 * Raises audio threads to round-robin real-time scheduling: pthread_setschedparam comes first,
 * from the owner (askFor) or the thread itself (ask), and where that is refused a grant thread
 * calls the DesktopGrant. Each Request shares a Claim whose atomic standing carries the handoff,
 * so the asking thread takes no lock: it compare-exchanges the standing and bumps wake_. The grant
 * thread picks pending claims under mutex_, calls the desktop unlocked, stores the answer under
 * mutex_ and notifies answered_, on which withdraw() and waitForDesktop() wait.
 */
#include "PlivonKit/Audio/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "PlivonKit/Audio/RealtimeKit.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/ThreadName.h"

namespace PlivonKit {

// One thread's request, shared by its Request and the grant thread.
struct RealtimePriority::Claim {
    explicit Claim(int wanted) : priority(wanted) {}

    const int priority;
    std::atomic<Standing> standing{Standing::unasked};
    // Written by the asking thread before `standing` becomes pending, read by the grant thread after.
    pid_t thread = 0;
    // The error number pthread_setschedparam returned, shown with strerror in the log line when
    // the desktop refuses too.
    int systemError = 0;
};

RealtimePriority::Request& RealtimePriority::Request::operator=(Request&& other) noexcept
{
    // The claim held so far is withdrawn first, waiting if the desktop is answering it, since the
    // move drops it.
    if (this != &other) {
        withdraw();
        owner_ = std::move(other.owner_);
        claim_ = std::move(other.claim_);
    }
    return *this;
}

namespace {

// Clamped to the SCHED_RR range (1 to 99 on Linux, so 150 becomes 99); answers 0 or an error
// number.
int setRoundRobin(pthread_t thread, int priority) noexcept
{
    sched_param parameters{};
    parameters.sched_priority =
        std::clamp(priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
    return pthread_setschedparam(thread, SCHED_RR, &parameters);
}

} // namespace

void RealtimePriority::Request::askFor(std::thread& thread) noexcept
{
    if (!claim_ || !thread.joinable() || claim_->standing.load(std::memory_order_acquire) != Standing::unasked) {
        return;
    }
    // A refusal leaves the claim unasked, so that ask() on the thread tries again and, refused,
    // goes to the desktop.
    if (setRoundRobin(thread.native_handle(), claim_->priority) == 0) {
        Standing expected = Standing::unasked;
        claim_->standing.compare_exchange_strong(expected, Standing::system, std::memory_order_acq_rel);
    }
}

void RealtimePriority::Request::ask() noexcept
{
    if (!claim_ || claim_->standing.load(std::memory_order_acquire) != Standing::unasked) {
        return;
    }
    Claim& claim = *claim_;
    const int error = setRoundRobin(pthread_self(), claim.priority);
    Standing expected = Standing::unasked;
    if (error == 0) {
        claim.standing.compare_exchange_strong(expected, Standing::system, std::memory_order_acq_rel);
        return;
    }
    // Written before the release compare-exchange to pending, so the grant thread's acquire load
    // that sees pending sees them too.
    claim.thread = ::gettid();
    claim.systemError = error;
    if (claim.standing.compare_exchange_strong(expected, Standing::pending, std::memory_order_acq_rel)) {
        // Woken only when the claim did become pending; a withdraw in between leaves it withdrawn
        // and the desktop unasked.
        owner_->wake();
    }
}

RealtimePriority::Standing RealtimePriority::Request::standing() const noexcept
{
    return claim_ ? claim_->standing.load(std::memory_order_acquire) : Standing::unasked;
}

RealtimePriority::Standing RealtimePriority::Request::waitForDesktop(std::chrono::milliseconds limit) const
{
    if (!claim_) {
        return Standing::unasked;
    }
    // The grant thread stores its answer under this mutex before notifying answered_, so no
    // wake-up is missed.
    std::unique_lock lock(owner_->mutex_);
    owner_->answered_.wait_for(lock, limit, [&] { return standing() != Standing::pending; });
    return standing();
}

void RealtimePriority::Request::withdraw() noexcept
{
    if (claim_) {
        owner_->withdraw(*claim_);
    }
}

RealtimePriority::DesktopGrant RealtimePriority::realtimeKit()
{
    return [](pid_t thread, int priority, std::chrono::milliseconds timeout) {
        RealtimeKit kit(RealtimeKit::systemBusAddress(), timeout);
        return kit.raiseThread(thread, priority);
    };
}

std::shared_ptr<RealtimePriority> RealtimePriority::make(DesktopGrant desktop, std::chrono::milliseconds timeout)
{
    // Built with new rather than make_shared, since the constructor is private; shared_from_this
    // in request() needs this shared_ptr.
    return std::shared_ptr<RealtimePriority>(new RealtimePriority(std::move(desktop), timeout));
}

RealtimePriority::RealtimePriority(DesktopGrant desktop, std::chrono::milliseconds timeout)
    : desktop_(std::move(desktop)), timeout_(timeout)
{
}

RealtimePriority::~RealtimePriority()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock the loop checks it under, then woken; join waits out any desktop call
        // in progress.
        stopping_ = true;
    }
    wake();
    if (grantThread_.joinable()) {
        grantThread_.join();
    }
}

namespace {

std::mutex sharedMutex;                        // protects sharedInstance
std::shared_ptr<RealtimePriority> sharedInstance; // made at the first shared()

} // namespace

std::shared_ptr<RealtimePriority> RealtimePriority::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance) {
        sharedInstance = make();
    }
    return sharedInstance;
}

std::shared_ptr<RealtimePriority> RealtimePriority::setShared(std::shared_ptr<RealtimePriority> replacement)
{
    std::lock_guard lock(sharedMutex);
    std::swap(sharedInstance, replacement);
    return replacement;
}

RealtimePriority::Request RealtimePriority::request(int priority)
{
    auto claim = std::make_shared<Claim>(priority);
    {
        std::lock_guard lock(mutex_);
        claims_.push_back(claim);
        if (!grantThread_.joinable()) {
            grantThread_ = std::thread(&RealtimePriority::grantLoop, this);
        }
    }
    // The instance lives as long as its requests; its shared_ptr is whoever made it (make()).
    return Request(std::shared_ptr<RealtimePriority>(shared_from_this()), std::move(claim));
}

void RealtimePriority::wake() noexcept
{
    // Bumped before notify, so a loop that loaded `seen` before this returns from its wait at
    // once.
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();
}

void RealtimePriority::withdraw(Claim& claim) noexcept
{
    std::unique_lock lock(mutex_);
    // Waits out a desktop call for this claim; once it is marked withdrawn and erased under the
    // lock, the loop cannot pick it again.
    answered_.wait(lock, [&] { return asking_ != &claim; });
    claim.standing.store(Standing::withdrawn, std::memory_order_release);
    std::erase_if(claims_, [&](const std::shared_ptr<Claim>& each) { return each.get() == &claim; });
}

void RealtimePriority::grantLoop()
{
    setCurrentThreadName("realtimeGrant");
    while (true) {
        const uint32_t seen = wake_.load(std::memory_order_acquire);
        std::shared_ptr<Claim> claim;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            auto found = std::find_if(claims_.begin(), claims_.end(), [](const std::shared_ptr<Claim>& each) {
                return each->standing.load(std::memory_order_acquire) == Standing::pending;
            });
            if (found != claims_.end()) {
                claim = *found;
                asking_ = claim.get();
            }
        }
        if (!claim) {
            wake_.wait(seen, std::memory_order_acquire);
            continue;
        }
        std::string why;
        // No lock is held here; withdraw and waitForDesktop block on answered_ for the time-out at
        // most.
        const Standing answer = askDesktop(*claim, why);
        {
            std::lock_guard lock(mutex_);
            claim->standing.store(answer, std::memory_order_release);
            asking_ = nullptr;
        }
        answered_.notify_all();
        if (answer == Standing::desktop) {
            logger_.log(LogLevel::debug, [&] { return "Thread " + std::to_string(claim->thread) + why; });
        } else if (!toldNormal_) {
            toldNormal_ = true;
            logger_.log(LogLevel::info, [&] {
                return "Audio threads run at normal priority: " + std::string(std::strerror(claim->systemError)) +
                       "; " + why;
            });
        }
    }
}

RealtimePriority::Standing RealtimePriority::askDesktop(const Claim& claim, std::string& why)
{
    // Once the service was found unreachable it is not called again; each later claim gets the
    // same reason at once.
    if (unreachable_) {
        why = *unreachable_;
        return Standing::normal;
    }
    try {
        const int given = desktop_(claim.thread, claim.priority, timeout_);
        why = stringPrintf(" runs at real-time priority %d, given by the desktop", given);
        return Standing::desktop;
    } catch (const RealtimeKitError& error) {
        why = error.localizedDescription();
        // noBus, noService and noAnswer are kept; a refusal or a bad reply lets the next claim ask
        // again.
        if (error.meansUnreachable()) {
            unreachable_ = why;
        }
    } catch (const std::exception& error) {
        why = error.what();
    } catch (...) {
        why = "the desktop's service failed";
    }
    return Standing::normal;
}

} // namespace PlivonKit
