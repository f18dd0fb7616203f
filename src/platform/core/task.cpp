/*
 * Carries out the suspending, waking and cancelling of coroutine tasks. Whatever thread finishes a
 * piece of work, the coroutine is resumed by a block on the main queue, which also makes its state
 * the current one for that stretch. The mutex in each state orders cancel, finish and the storing
 * of hooks and continuations; what has to run is moved out under the lock and queued after it is
 * released.
 */
#include "platform/core/task.h"

#include <QRunnable>
#include <QThreadPool>

#include "platform/core/dispatch.h"
#include "platform/core/thread_sanitizer.h"

namespace tarnix::platform {

namespace {

// A block for the pool, handed over as a runnable of our own: made here, run and then
// deleted by the pool thread, so the hand-over is marked on the runnable itself.
class HandedOverRunnable final : public QRunnable {
  public:
    explicit HandedOverRunnable(std::function<void()> work) : work_(std::move(work)) {
        // Comes after work_ is built, so the mark covers the stored callable; run() and the
        // destructor acquire before they use or destroy it.
        releaseHandOver(this);
    }
    ~HandedOverRunnable() override { acquireHandOver(this); }

    void run() override {
        acquireHandOver(this);
        work_();
    }

  private:
    std::function<void()> work_;
};

}  // namespace

QRunnable* handedOverRunnable(std::function<void()> work) {
    return new HandedOverRunnable(std::move(work));
}

namespace detail {

namespace {
// Set only while resumeOnMain runs a coroutine, so work on a pool thread sees null here and
// isCurrentTaskCancelled() is false there.
thread_local TaskStateBase* currentState = nullptr;
}  // namespace

void TaskStateBase::cancel() {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // The flag changes under the lock that setCancelHook checks it under: a hook is either
        // stored in time to be taken here or refused. Later cancels return at once.
        if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
        hook = std::move(cancelHook_);
        cancelHook_ = nullptr;
    }
    if (hook) MainQueue::async(std::move(hook));
}

bool TaskStateBase::isDone() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool TaskStateBase::setCancelHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    if (hook && isCancelled()) return false;
    cancelHook_ = std::move(hook);
    return true;
}

void TaskStateBase::finish() {
    std::coroutine_handle<> continuation;
    std::shared_ptr<TaskStateBase> continuationState;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        cancelHook_ = nullptr;
        // done_ and the continuation change together, so an awaiter either registers before this
        // and is woken, or gets false from setContinuation and goes on without suspending.
        continuation = std::exchange(continuation_, nullptr);
        continuationState = std::move(continuationState_);
    }
    if (continuation) resumeOnMain(continuation, std::move(continuationState));
}

bool TaskStateBase::setContinuation(std::coroutine_handle<> awaiting,
                                    std::shared_ptr<TaskStateBase> awaitingState) {
    std::lock_guard lock(mutex_);
    if (done_) return false;
    continuation_ = awaiting;
    continuationState_ = std::move(awaitingState);
    return true;
}

void resumeOnMain(std::coroutine_handle<> handle, std::shared_ptr<TaskStateBase> state) {
    MainQueue::async([handle, state = std::move(state)] {
        // The previous state is put back, not cleared, so a resume nested inside another task's
        // body leaves the outer task current. The captured pointer keeps the state alive even if
        // the frame ends during resume().
        TaskStateBase* previous = std::exchange(currentState, state.get());
        handle.resume();
        currentState = previous;
    });
}

void startOnBackgroundPool(std::function<void()> work) {
    QThreadPool::globalInstance()->start(handedOverRunnable(std::move(work)));
}

void startMainTimer(std::chrono::milliseconds delay, std::function<void()> wake) {
    mainQueueAsyncAfter(delay, WorkItem(std::move(wake)));
}

TaskStateBase* currentTaskState() {
    return currentState;
}

void SleepAwaiter::suspend(std::coroutine_handle<> handle, std::shared_ptr<TaskStateBase> state) {
    // The timer and a cancellation race to wake the task; both run on the main thread and
    // only the first one resumes it.
    auto woken = std::make_shared<bool>(false);
    auto wake = [handle, state, woken] {
        // If a 500 ms sleep is cancelled after 100 ms, the hook resumes the task and the timer
        // later stops here; resuming the handle twice would be undefined behaviour.
        if (*woken) return;
        *woken = true;
        // The stored hook owns the state that stores it, so clearing it also breaks that ownership
        // cycle.
        state->setCancelHook(nullptr);
        resumeOnMain(handle, state);
    };
    if (!state->setCancelHook(wake)) {
        wake();  // already cancelled: do not sleep at all
        return;
    }
    startMainTimer(delay_, wake);
}

}  // namespace detail

bool isCurrentTaskCancelled() {
    auto* state = detail::currentTaskState();
    return state != nullptr && state->isCancelled();
}

bool setCurrentTaskCancelHook(std::function<void()> hook) {
    auto* state = detail::currentTaskState();
    if (state == nullptr) return false;
    return state->setCancelHook(std::move(hook));
}

}  // namespace tarnix::platform
