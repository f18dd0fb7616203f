#include "platform/core/dispatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/system_log.h"
#include "platform/core/thread_sanitizer.h"

namespace tarnix::platform {

namespace {

class MainWorkReceiver;

// Work posted before the QCoreApplication exists waits here and is posted, in order, from
// the application's constructor (a Qt start-up routine). Nothing is run inline: code that
// posts to the main queue expects the block to run later, on the main thread.
struct PendingMainWork {
    std::mutex mutex;
    std::vector<std::function<void()>> items;
    // Receives the blocks on the main thread; made with each application, a child of it.
    MainWorkReceiver* receiver = nullptr;
};

PendingMainWork& pendingMainWork() {
    static auto* pending = new PendingMainWork;  // never destroyed: may be used during exit
    return *pending;
}

// A block for the main thread, posted as an event of its own: the block changes hands with
// the event, which is made here, run by the main thread and deleted by Qt there (or, never
// run, by the application's destructor), so the hand-over is marked on the event itself.
class MainWorkEvent final : public QEvent {
  public:
    explicit MainWorkEvent(std::function<void()> work) : QEvent(eventType()), work_(std::move(work)) {
        releaseHandOver(this);
    }
    ~MainWorkEvent() override { acquireHandOver(this); }

    static QEvent::Type eventType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    void run() { work_(); }

  private:
    std::function<void()> work_;
};

class MainWorkReceiver final : public QObject {
  public:
    using QObject::QObject;
    ~MainWorkReceiver() override {
        // Nothing is posted to it any more; the blocks still queued for it are dropped with it
        // (outside the lock: dropping a block may post another one).
        auto& pending = pendingMainWork();
        std::lock_guard lock(pending.mutex);
        if (pending.receiver == this) pending.receiver = nullptr;
    }

    bool event(QEvent* event) override {
        // Before anything of the event is read: ours are released where they were made.
        acquireHandOver(event);
        if (event->type() != MainWorkEvent::eventType()) return QObject::event(event);
        static_cast<MainWorkEvent*>(event)->run();
        return true;
    }
};

// The event that ends an event loop (QEventLoop quits on it), posted from another thread
// and deleted by Qt on the loop's thread: its hand-over is marked on the event.
class HandedOverQuitEvent final : public QEvent {
  public:
    HandedOverQuitEvent() : QEvent(QEvent::Quit) { releaseHandOver(this); }
    ~HandedOverQuitEvent() override { acquireHandOver(this); }
};

// Called with the lock held.
void flushPendingLocked(PendingMainWork& pending) {
    if (QCoreApplication::instance() == nullptr || pending.receiver == nullptr) return;
    for (auto& item : pending.items)
        QCoreApplication::postEvent(pending.receiver, new MainWorkEvent(std::move(item)));
    pending.items.clear();
}

// The thread that loaded the program, standing in for the main thread until a
// QCoreApplication exists.
const std::thread::id startupThread = std::this_thread::get_id();

[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "tarnix: %s\n", message);
    std::abort();
}

}  // namespace

}  // namespace tarnix::platform

namespace {
void tarnixFlushPendingMainWork() {
    auto& pending = tarnix::platform::pendingMainWork();
    std::lock_guard lock(pending.mutex);
    if (pending.receiver == nullptr)
        pending.receiver = new tarnix::platform::MainWorkReceiver(QCoreApplication::instance());
    tarnix::platform::flushPendingLocked(pending);
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(tarnixFlushPendingMainWork)

namespace tarnix::platform {

void MainQueue::async(std::function<void()> work) {
    if (!work) return;
    auto& pending = pendingMainWork();
    std::lock_guard lock(pending.mutex);
    // Posting under the lock keeps FIFO order against a concurrent flush.
    pending.items.push_back(std::move(work));
    flushPendingLocked(pending);
}

bool MainQueue::isMainThread() {
    if (auto* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == startupThread;
}

void assertMainThread() {
#ifndef NDEBUG
    if (!MainQueue::isMainThread()) fatal("main-thread code called from another thread");
#endif
}

// WorkItem

struct WorkItem::State {
    std::function<void()> work;
    std::atomic<bool> cancelled{false};
};

WorkItem::WorkItem(std::function<void()> work) : state_(std::make_shared<State>()) {
    state_->work = std::move(work);
}

void WorkItem::cancel() {
    state_->cancelled.store(true);
}

bool WorkItem::isCancelled() const {
    return state_->cancelled.load();
}

void WorkItem::perform() {
    if (!state_->cancelled.load() && state_->work) state_->work();
}

void mainQueueAsyncAfter(std::chrono::milliseconds delay, WorkItem item) {
    auto arm = [delay, item]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(), [item]() mutable { item.perform(); });
    };
    // The timer must be created on the main thread so that it fires there.
    if (QCoreApplication::instance() != nullptr && MainQueue::isMainThread()) {
        arm();
    } else {
        MainQueue::async(std::move(arm));
    }
}

// SerialQueue

struct SerialQueue::Impl {
    using Clock = std::chrono::steady_clock;

    explicit Impl(std::string queueLabel) : label(std::move(queueLabel)) {}

    const std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> ready;
    std::multimap<Clock::time_point, WorkItem> delayed;  // equal deadlines keep insertion order
    bool stopping = false;
    std::thread::id workerId;
    std::thread worker;

    void run();
    void runGuarded(const std::function<void()>& work) const;
    void moveDueItems(Clock::time_point now);
};

void SerialQueue::Impl::moveDueItems(Clock::time_point now) {
    while (!delayed.empty() && delayed.begin()->first <= now) {
        WorkItem item = delayed.begin()->second;
        delayed.erase(delayed.begin());
        ready.push_back([item]() mutable { item.perform(); });
    }
}

// A block that throws ends only itself: the queue goes on with the next one, and the
// failure goes to the system log.
void SerialQueue::Impl::runGuarded(const std::function<void()>& work) const {
    const char* what = nullptr;
    try {
        work();
        return;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "an unknown exception";
    }
    try {
        systemLogf("tarnix serial queue %s: a work item failed: %s", label.c_str(), what);
    } catch (...) {
        // Out of memory even for the report: the queue still goes on.
    }
}

void SerialQueue::Impl::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        moveDueItems(Clock::now());
        if (!ready.empty()) {
            auto work = std::move(ready.front());
            ready.pop_front();
            lock.unlock();
            runGuarded(work);
            work = nullptr;  // destroy captured state outside the lock as well
            lock.lock();
            continue;
        }
        // Delayed items that are not due yet when the queue is destroyed are dropped.
        if (stopping) return;
        if (delayed.empty()) {
            wake.wait(lock);
        } else {
            wake.wait_until(lock, delayed.begin()->first);
        }
    }
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), impl_(std::make_unique<Impl>(label_)) {
    std::lock_guard lock(impl_->mutex);
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
    impl_->workerId = impl_->worker.get_id();
}

SerialQueue::~SerialQueue() {
    if (isCurrent()) fatal("a serial queue was destroyed from its own thread");
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_one();
    impl_->worker.join();
}

void SerialQueue::async(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ready.push_back(std::move(work));
    }
    impl_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) fatal("SerialQueue::sync called from the queue's own thread");
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr error;
    async([&] {
        try {
            if (work) work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (error) std::rethrow_exception(error);
}

bool SerialQueue::waitForQueuedWork(std::chrono::milliseconds limit) {
    if (isCurrent()) fatal("SerialQueue::waitForQueuedWork called from the queue's own thread");
    // Shared with the marker block, which may run after this call has given up.
    struct Marker {
        std::mutex mutex;
        std::condition_variable signal;
        bool reached = false;
    };
    auto marker = std::make_shared<Marker>();
    async([marker] {
        std::lock_guard lock(marker->mutex);
        marker->reached = true;
        marker->signal.notify_one();
    });
    std::unique_lock lock(marker->mutex);
    return marker->signal.wait_for(lock, limit, [&] { return marker->reached; });
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, WorkItem item) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delayed.emplace(Impl::Clock::now() + delay, std::move(item));
    }
    impl_->wake.notify_one();
}

bool SerialQueue::isCurrent() const {
    std::lock_guard lock(impl_->mutex);
    return std::this_thread::get_id() == impl_->workerId;
}

void runWhileServingEvents(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            // Posted: the loop may not have started yet; it quits on its first turn then.
            QCoreApplication::postEvent(&loop, new HandedOverQuitEvent);
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    // A quit meant for an outer loop (an overlay closing) ends this one early: run it again
    // until the work is done.
    while (!done) loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnix::platform
