#pragma once
// Dispatch: the main queue (the Qt event loop's thread, the system's main actor), serial
// queues (one worker thread each, FIFO), and cancellable delayed work.
//
// MainQueue::async posts in FIFO order to the thread that runs the Qt event loop; a block is
// never run inline, even on the main thread. Blocks posted before the QCoreApplication exists
// wait and are posted, in order, when it is created. A SerialQueue's sync() blocks until the
// block ran (rethrowing its exception); it must never be called from the queue's own thread
// (asserted). A block that throws ends only itself: the exception is reported to the system
// log and the queue goes on. Destroying a SerialQueue runs the blocks already queued;
// delayed items that are not due yet are dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace tarnix::platform {

class MainQueue {
  public:
    static void async(std::function<void()> work);
    static bool isMainThread();
};

void assertMainThread();

// A block that can be cancelled before it runs (DispatchWorkItem).
class WorkItem {
  public:
    explicit WorkItem(std::function<void()> work);
    void cancel();
    bool isCancelled() const;
    void perform();  // runs the block unless cancelled

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Runs the item on the main queue after the delay, unless it was cancelled first.
void mainQueueAsyncAfter(std::chrono::milliseconds delay, WorkItem item);

// Runs work on a thread of its own and returns when it is done; meanwhile the main thread goes
// on serving events in a local event loop (as a modal dialog does), so windows repaint and
// answer input. Off the main thread, or without an application, the work runs inline. An
// exception of the work is rethrown here.
void runWhileServingEvents(const std::function<void()>& work);
template <typename F>
auto runWhileServingEvents(F work) -> decltype(work()) {
    using R = decltype(work());
    if constexpr (std::is_void_v<R>) {
        runWhileServingEvents(std::function<void()>(std::move(work)));
    } else {
        std::optional<R> result;
        runWhileServingEvents(std::function<void()>([&] { result.emplace(work()); }));
        return std::move(*result);
    }
}

class SerialQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // drains the queue, then joins the worker
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    void sync(const std::function<void()>& work);
    // Waits until every block queued before the call has run, at most `limit`; false when the
    // limit passed first (the blocks still run later). Never from the queue's own thread.
    bool waitForQueuedWork(std::chrono::milliseconds limit);
    void asyncAfter(std::chrono::milliseconds delay, WorkItem item);
    bool isCurrent() const;  // true on the queue's own thread
    const std::string& label() const { return label_; }

  private:
    std::string label_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnix::platform
