/*
 * Drives Task coroutines through a real Qt event loop and checks when their bodies start, which
 * thread they resume on and how results, exceptions and cancellation come out. Bodies advance on
 * the main thread while runUntil turns the loop, so a test creates a task, waits for isDone and
 * then reads its result or error. The FrameSentinel counter is shared by the tests, so tasks must
 * finish before their test ends or later counts are wrong.
 */
#include "platform/core/task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/dispatch.h"
#include "support/event_loop.h"

using namespace std::chrono_literals;
using tarnix::platform::isCurrentTaskCancelled;
using tarnix::platform::MainQueue;
using tarnix::platform::runInBackground;
using tarnix::platform::sleepFor;
using tarnix::platform::Task;
using tarnix::platform::withCompletion;

namespace {

using tarnix::testing::runUntil;

// The argument members come before app_ because QCoreApplication keeps referring to argc and argv,
// so they must be built first and destroyed last.
class TaskTest : public ::testing::Test {
  protected:
    int argc_ = 1;
    char arg0_[10] = "task_test";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

// Counts live instances, to show that a coroutine frame (and what it holds) is released.
struct FrameSentinel {
    static inline std::atomic<int> alive{0};
    FrameSentinel() { ++alive; }
    ~FrameSentinel() { --alive; }
};

Task<int> backgroundSum(std::thread::id mainId, bool* resumedOnMain) {
    FrameSentinel sentinel;
    std::thread::id workerId;
    // The lambda may write workerId by reference, since the local lives in the coroutine frame,
    // which stays in place while the body is suspended.
    int value = co_await runInBackground([&] {
        workerId = std::this_thread::get_id();
        return 20 + 22;
    });
    *resumedOnMain = std::this_thread::get_id() == mainId && workerId != mainId;
    co_return value;
}

TEST_F(TaskTest, StartsOnALaterTurnAndResumesOnTheMainThreadAfterABackgroundHop) {
    bool resumedOnMain = false;
    auto task = backgroundSum(std::this_thread::get_id(), &resumedOnMain);
    EXPECT_FALSE(task.isDone());
    EXPECT_EQ(FrameSentinel::alive, 0);  // the body has not started yet
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(task.result(), 42);
    EXPECT_TRUE(resumedOnMain);
    EXPECT_EQ(FrameSentinel::alive, 0);
}

Task<std::string> inner(int steps) {
    for (int i = 0; i < steps; ++i) co_await sleepFor(1ms);
    co_return "steps=" + std::to_string(steps);
}

// Both tasks are created before either is awaited. While a goes through its two sleeps b runs to
// its end, so the second await meets a finished task.
Task<std::string> outer() {
    auto a = inner(2);
    auto b = inner(0);
    std::string first = co_await a;
    std::string second = co_await b;  // already done by now
    co_return first + "," + second;
}

// A unique_ptr cannot be copied, so this compiles only if the result is moved the whole way to the
// awaiter.
Task<std::unique_ptr<int>> makesMoveOnly() {
    auto value = co_await runInBackground([] { return std::make_unique<int>(5); });
    co_return value;
}

Task<int> awaitsMoveOnly() {
    std::unique_ptr<int> value = co_await makesMoveOnly();
    co_return *value;
}

Task<long> passesValuesAsArguments(std::shared_ptr<int> token, long* seenInside) {
    // Packs the owner count and the bonus into one number: three owners and bonus 1 give 31. The
    // temporary is owned by the work alone, giving 1 * 10 + 2 = 12.
    auto count = [](const std::shared_ptr<int>& t, int bonus) { return t.use_count() * 10 + bonus; };
    *seenInside = co_await runInBackground(count, token, 1);
    // A temporary argument, and a lambda capturing only references.
    long fromTemporary = co_await runInBackground(count, std::make_shared<int>(0), 2);
    // Copies made for the earlier work must be gone by now, which leaves two owners: the test and
    // this frame's parameter. The result is 12 * 100 + 2 = 1202.
    long fromReference = co_await runInBackground([&token] { return token.use_count(); });
    co_return fromTemporary * 100 + fromReference;
}

TEST_F(TaskTest, ArgumentsAreCopiedForTheWorkAndReleasedExactlyOnce) {
    auto token = std::make_shared<int>(1);
    long seenInside = 0;
    auto task = passesValuesAsArguments(token, &seenInside);
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(seenInside, 3 * 10 + 1);  // the test, the frame's parameter and the work's copy
    EXPECT_EQ(task.result(), 12 * 100 + 2);
    EXPECT_EQ(token.use_count(), 1);  // the finished frame let go of its copies
}

TEST_F(TaskTest, MoveOnlyResultsReachTheirAwaiter) {
    auto task = awaitsMoveOnly();
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(task.result(), 5);
}

TEST_F(TaskTest, AwaitsOtherTasksWhetherTheyAreRunningOrAlreadyDone) {
    auto task = outer();
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(task.result(), "steps=2,steps=0");
}

Task<void> throwsAfterHop() {
    co_await runInBackground([] { throw std::runtime_error("background failure"); });
}

// Returns 1 if the exception arrives with its message intact, 2 if the message changed and 0 if
// nothing was thrown.
Task<int> catches() {
    try {
        co_await throwsAfterHop();
    } catch (const std::runtime_error& e) {
        co_return std::string(e.what()) == "background failure" ? 1 : 2;
    }
    co_return 0;
}

TEST_F(TaskTest, ExceptionsTravelFromTheBackgroundAndFromAwaitedTasks) {
    auto task = catches();
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(task.result(), 1);
    // Nobody awaits this task, so its exception is kept in the task and read through error.
    auto failing = throwsAfterHop();
    ASSERT_TRUE(runUntil([&] { return failing.isDone(); }));
    EXPECT_TRUE(failing.error() != nullptr);
}

Task<int> sleepsThenChecks(std::chrono::milliseconds delay, bool* sawCancellation) {
    FrameSentinel sentinel;
    // Cancelling does not throw here: the sleep just ends early, and the body has to ask whether
    // it was cancelled.
    co_await sleepFor(delay);
    *sawCancellation = isCurrentTaskCancelled();
    if (*sawCancellation) co_return -1;
    co_return 1;
}

TEST_F(TaskTest, CancellationWakesASleepAndIsSeenAfterTheAwait) {
    bool sawCancellation = false;
    QElapsedTimer clock;
    clock.start();
    auto task = sleepsThenChecks(10s, &sawCancellation);
    // Waits until the body has started, so that the cancel has to wake a sleep and not merely mark
    // a task that has yet to begin.
    ASSERT_TRUE(runUntil([] { return FrameSentinel::alive == 1; }));  // suspended in the sleep
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }, 2000ms));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(sawCancellation);
    EXPECT_EQ(task.result(), -1);
    EXPECT_EQ(FrameSentinel::alive, 0);
    EXPECT_FALSE(isCurrentTaskCancelled());  // outside any task
}

TEST_F(TaskTest, CancelFromAnotherThreadBeforeTheBodyStartsIsSeen) {
    bool sawCancellation = false;
    auto task = sleepsThenChecks(10s, &sawCancellation);
    // The captured copy refers to the same task. The join comes before the loop turns, so the
    // cancel is in place before the body can start.
    std::thread([task] { task.cancel(); }).join();
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }, 2000ms));
    EXPECT_TRUE(sawCancellation);
}

TEST_F(TaskTest, UncancelledSleepLastsItsDelay) {
    // Starts as true, so the check below passes only if the body really wrote false.
    bool sawCancellation = true;
    QElapsedTimer clock;
    clock.start();
    auto task = sleepsThenChecks(40ms, &sawCancellation);
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_GE(clock.elapsed(), 35);
    EXPECT_FALSE(sawCancellation);
    EXPECT_EQ(task.result(), 1);
}

TEST_F(TaskTest, DroppedHandlesLetTasksRunToTheEndAndFreeTheirFrames) {
    std::atomic<int> finished{0};
    // The captures live in this lambda object and not in the coroutine frames, so it must outlive
    // the tasks; the wait below makes sure of that.
    auto fireAndForget = [&]() -> Task<void> {
        FrameSentinel sentinel;
        co_await sleepFor(2ms);
        co_await runInBackground([] { return 0; });
        ++finished;
    };
    for (int i = 0; i < 20; ++i) fireAndForget();
    // Cancelled and dropped at once: must still finish and free its frame.
    bool sawCancellation = false;
    sleepsThenChecks(10s, &sawCancellation).cancel();
    // Waiting for the sentinel count as well covers the cancelled task, which does not add to
    // finished but still writes to a local of this test.
    ASSERT_TRUE(runUntil([&] { return finished == 20 && FrameSentinel::alive == 0; }));
    EXPECT_TRUE(sawCancellation);
}

// A stand-in for a platform API that reports on a thread of its own.
void fetchLater(int input, std::function<void(std::string)> completion) {
    // The second call may come after the awaiting coroutine has moved on, so the adapter must
    // tolerate a late call and keep the first value.
    std::thread([input, completion = std::move(completion)] {
        std::this_thread::sleep_for(2ms);
        completion("value " + std::to_string(input));
        completion("second call is ignored");
    }).detach();
}

Task<std::string> usesCompletion(bool* onMain) {
    auto text = co_await withCompletion<std::string>(
        [](std::function<void(std::string)> done) { fetchLater(7, std::move(done)); });
    // Here done is called before the starting function returns, so the adapter must also cope with
    // a completion that arrives at once.
    co_await withCompletion<void>([](std::function<void()> done) { done(); });
    *onMain = MainQueue::isMainThread();
    co_return text;
}

TEST_F(TaskTest, CompletionCallbackAdapterResumesOnTheMainThreadOnce) {
    bool onMain = false;
    auto task = usesCompletion(&onMain);
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    EXPECT_EQ(task.result(), "value 7");
    EXPECT_TRUE(onMain);
}

}  // namespace
