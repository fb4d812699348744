// Real-time priority where the system refuses it: the desktop's RealtimeKit asked over the system bus, a bus of the
// test's own (PrivateDBus) with a RealtimeKit of the test's own (FakeRealtimeKit) on it. The system refuses the test's
// threads as it refuses a desktop user (WithoutRealtimeRight), root or not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/RealtimePriority.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "tests/Audio/FakeRealtimeKit.h"
#include "tests/Audio/LockCounter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SoundServerTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAudioDevices.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WithoutRealtimeRight.h"

using namespace PlivonKit;
using PlivonTest::FakeRealtimeKit;
using Standing = RealtimePriority::Standing;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using namespace std::chrono_literals;

/// A time-out for a desktop that answers: it answers at once, so the wait ends as soon as a loaded machine lets it.
constexpr auto answeringTimeout = 30s;
/// A time-out for a desktop that does not answer, and how long a test waits for the request to be given up. The
/// test's wait is eighty times the time-out, and short of the 25 s that libdbus waits for a reply unless told.
constexpr auto silentTimeout = 250ms;
constexpr auto givingUp = 20s;

/// A thread that asks as an audio thread does, as it starts, and lives until the test ends it. Like an audio thread's
/// owner, it withdraws the request before the thread ends.
class AskingThread {
public:
    explicit AskingThread(RealtimePriority::Request& request) : request_(request)
    {
        thread_ = std::thread([this] {
            id_.store(::gettid());
            request_.ask();
            asked_.store(true);
            asked_.notify_all();
            ending_.wait(false);
        });
        asked_.wait(false);
    }
    ~AskingThread()
    {
        request_.withdraw();
        ending_.store(true);
        ending_.notify_all();
        thread_.join();
    }
    AskingThread(const AskingThread&) = delete;
    AskingThread& operator=(const AskingThread&) = delete;

    pid_t id() const { return id_.load(); }

private:
    RealtimePriority::Request& request_;
    std::atomic<pid_t> id_{0};
    std::atomic<bool> asked_{false};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

/// The name of a thread of this process.
std::string threadName(uint64_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

/// Makes `replacement` the process's own for a scope.
class SharedPriority {
public:
    explicit SharedPriority(std::shared_ptr<RealtimePriority> replacement)
        : previous_(RealtimePriority::setShared(std::move(replacement)))
    {
    }
    ~SharedPriority() { RealtimePriority::setShared(previous_); }
    SharedPriority(const SharedPriority&) = delete;
    SharedPriority& operator=(const SharedPriority&) = delete;

private:
    std::shared_ptr<RealtimePriority> previous_;
};

class DesktopRealtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlivonTest::PrivateDBus::available()) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(PlivonTest::WithoutRealtimeRight::refused()) << "the system still grants real-time priority";
        bus_.emplace();
        busAddress_.emplace("DBUS_SYSTEM_BUS_ADDRESS", bus_->address());
    }

    PlivonTest::PrivateDBus& bus() { return *bus_; }
    /// What the requests' log said.
    std::vector<std::string> lines() const { return log_.lines("RealtimePriority"); }

    PlivonTest::TempDir folder_;
    ScopedLogCapture log_{LogLevel::info};
    PlivonTest::WithoutRealtimeRight right_;
    std::optional<PlivonTest::PrivateDBus> bus_;
    std::optional<PlivonTest::ScopedEnvironment> busAddress_;
};

// MARK: Raised by the desktop

struct Limits {
    const char* name;
    int32_t maxRealtimePriority; // the service's
    int64_t rttimeUSecMax;       // the service's, in µs; long, for the limit stays with the process (FakeRealtimeKit)
    std::optional<rlim_t> rttimeBefore; // the process's hard RLIMIT_RTTIME lowered to this first, where set
    int asked;
    int given;
};

class DesktopLimits : public DesktopRealtime, public ::testing::WithParamInterface<Limits> {};

TEST_P(DesktopLimits, ARefusedThreadIsRaisedByRealtimeKitWithinWhatItGives)
{
    const Limits& limits = GetParam();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_RTTIME, &before), 0);
    if (limits.rttimeBefore && (before.rlim_max == RLIM_INFINITY || before.rlim_max > *limits.rttimeBefore)) {
        before = rlimit{*limits.rttimeBefore, *limits.rttimeBefore};
        ASSERT_EQ(::setrlimit(RLIMIT_RTTIME, &before), 0);
    }
    FakeRealtimeKit service(bus().address(), {.maxRealtimePriority = limits.maxRealtimePriority,
                                              .rttimeUSecMax = limits.rttimeUSecMax});
    auto priority = RealtimePriority::make(RealtimePriority::realtimeKit(), answeringTimeout);
    auto request = priority->request(limits.asked);
    AskingThread thread(request);

    EXPECT_EQ(request.waitForDesktop(answeringTimeout + 5s), Standing::desktop);
    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, static_cast<uint64_t>(thread.id())) << "not the asking thread's own id";
    EXPECT_EQ(calls[0].priority, static_cast<uint32_t>(limits.given));
    // The service refuses a process whose hard limit is above its own; a lower one is kept, and the soft one goes no
    // higher.
    EXPECT_EQ(calls[0].rttime.rlim_max, std::min(before.rlim_max, static_cast<rlim_t>(limits.rttimeUSecMax)));
    EXPECT_LE(calls[0].rttime.rlim_cur, calls[0].rttime.rlim_max);
    EXPECT_THAT(lines(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    RealtimePriority, DesktopLimits,
    testing::Values(Limits{"itsHighestIsLowerThanAsked", 5, 50'000'000, std::nullopt, 10, 5},
                    Limits{"asWasAsked", 20, 40'000'000, std::nullopt, 10, 10},
                    Limits{"theSystemsHighestIsLowerThanItsOwn", 150, 40'000'000, std::nullopt, 120, 99},
                    Limits{"aLowerTimeLimitIsKept", 20, 40'000'000, rlim_t{20'000'000}, 10, 10}),
    [](const testing::TestParamInfo<Limits>& info) { return std::string(info.param.name); });

// MARK: Left at normal priority

enum class Desktop {
    refusingService,   // answers with an error
    busWithoutService, // no one owns the name
    noBus,             // nothing listens at the bus's address
    silentService,     // takes the request and never answers
    frozenBus,         // the bus itself answers nothing
    nonsensePriority,  // MaxRealtimePriority is no number
    negativeTime,      // RTTimeUSecMax is below zero
    noPriorityToGive,  // MaxRealtimePriority is 0
};

struct Fallback {
    const char* name;
    Desktop desktop;
    const char* reason; // what the log line says after "normal priority: <the system's refusal>; "
    size_t calls;       // MakeThreadRealtime requests the service saw, for two threads
};

class DesktopFallback : public DesktopRealtime, public ::testing::WithParamInterface<Fallback> {};

TEST_P(DesktopFallback, EachThreadRunsAtNormalPriorityAndTheLogSaysWhyOnce)
{
    const Fallback& fallback = GetParam();
    std::optional<FakeRealtimeKit> service;
    std::optional<PlivonTest::ScopedEnvironment> nowhere;
    auto serve = [&](FakeRealtimeKit::Options options) { service.emplace(bus().address(), std::move(options)); };
    switch (fallback.desktop) {
    case Desktop::refusingService: serve({.answer = FakeRealtimeKit::Answer::refuse}); break;
    case Desktop::busWithoutService: break;
    case Desktop::noBus:
        nowhere.emplace("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string());
        break;
    case Desktop::silentService: serve({.answer = FakeRealtimeKit::Answer::never}); break;
    case Desktop::frozenBus: bus().freeze(); break;
    case Desktop::nonsensePriority: serve({.maxRealtimePriority = "twenty"}); break;
    case Desktop::negativeTime: serve({.rttimeUSecMax = int64_t{-1}}); break;
    case Desktop::noPriorityToGive: serve({.maxRealtimePriority = 0}); break;
    }
    auto priority = RealtimePriority::make(RealtimePriority::realtimeKit(), silentTimeout);
    // Two threads, one after the other, as an engine started twice.
    std::vector<pid_t> threads;
    for (int start = 0; start < 2; ++start) {
        auto request = priority->request();
        AskingThread thread(request);
        threads.push_back(thread.id());
        EXPECT_EQ(request.waitForDesktop(givingUp), Standing::normal) << "start " << start;
    }
    bus().thaw();

    const auto said = lines();
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    EXPECT_THAT(said[0], StartsWith("Audio threads run at normal priority: Operation not permitted; "));
    EXPECT_THAT(said[0], HasSubstr(fallback.reason));
    if (service) {
        const auto calls = service->calls();
        ASSERT_EQ(calls.size(), fallback.calls);
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].thread, static_cast<uint64_t>(threads[i]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealtimePriority, DesktopFallback,
    testing::Values(
        // A service that answers is asked again: its refusal may be of the moment (too many requests).
        Fallback{"aServiceThatRefuses", Desktop::refusingService,
                 "RealtimeKit refused (org.freedesktop.DBus.Error.AccessDenied: Operation not permitted)", 2},
        Fallback{"aBusWithoutTheService", Desktop::busWithoutService, "no RealtimeKit on the system bus (", 0},
        Fallback{"noBusAtAll", Desktop::noBus, "no system bus (", 0},
        // One that does not answer is not asked again: every request would wait the time-out.
        Fallback{"aServiceThatNeverAnswers", Desktop::silentService, "no answer from RealtimeKit within 250 ms", 1},
        Fallback{"aBusThatNeverAnswers", Desktop::frozenBus, "no answer from the system bus within 250 ms", 0},
        Fallback{"aPriorityThatIsNoNumber", Desktop::nonsensePriority,
                 "RealtimeKit answered nonsense (MaxRealtimePriority is of D-Bus type 's', not a number)", 0},
        Fallback{"aTimeLimitBelowZero", Desktop::negativeTime, "RealtimeKit answered nonsense (RTTimeUSecMax is -1)",
                 0},
        Fallback{"noPriorityToGive", Desktop::noPriorityToGive,
                 "RealtimeKit refused (it gives no real-time priority: MaxRealtimePriority is 0)", 0}),
    [](const testing::TestParamInfo<Fallback>& info) { return std::string(info.param.name); });

// MARK: Withdrawn

TEST_F(DesktopRealtime, AWithdrawnRequestIsDroppedUnsentOrWaitedForWhileTheServiceAnswersIt)
{
    FakeRealtimeKit service(bus().address(), {.answer = FakeRealtimeKit::Answer::held});
    auto priority = RealtimePriority::make(RealtimePriority::realtimeKit(), 60s);
    auto first = priority->request();
    AskingThread firstThread(first);
    ASSERT_TRUE(PlivonTest::waitFor([&] { return service.calls().size() == 1; }));
    // The thread asked and went on while the service holds its answer.
    EXPECT_EQ(first.standing(), Standing::pending);

    // A second request waits behind the first; withdrawn, it is dropped at once, never sent.
    auto second = priority->request();
    AskingThread secondThread(second);
    auto secondWithdrawn = std::async(std::launch::async, [&] { second.withdraw(); });
    ASSERT_EQ(secondWithdrawn.wait_for(givingUp), std::future_status::ready) << "it waited for the first's answer";
    EXPECT_EQ(second.standing(), Standing::withdrawn);

    // The first is in the service's hands: its withdrawal waits until the answer is in, so that no grant lands after
    // the thread has ended on a thread that reuses its id.
    std::atomic<bool> answered{false};
    auto firstWithdrawn = std::async(std::launch::async, [&] {
        first.withdraw();
        return answered.load();
    });
    // Time for a withdrawal that does not wait to show it; one that does passes whatever this time.
    EXPECT_EQ(firstWithdrawn.wait_for(50ms), std::future_status::timeout);
    answered.store(true);
    service.release();
    EXPECT_TRUE(firstWithdrawn.get()) << "withdrawn while the service was answering";
    EXPECT_EQ(first.standing(), Standing::withdrawn);
    EXPECT_EQ(service.calls().size(), 1u);
}

// MARK: The audio threads

TEST_F(DesktopRealtime, AnEngineOnTheNullDeviceHasItsRenderAndClockThreadsRaisedByTheDesktopAtEachStart)
{
    FakeRealtimeKit service(bus().address(), {});
    SharedPriority shared(RealtimePriority::make(RealtimePriority::realtimeKit(), answeringTimeout));
    AudioEngine engine(std::make_shared<NullAudioDevice>());
    for (int start = 1; start <= 2; ++start) {
        engine.start();
        ASSERT_TRUE(PlivonTest::waitFor([&] { return service.calls().size() == 2u * start; })) << "start " << start;
        ASSERT_TRUE(PlivonTest::waitFor([&] { return engine.renderThreadIsRealtime().has_value(); }));
        EXPECT_EQ(engine.renderThreadIsRealtime(), true);
        std::multiset<std::string> names;
        for (size_t i = 2 * (start - 1); i < 2u * start; ++i) {
            names.insert(threadName(service.calls()[i].thread));
            EXPECT_EQ(service.calls()[i].priority, static_cast<uint32_t>(audioRealtimePriority));
        }
        EXPECT_EQ(names, (std::multiset<std::string>{"audioNullDevice", "audioRender"})) << "start " << start;
        engine.stop();
    }
    EXPECT_THAT(lines(), testing::IsEmpty());
}

using SoundServerRealtime = PlivonTest::SoundServerTest;

TEST_F(SoundServerRealtime, TheSoundServersLoopThreadAsksTheDesktopFromItself)
{
    if (!PlivonTest::PrivateDBus::available()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
    }
    PlivonTest::PrivateDBus bus;
    PlivonTest::ScopedEnvironment busAddress("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    FakeRealtimeKit service(bus.address(), {});
    SharedPriority shared(RealtimePriority::make(RealtimePriority::realtimeKit(), answeringTimeout));
    // After the test's server, whose threads keep their priority; libpulse's thread is started by the engine's.
    PlivonTest::WithoutRealtimeRight right;
    AudioEngine engine(std::make_shared<PulseAudioDevice>());
    engine.start();
    // The engine's render thread asks too.
    ASSERT_TRUE(PlivonTest::waitFor([&] { return service.calls().size() == 2; }));
    std::multiset<std::string> names;
    for (const auto& call : service.calls()) {
        names.insert(threadName(call.thread));
        EXPECT_EQ(call.priority, static_cast<uint32_t>(audioRealtimePriority));
    }
    EXPECT_EQ(names, (std::multiset<std::string>{"audioRender", "threaded-ml"}));
    engine.stop();
}

TEST_F(DesktopRealtime, TheRenderThreadHandsItsRequestOnWithoutAllocatingLockingOrWaiting)
{
    FakeRealtimeKit service(bus().address(), {.answer = FakeRealtimeKit::Answer::held});
    SharedPriority shared(RealtimePriority::make(RealtimePriority::realtimeKit(), 60s));
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(512);
    AudioEngine engine(device);
    PlivonTest::AllocationCounter allocations("audioRender");
    PlivonTest::LockCounter locks("audioRender");
    engine.start();
    ASSERT_TRUE(PlivonTest::waitFor([&] { return service.calls().size() == 1; }));
    EXPECT_EQ(threadName(service.calls()[0].thread), "audioRender");
    // The service holds its answer, and the thread renders meanwhile: two seconds of audio, more than the ring holds,
    // are all heard.
    constexpr int buffers = 20;
    std::atomic<int> completed{0};
    for (int i = 0; i < buffers; ++i) {
        auto buffer = PcmBuffer::make(AudioFormat{44100, 2}, 4410);
        buffer->setFrameLength(4410);
        engine.playerNode()->scheduleBuffer(buffer, [&] { ++completed; });
    }
    engine.playerNode()->play();
    EXPECT_TRUE(PlivonTest::waitFor([&] {
        device->read(512);
        return completed.load() == buffers;
    })) << completed.load() << " of " << buffers << " buffers heard";
    EXPECT_FALSE(engine.renderThreadIsRealtime().has_value());
    if (PlivonTest::AllocationCounter::available()) {
        EXPECT_EQ(allocations.count(), 0);
    }
    if (PlivonTest::LockCounter::available()) {
        EXPECT_EQ(locks.count(), 0) << "the render thread took a lock";
    }
    service.release();
    engine.stop();
}

TEST_F(DesktopRealtime, AnEngineStartedAgainWithoutADesktopSaysOnceThatItRunsAtNormalPriority)
{
    PlivonTest::ScopedEnvironment nowhere("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string());
    SharedPriority shared(RealtimePriority::make());
    AudioEngine engine(std::make_shared<PlivonTest::ManualClockDevice>(512));
    for (int start = 0; start < 3; ++start) {
        engine.start();
        ASSERT_TRUE(PlivonTest::waitFor([&] { return engine.renderThreadIsRealtime().has_value(); }));
        EXPECT_EQ(engine.renderThreadIsRealtime(), false);
        engine.stop();
    }
    const auto said = lines();
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    EXPECT_THAT(said[0], StartsWith("Audio threads run at normal priority: Operation not permitted; no system bus ("));
}

} // namespace
