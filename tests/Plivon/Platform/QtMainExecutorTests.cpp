// The application's main executor: work from any thread runs on the GUI thread in posting order, never inside post(),
// and not at all once the application is quitting.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Plivon/Platform/QtMainExecutor.h"
#include "PlivonKit/Platform/Logger.h"

namespace {

using Plivon::QtMainExecutor;

// Runs the event loop until `done` answers true; a generous bound keeps a broken executor from hanging the suite.
template <typename Done>
bool pumpUntil(Done done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(QtMainExecutor, RunsWorkInPostingOrderAndNeverInline)
{
    QtMainExecutor executor;
    std::vector<int> ran;
    for (int item = 1; item <= 3; ++item) {
        executor.post([&ran, &executor, item] {
            ran.push_back(item);
            if (item == 1) {
                // Posted from inside work on the GUI thread: runs after what was already queued.
                executor.post([&ran] { ran.push_back(4); });
                EXPECT_EQ(ran, (std::vector<int>{1}));
            }
        });
    }
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(QtMainExecutor, IsCurrentOnlyOnTheGuiThread)
{
    QtMainExecutor executor;
    EXPECT_TRUE(executor.isCurrent());
    bool onWorker = true;
    std::thread([&] { onWorker = executor.isCurrent(); }).join();
    EXPECT_FALSE(onWorker);

    std::atomic<bool> ranOnGuiThread{false};
    std::atomic<bool> done{false};
    std::thread([&] {
        executor.post([&] {
            ranOnGuiThread = executor.isCurrent();
            done = true;
        });
    }).join();
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnGuiThread);
}

TEST(QtMainExecutor, CannotBeMadeOffTheGuiThread)
{
    bool threw = false;
    std::thread([&] {
        try {
            QtMainExecutor executor;
        } catch (const std::logic_error&) {
            threw = true;
        }
    }).join();
    EXPECT_TRUE(threw);
}

// Eight threads post at once: every item runs once, on the GUI thread, and each thread's items keep their order.
TEST(QtMainExecutor, PostsFromEightThreadsAtOnce)
{
    constexpr int threadCount = 8;
    constexpr int itemsPerThread = 2000;
    QtMainExecutor executor;
    std::vector<std::vector<int>> seen(threadCount);
    int offGuiThread = 0;
    int total = 0;

    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            ++ready;
            while (ready.load() < threadCount) {
                std::this_thread::yield();
            }
            for (int item = 0; item < itemsPerThread; ++item) {
                // Only the GUI thread touches the vectors, so they need no lock.
                executor.post([&, thread, item] {
                    offGuiThread += executor.isCurrent() ? 0 : 1;
                    seen[thread].push_back(item);
                    ++total;
                });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(pumpUntil([&] { return total == threadCount * itemsPerThread; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(total, threadCount * itemsPerThread);
    EXPECT_EQ(offGuiThread, 0);
    for (const std::vector<int>& items : seen) {
        ASSERT_EQ(items.size(), static_cast<size_t>(itemsPerThread));
        for (int item = 0; item < itemsPerThread; ++item) {
            ASSERT_EQ(items[item], item);
        }
    }
}

TEST(QtMainExecutor, WorkThatThrowsIsLoggedAndLaterWorkRuns)
{
    PlivonKit::ScopedLogCapture capture;
    QtMainExecutor executor;
    bool later = false;
    executor.post([] { throw std::runtime_error("broken work"); });
    executor.post([&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    const auto lines = capture.lines("QtMainExecutor");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("broken work"), std::string::npos);
}

// Once the application quits, work still queued and work posted later are both dropped, from any thread.
TEST(QtMainExecutor, DropsWorkOnceTheApplicationQuits)
{
    QtMainExecutor executor;
    EXPECT_FALSE(executor.isQuitting());
    bool beforeQuit = false;
    bool queuedAtQuit = false;
    QTimer::singleShot(0, [&] {
        executor.post([&] { queuedAtQuit = true; });
        QCoreApplication::quit();
    });
    executor.post([&] { beforeQuit = true; });
    QCoreApplication::exec();

    EXPECT_TRUE(beforeQuit);
    EXPECT_TRUE(executor.isQuitting());
    bool afterQuit = false;
    std::atomic<bool> fromWorker{false};
    executor.post([&] { afterQuit = true; });
    std::thread([&] { executor.post([&] { fromWorker = true; }); }).join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(queuedAtQuit);
    EXPECT_FALSE(afterQuit);
    EXPECT_FALSE(fromWorker);
}

} // namespace
