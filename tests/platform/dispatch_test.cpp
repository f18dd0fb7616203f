/*
 * Tests the main queue, serial queues, cancellable work items and the helper that keeps events
 * going during work. Main queue blocks need a running event loop, so those tests create their own
 * application and drive it with runUntil until a condition holds. Serial queue tests use the
 * queue's own thread and wait with sync, a promise, a condition variable or the destructor. Blocks
 * capture locals by reference, so each test waits for its blocks before those locals go away.
 */
#include "platform/core/dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/event_loop.h"

using namespace std::chrono_literals;
using tarnix::platform::MainQueue;
using tarnix::platform::mainQueueAsyncAfter;
using tarnix::platform::SerialQueue;
using tarnix::platform::WorkItem;

namespace {

using tarnix::testing::runUntil;

// QCoreApplication keeps referring to argc and argv, so they must outlive each application created
// here; globals do.
int argc = 1;
char arg0[] = "dispatch_test";
char* argv[] = {arg0, nullptr};

// Declared first so that it runs before any test has created an application.
TEST(MainQueue, WorkPostedBeforeTheApplicationExistsRunsInOrderOnceItDoes) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::vector<int> order;
    MainQueue::async([&] { order.push_back(1); });
    MainQueue::async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());  // never run inline
    QCoreApplication app(argc, argv);
    MainQueue::async([&] { order.push_back(3); });
    ASSERT_TRUE(runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, RunsWorkFromManyThreadsOnTheMainThreadInPerThreadFifoOrder) {
    QCoreApplication app(argc, argv);
    EXPECT_TRUE(MainQueue::isMainThread());
    constexpr int perThread = 200;
    std::vector<std::vector<int>> seen(4);
    std::atomic<int> offMain{0};
    std::atomic<int> count{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            EXPECT_FALSE(MainQueue::isMainThread());
            for (int i = 0; i < perThread; ++i) {
                MainQueue::async([&, t, i] {
                    if (!MainQueue::isMainThread()) ++offMain;
                    // No lock is needed, because the blocks all run on the main thread; the
                    // atomics cover the case where that fails.
                    seen[t].push_back(i);
                    ++count;
                });
            }
        });
    }
    // Joining before any events are served works only because async just queues the block and does
    // not wait for the main thread.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(runUntil([&] { return count == 4 * perThread; }));
    EXPECT_EQ(offMain, 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(s[i], i);
    }
}

TEST(WorkItem, CancelledItemDoesNotRunAndCopiesShareTheCancellation) {
    int runs = 0;
    WorkItem item([&] { ++runs; });
    WorkItem copy = item;
    item.perform();
    EXPECT_EQ(runs, 1);
    copy.cancel();
    EXPECT_TRUE(item.isCancelled());
    item.perform();
    EXPECT_EQ(runs, 1);
}

TEST(MainQueueAsyncAfter, RunsAfterTheDelayUnlessCancelledFirst) {
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    qint64 ranAfter = -1;
    bool cancelledRan = false;
    WorkItem kept([&] { ranAfter = clock.elapsed(); });
    WorkItem cancelled([&] { cancelledRan = true; });
    mainQueueAsyncAfter(50ms, kept);
    mainQueueAsyncAfter(10ms, cancelled);
    // Cancelled after it was armed, so the item must check its state when the timer fires. It is
    // due 40 ms before the kept one, whose run ends the wait.
    cancelled.cancel();
    ASSERT_TRUE(runUntil([&] { return ranAfter >= 0; }));
    // Five milliseconds of slack allow for a timer that fires slightly early.
    EXPECT_GE(ranAfter, 45);
    EXPECT_FALSE(cancelledRan);
}

TEST(MainQueueAsyncAfter, ArmedFromAnotherThreadFiresOnTheMainThread) {
    QCoreApplication app(argc, argv);
    std::atomic<bool> ran{false};
    bool onMain = false;
    // The thread has ended by the time the delay is served, so the timer cannot depend on an event
    // loop of the thread that armed it.
    std::thread([&] {
        mainQueueAsyncAfter(5ms, WorkItem([&] {
                                onMain = MainQueue::isMainThread();
                                ran = true;
                            }));
    }).join();
    ASSERT_TRUE(runUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(SerialQueue, RunsAsyncWorkInFifoOrderOnOneThreadAndSyncWaits) {
    SerialQueue queue("com.tarnix.test.serial");
    EXPECT_EQ(queue.label(), "com.tarnix.test.serial");
    EXPECT_FALSE(queue.isCurrent());
    std::vector<int> order;
    std::thread::id worker;
    bool sameThread = true;
    bool current = true;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            // The first block records the thread, and the later ones compare themselves with it.
            if (i == 0) worker = std::this_thread::get_id();
            sameThread = sameThread && worker == std::this_thread::get_id();
            current = current && queue.isCurrent();
            order.push_back(i);
        });
    }
    size_t seenBySync = 0;
    // Returning from sync also makes the queue thread's writes visible here, so the plain
    // variables can be read without a lock.
    queue.sync([&] { seenBySync = order.size(); });
    EXPECT_EQ(seenBySync, 100u);  // sync runs after everything queued before it
    EXPECT_TRUE(sameThread);
    EXPECT_TRUE(current);
    EXPECT_NE(worker, std::this_thread::get_id());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncRethrowsTheBlocksException) {
    SerialQueue queue("q");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    int after = 0;
    queue.sync([&] { after = 1; });  // the queue still works
    EXPECT_EQ(after, 1);
}

// One failing log item (an allocation failure) must not end the process or the queue.
TEST(SerialQueue, SurvivesAThrowingBlockAndRunsTheNextOnes) {
    SerialQueue queue("throwing");
    std::vector<int> ran;
    queue.async([] { throw std::bad_alloc(); });
    queue.async([&] { ran.push_back(1); });
    std::promise<void> last;
    // An int is not a std::exception, so the queue needs a handler that catches everything, for
    // delayed items as well.
    queue.asyncAfter(std::chrono::milliseconds(1), tarnix::platform::WorkItem([] { throw 42; }));
    queue.asyncAfter(std::chrono::milliseconds(2), tarnix::platform::WorkItem([&] {
                         ran.push_back(2);
                         last.set_value();
                     }));
    ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, WaitForQueuedWorkGivesUpAtItsLimitAndSucceedsOnceDrained) {
    SerialQueue queue("waiting");
    std::mutex gate;
    std::unique_lock held(gate);
    // The block stays stuck on the mutex until the test unlocks it, so the 20 ms wait is sure to
    // run out.
    queue.async([&] { const std::lock_guard wait(gate); });
    EXPECT_FALSE(queue.waitForQueuedWork(std::chrono::milliseconds(20)));
    held.unlock();
    EXPECT_TRUE(queue.waitForQueuedWork(std::chrono::seconds(30)));
}

TEST(SerialQueue, DestructionDrainsQueuedWork) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("drain");
        // Keeps the queue's thread busy, so the 50 increments are normally still waiting when the
        // destructor starts; it has to run them, not drop them.
        queue.async([&] { std::this_thread::sleep_for(20ms); });
        for (int i = 0; i < 50; ++i) queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 50);
}

TEST(SerialQueue, AsyncAfterRunsDueItemsInDeadlineOrderAndSkipsCancelledOnes) {
    SerialQueue queue("delayed");
    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<int> order;
    auto record = [&](int v) {
        // The value is captured by copy because the parameter is gone once record returns; the
        // other captures refer to the test's locals.
        return WorkItem([&, v] {
            std::lock_guard lock(mutex);
            order.push_back(v);
            recorded.notify_all();
        });
    };
    // The queue is held until everything is armed and the one item cancelled, so however this
    // thread is scheduled, nothing comes due before that.
    std::mutex gate;
    std::unique_lock held(gate);
    queue.async([&] { const std::lock_guard wait(gate); });
    WorkItem cancelled = record(99);
    queue.asyncAfter(60ms, record(3));
    queue.asyncAfter(10ms, record(1));
    queue.asyncAfter(30ms, record(2));
    // Its deadline falls between those of 1 and 2, so if it ran, the first four values would be 0,
    // 1, 99, 2 and the comparison would fail.
    queue.asyncAfter(20ms, cancelled);
    cancelled.cancel();
    // Posted last but without a delay, so its 0 must come before the delayed items.
    queue.async([&] {
        std::lock_guard lock(mutex);
        order.push_back(0);
        recorded.notify_all();
    });
    held.unlock();
    // Waits for as many items as should run, however late the queue's thread gets to them: a
    // cancelled item that ran would be among them.
    std::unique_lock lock(mutex);
    // The predicate is checked under the lock, so a notification sent before the wait began is not
    // missed. The lock is still held for the comparison below.
    EXPECT_TRUE(recorded.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() >= 4; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// The work runs on another thread while the main thread goes on with its events; its result
// and its exception come back to the caller.
TEST(RunWhileServingEvents, ServesEventsUntilTheWorkIsDone) {
    QCoreApplication app(argc, argv);
    std::atomic<bool> served{false};
    MainQueue::async([&] { served = true; });
    const std::thread::id caller = std::this_thread::get_id();
    // If the caller merely blocked until the result arrived, the posted block could not run, the
    // loop inside would not end and both threads would hang.
    const int result = tarnix::platform::runWhileServingEvents([&] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        // Done only once the main thread has run the block posted before: it serves events.
        while (!served) std::this_thread::yield();
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_THROW(tarnix::platform::runWhileServingEvents([] { throw std::runtime_error("failed"); }),
                 std::runtime_error);
}

TEST(SerialQueueDeathTest, SyncFromTheQueuesOwnThreadAborts) {
    // This style runs the test program anew for the child process instead of continuing from a
    // bare fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SerialQueue queue("self");
            queue.sync([&] { queue.sync([] {}); });
        },
        "own thread");
}

}  // namespace
