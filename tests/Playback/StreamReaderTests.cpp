// The reader's wake-ups on their own, without a schedule or an engine: a caller that waits, for the held read of its
// stream or before a retry, sleeps until what ends its wait wakes it (abandon(), the held read returning, end()). The
// held read stops inside the file until the test lets it go; each read and each wait runs on a thread of the test's,
// as on a lane.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Platform/TickClock.h"
#include "PlivonKit/Playback/StreamReader.h"
#include "tests/support/PlaybackTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

/// How long a woken caller may take to come back before the test takes it for one that sleeps on: it has nothing to
/// do but return.
constexpr auto watchdog = std::chrono::seconds(30);
/// The wait before a retry: longer than the watchdog, so that one that is not cut short is seen, and still ends.
constexpr auto retryDelay = 2 * watchdog;
constexpr uint32_t readFrames = 882;

enum class Wait { forTheStream, beforeARetry };
enum class Wake { abandon, heldReadReturns, end };

struct Case {
    const char* name;
    Wait wait;
    Wake wake;
    /// What the waiter comes back with: "ended" (abandoned, nothing read) or what it read.
    const char* comesBackWith;
};

} // namespace

TEST(StreamReader, ACallerThatWaitsSleepsUntilWhatEndsItsWaitWakesIt)
{
    const std::vector<Case> cases{
        {"waiting for the held read of its stream, abandoned: ends while that read is still held", Wait::forTheStream,
         Wake::abandon, "ended"},
        {"waiting before a retry, abandoned: ends at once", Wait::beforeARetry, Wake::abandon, "ended"},
        {"waiting for the held read of its stream, which returns: reads the stream then", Wait::forTheStream,
         Wake::heldReadReturns, "read 882 frames after the held read"},
        {"waiting for the held read of its stream when the reader ends: ends while that read is still held",
         Wait::forTheStream, Wake::end, "ended"},
        {"waiting before a retry when the reader ends: ends at once", Wait::beforeARetry, Wake::end, "ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        auto disc = makeDisc({{writeIndexedWave(folder, "held.wav", 44100), 44100}}, {{0, 0, 1}});
        auto script = std::make_shared<ReadScript>();
        auto stream = scriptedStream(*disc, script);
        StreamReader reader(std::make_shared<ManualSerialQueue>("AudioBufferEngine.ioQueue"), {},
                            std::make_shared<ManualTickClock>());

        // A read of the stream that does not return until the test lets it.
        script->armGate();
        const StreamReader::Watch heldWatch{[] { return false; }, [](const StreamReader::Reading&) {},
                                            [](const StreamReader::Reading&) {}};
        auto held = std::async(std::launch::async, [&] { return reader.read(*stream, 0, readFrames, 1, heldWatch); });
        script->waitUntilBlocked();

        // The waiter says once that it is about to sleep: told the held read it waits behind, or asked first whether
        // it is abandoned before its retry.
        std::atomic<bool> abandoned{false};
        std::promise<void> aboutToSleep;
        std::once_flag said;
        auto sayAboutToSleep = [&] { std::call_once(said, [&] { aboutToSleep.set_value(); }); };
        std::mutex mutex; // protects awaited
        std::vector<uint64_t> awaited;
        const StreamReader::Watch watch{[&] { return abandoned.load(); },
                                        [&](const StreamReader::Reading& reading) {
                                            {
                                                std::lock_guard lock(mutex);
                                                awaited.push_back(reading.number);
                                            }
                                            sayAboutToSleep();
                                        },
                                        [](const StreamReader::Reading&) {}};
        auto waiter = std::async(std::launch::async, [&]() -> std::string {
            if (c.wait == Wait::beforeARetry) {
                const bool waitedItOut = reader.pause(retryDelay, [&] {
                    sayAboutToSleep();
                    return abandoned.load();
                });
                return waitedItOut ? "waited it out" : "ended";
            }
            auto outcome = reader.read(*stream, 0, readFrames, 1, watch);
            if (!outcome) {
                return "ended";
            }
            std::lock_guard lock(mutex);
            return "read " + std::to_string(outcome->buffer ? outcome->buffer->frameLength() : 0) + " frames" +
                   (awaited == std::vector<uint64_t>{1, 2} ? " after the held read" : " without waiting for it");
        });
        aboutToSleep.get_future().wait();
        // The waiter said so under the reader's lock and sleeps as it lets the lock go: once the lock has been taken
        // here, it sleeps, and only a wake-up brings it back.
        reader.pause(std::chrono::milliseconds(0), [] { return true; });
        EXPECT_NE(waiter.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "it did not wait";

        switch (c.wake) {
        case Wake::abandon:
            abandoned = true;
            reader.abandon();
            break;
        case Wake::heldReadReturns:
            script->open();
            break;
        case Wake::end:
            abandoned = true;
            reader.end();
            break;
        }
        const bool woken = waiter.wait_for(watchdog) == std::future_status::ready;
        EXPECT_TRUE(woken) << "the waiter slept on";
        if (!woken) {
            // Every other wake-up, so that nothing outlives the case.
            abandoned = true;
            script->open();
            reader.abandon();
            reader.end();
        }
        EXPECT_EQ(waiter.get(), c.comesBackWith);
        script->open();
        auto heldOutcome = held.get();
        ASSERT_TRUE(heldOutcome && heldOutcome->buffer);
        EXPECT_EQ(heldOutcome->buffer->frameLength(), readFrames) << "the held read did not read";
    }
}
