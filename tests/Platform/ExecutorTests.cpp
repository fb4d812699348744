/*
 * Exercises the executors. ManualMainExecutor and ManualSerialQueue run posted work only when the
 * test drives them, LoopMainExecutor runs it on the thread that calls run until quit, and
 * SerialQueue runs it on a named thread of its own. Most tests submit work, then use a sync or a
 * drive call as the barrier after which the test reads, without locks, what that work wrote. They
 * check ordering per submitter, nested syncs between queues, delayed work, exception handling and
 * teardown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Platform/ThreadName.h"
#include "PlivonKit/Platform/ThreadSerialQueue.h"

using namespace PlivonKit;

TEST(ManualMainExecutor, RunsInPostingOrderNeverInline)
{
    ManualMainExecutor main;
    std::vector<int> ran;
    main.post([&] {
        ran.push_back(1);
        main.post([&] { ran.push_back(3); }); // posted while running: waits for the next round
        EXPECT_EQ(ran.size(), 1u);
    });
    main.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    // runPending runs only what was queued when it started, so item 3, posted by item 1, stays
    // pending; runUntilIdle keeps going until nothing is left.
    EXPECT_EQ(main.runPending(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(main.pendingCount(), 1u);
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainExecutor, AcceptsWorkFromOtherThreadsAndKnowsItsThread)
{
    ManualMainExecutor main;
    EXPECT_TRUE(main.isCurrent());
    std::vector<int> ran;
    std::thread other([&] {
        EXPECT_FALSE(main.isCurrent());
        for (int i = 0; i < 100; ++i) {
            main.post([&ran, i] { ran.push_back(i); });
        }
    });
    // join orders every post before runUntilIdle, so all 100 items are pending and ran is touched
    // only on this thread.
    other.join();
    main.runUntilIdle();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[i], i);
    }
}

TEST(LoopMainExecutor, RunsPostedWorkInOrderOnTheLoopThreadUntilQuit)
{
    LoopMainExecutor main;
    std::vector<int> ran;
    std::atomic<bool> allOnLoop{true};
    // The loop has no thread before run, so isCurrent is false here, and it is false again after
    // run returns.
    EXPECT_FALSE(main.isCurrent());
    for (int i = 0; i < 50; ++i) {
        main.post([&, i] {
            ran.push_back(i);
            if (!main.isCurrent()) {
                allOnLoop = false;
            }
        });
    }
    main.post([&] {
        main.post([&] {
            ran.push_back(100); // posted from the loop itself: after the work that posted it
            main.quit();
        });
        ran.push_back(99);
    });
    // run blocks on the loop thread until the last item calls quit; join then makes ran safe to
    // read here.
    std::thread loop([&] { main.run(); });
    loop.join();
    EXPECT_TRUE(allOnLoop);
    ASSERT_EQ(ran.size(), 52u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ran[i], i);
    }
    EXPECT_EQ(ran[50], 99);
    EXPECT_EQ(ran[51], 100);
    EXPECT_FALSE(main.isCurrent());
}

TEST(LoopMainExecutor, QuitBeforeRunEndsTheNextRunAndKeepsLaterWork)
{
    LoopMainExecutor main;
    int ran = 0;
    // A quit with no running loop is remembered: the next run returns without running the posted
    // work, which stays for the run after.
    main.quit();
    main.post([&] { ++ran; });
    main.run(); // returns at once
    EXPECT_EQ(ran, 0);
    main.post([&] { main.quit(); });
    main.run();
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, AsyncWorkRunsInOrderAndSyncWaitsForEverythingBefore)
{
    auto queue = SerialQueue::make("AudioBufferEngine.ioQueue");
    std::vector<int> ran; // written only on the queue, read after a sync
    for (int i = 0; i < 1000; ++i) {
        queue->async([&ran, i] { ran.push_back(i); });
    }
    // syncResult queues behind the 1000 async items and blocks until its own lambda has run, so it
    // sees every push, and its return makes ran safe to read here.
    size_t countSeenBySync = queue->syncResult([&] { return ran.size(); });
    EXPECT_EQ(countSeenBySync, 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ran[i], i);
    }
}

TEST(SerialQueue, OrderHoldsAcrossSubmittingThreadsAndSyncs)
{
    auto queue = SerialQueue::make("Test.orderQueue");
    std::vector<std::pair<int, int>> ran; // (submitter, sequence)
    std::vector<std::thread> submitters;
    for (int s = 0; s < 4; ++s) {
        submitters.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i) {
                // Every 50th item is a sync, so each submitter blocks four times mid-stream; order
                // per submitter must hold whether an item went in by async or sync.
                if (i % 50 == 49) {
                    queue->sync([&ran, s, i] { ran.emplace_back(s, i); });
                } else {
                    queue->async([&ran, s, i] { ran.emplace_back(s, i); });
                }
            }
        });
    }
    for (auto& thread : submitters) {
        thread.join();
    }
    // Empty sync as a barrier: after the joins, async items from the submitters may still be
    // queued.
    queue->sync([] {});
    ASSERT_EQ(ran.size(), 800u);
    std::vector<int> next(4, 0);
    // Submitters interleave freely, so only each one's own sequence is checked: 0, 1, 2 and so on
    // with no gaps.
    for (auto [s, i] : ran) {
        EXPECT_EQ(i, next[s]) << "submitter " << s;
        next[s] = i + 1;
    }
}

TEST(SerialQueue, RunsOnItsOwnNamedThread)
{
    // The thread name is the label's text after its last dot, or the whole label when it has none.
    for (auto [label, name] : {std::pair{"AudioBufferEngine.ioQueue", "ioQueue"},
                               std::pair{"AudioBufferEngine.schedulingQueue", "schedulingQueue"},
                               std::pair{"plain", "plain"}}) {
        auto queue = SerialQueue::make(label);
        EXPECT_EQ(queue->label(), label);
        EXPECT_FALSE(queue->isCurrent());
        auto [threadName, onQueue, threadId] = queue->syncResult([&] {
            return std::tuple{currentThreadName(), queue->isCurrent(), std::this_thread::get_id()};
        });
        EXPECT_EQ(threadName, name);
        EXPECT_TRUE(onQueue);
        EXPECT_NE(threadId, std::this_thread::get_id());
    }
}

TEST(SerialQueue, SyncRethrowsAndAsyncFailuresAreLoggedWithoutStoppingTheQueue)
{
    ScopedLogCapture capture;
    auto queue = SerialQueue::make("Test.failingQueue");
    // A sync hands its exception to the caller, so nothing is logged for it; the async failure has
    // no caller and is logged once, with the queue label.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("sync failure"); }), std::runtime_error);
    queue->async([] { throw std::runtime_error("async failure"); });
    // The queue still runs work after the async throw, and this sync waits for the throwing item,
    // so the log line exists before it is read.
    EXPECT_EQ(queue->syncResult([] { return 7; }), 7);
    auto lines = capture.lines("SerialQueue");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("async failure"), std::string::npos);
    EXPECT_NE(lines[0].find("Test.failingQueue"), std::string::npos);
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsAtOnce)
{
    auto queue = SerialQueue::make("Test.nestedQueue");
    std::vector<int> ran;
    queue->sync([&] {
        queue->async([&] { ran.push_back(3); });
        // On the queue's own thread, sync runs inline instead of queuing behind the running item;
        // so the async submitted before it still runs last.
        queue->sync([&] { ran.push_back(1); }); // would wait for itself otherwise
        ran.push_back(2);
    });
    queue->sync([] {});
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, WaitsBetweenQueuesGoOneWay)
{
    // The buffering engine's pattern: work on one queue waits on another, which meanwhile takes async work.
    auto io = SerialQueue::make("Test.ioQueue");
    auto scheduling = SerialQueue::make("Test.schedulingQueue");
    std::vector<int> buffers; // scheduling queue only
    for (int round = 0; round < 100; ++round) {
        io->async([&, round] {
            // io blocks on scheduling, but scheduling never waits on io, so the waits form no
            // cycle and cannot deadlock.
            bool full = scheduling->syncResult([&] { return buffers.size() >= 1000; });
            if (!full) {
                scheduling->async([&, round] { buffers.push_back(round); });
            }
        });
    }
    // This barrier on io means every scheduling->async was submitted; the syncResult on scheduling
    // then runs after all of them and sees 100.
    io->sync([] {});
    EXPECT_EQ(scheduling->syncResult([&] { return buffers.size(); }), 100u);
}

TEST(SerialQueue, DestructionRunsQueuedWorkAndMayHappenOnTheQueue)
{
    std::atomic<int> ran{0};
    {
        auto queue = SerialQueue::make("Test.drainQueue");
        for (int i = 0; i < 100; ++i) {
            queue->async([&] { ++ran; });
        }
    }
    // Releasing the last reference ran all 100 queued items before the scope ended.
    EXPECT_EQ(ran, 100);

    // The last reference released by the queue's own work: the thread finishes on its own.
    auto released = std::make_shared<std::latch>(1);
    auto queue = SerialQueue::make("Test.selfQueue");
    SerialQueue* raw = queue.get();
    // The queue's only owner moves into its own work item, so reset destroys the queue on its own
    // thread; the latch waits for that instead of a join.
    raw->async([held = std::move(queue), released]() mutable {
        held.reset();
        released->count_down();
    });
    released->wait();
}

TEST(SerialQueue, DelayedWorkRunsOnceDueWithoutHoldingUpOtherWorkAndGoesWithTheQueue)
{
    std::atomic<int> notDue{0};
    std::latch due(1);
    std::vector<int> ran; // written only on the queue, read after a sync
    {
        auto queue = SerialQueue::make("Test.delayQueue");
        queue->async([&] { ran.push_back(1); });
        queue->asyncAfter(std::chrono::hours(1), [&] { ++notDue; });
        queue->asyncAfter(std::chrono::milliseconds(1), [&] {
            ran.push_back(2);
            due.count_down();
        });
        // The 1 ms item must run although the hour-long item was queued before it.
        due.wait();
        queue->async([&] { ran.push_back(3); });
        EXPECT_EQ(queue->syncResult([&] { return ran; }), (std::vector<int>{1, 2, 3}));
    }
    // The hour-long item went away with the queue and never ran.
    EXPECT_EQ(notDue, 0);
}

TEST(ManualSerialQueue, AsyncWaitsForTheTestAndSyncRunsEarlierWorkFirst)
{
    ManualSerialQueue queue("AudioBufferEngine.schedulingQueue");
    std::vector<int> ran;
    queue.async([&] {
        EXPECT_TRUE(queue.isCurrent());
        ran.push_back(1);
        queue.async([&] { ran.push_back(4); }); // submitted after the sync below was called
    });
    queue.async([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(queue.isCurrent());
    // On ManualSerialQueue, sync first runs the earlier items 1 and 2, then its own; item 4,
    // queued by item 1 after the sync began, stays pending.
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        ran.push_back(3);
    });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ManualSerialQueue, DelayedWorkWaitsUntilTheTestLetsTheDelaysPass)
{
    ManualSerialQueue queue("Test.delayQueue");
    std::vector<int> ran;
    queue.asyncAfter(std::chrono::seconds(1), [&] { ran.push_back(2); });
    queue.async([&] { ran.push_back(1); });
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    // sync runs only earlier work that is due; the delayed item keeps waiting.
    queue.sync([&] { ran.push_back(0); }); // runs nothing of what waits for its delay
    EXPECT_EQ(ran, (std::vector<int>{1, 0}));
    // letDelaysPass makes the one delayed item due, and runUntilIdle then runs it ahead of item 3,
    // which was queued later.
    EXPECT_EQ(queue.letDelaysPass(), 1u);
    queue.async([&] { ran.push_back(3); });
    EXPECT_EQ(queue.runUntilIdle(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 0, 2, 3}));
}

TEST(ManualSerialQueue, NestedQueuesKeepEachOthersOrder)
{
    ManualSerialQueue io("Test.ioQueue");
    ManualSerialQueue scheduling("Test.schedulingQueue");
    std::vector<std::string> ran;
    scheduling.async([&] { ran.push_back("enqueue 0"); });
    io.async([&] {
        bool onIo = io.isCurrent();
        // The nested sync first runs scheduling's earlier "enqueue 0", so seen is 1, and isCurrent
        // follows the nesting back to io afterwards.
        size_t seen = scheduling.syncResult([&] {
            EXPECT_TRUE(scheduling.isCurrent());
            return ran.size();
        });
        EXPECT_TRUE(onIo && io.isCurrent()); // back on io after the nested sync
        ran.push_back("io saw " + std::to_string(seen));
    });
    EXPECT_EQ(io.runPending(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"enqueue 0", "io saw 1"}));
    // The nested sync also drained scheduling's earlier work.
    EXPECT_EQ(scheduling.pendingCount(), 0u);
}
