#pragma once
// platform::Task<T>: the one coroutine type for asynchronous flows on the main actor.
//
// A task is scheduled on the main queue when it is created and its body always runs on the
// main thread: it starts on a later turn of the event loop and resumes there after every
// await, whatever thread completed the awaited work. Awaitables:
//   co_await runInBackground(fn, args...)  runs fn(args...) on the background pool, gives
//                                      back its result
//   co_await sleepFor(ms)              a main-thread timer; a cancelled task wakes at once
//   co_await withCompletion<T>(start)  start(done) hands a completion callback to some
//                                      platform API; done(value) may be called on any thread
//   co_await otherTask                 waits for another task and gives its result
//                                      (its exception is rethrown)
//
// Cancellation is cooperative: cancel() only sets a flag (and wakes a sleep). The body
// reads it with isCurrentTaskCancelled() after each await and returns early on its own.
// Cancelling an awaiting task does not cancel the task it awaits.
//
// Dropping the handle does not stop the task (fire and forget): the coroutine frame owns
// itself and is destroyed when the body returns. A task whose awaited work never completes
// (a completion callback that is never called) stays suspended.

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnix::platform {

template <typename T = void>
class Task;

namespace detail {

// What a task's handle and its running coroutine share.
class TaskStateBase {
  public:
    virtual ~TaskStateBase() = default;

    void cancel();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool isDone() const;

    // A hook run on the main thread when the task is cancelled while suspended (a sleep
    // uses it to wake early). Cleared by passing nullptr. Returns false, without storing
    // it, when the task is already cancelled.
    bool setCancelHook(std::function<void()> hook);

    // Called once by the finishing coroutine: marks the task done and schedules the
    // awaiting task, if any.
    void finish();
    // Returns false when the task is already done (the awaiter continues at once).
    bool setContinuation(std::coroutine_handle<> awaiting, std::shared_ptr<TaskStateBase> awaitingState);

    std::exception_ptr error;

  private:
    mutable std::mutex mutex_;
    std::atomic<bool> cancelled_{false};
    bool done_ = false;
    std::function<void()> cancelHook_;
    std::coroutine_handle<> continuation_;
    std::shared_ptr<TaskStateBase> continuationState_;
};

// Resumes the coroutine on the main thread (always through the main queue), with the state
// as the current task while it runs.
void resumeOnMain(std::coroutine_handle<> handle, std::shared_ptr<TaskStateBase> state);
void startOnBackgroundPool(std::function<void()> work);
// Starts a main-thread timer that calls wake once after the delay.
void startMainTimer(std::chrono::milliseconds delay, std::function<void()> wake);

TaskStateBase* currentTaskState();

// A callable passed into an awaitable by reference (a named lambda), or a temporary whose
// destruction does nothing (a lambda capturing only references).
template <typename F>
inline constexpr bool safeInsideCoAwait =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_reference_t<F>>;

template <typename T>
class TaskState : public TaskStateBase {
  public:
    std::optional<T> value;
};

template <>
class TaskState<void> : public TaskStateBase {};

template <typename T>
struct PromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    struct InitialAwaiter {
        std::shared_ptr<TaskState<T>> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const { resumeOnMain(handle, state); }
        void await_resume() const noexcept {}
    };

    struct FinalAwaiter {
        std::shared_ptr<TaskState<T>> state;
        // Publishes the result and lets the frame be destroyed right away.
        bool await_ready() const noexcept {
            state->finish();
            return true;
        }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };

    InitialAwaiter initial_suspend() { return {state}; }
    FinalAwaiter final_suspend() noexcept { return {state}; }
    void unhandled_exception() { state->error = std::current_exception(); }
};

// An awaiter that suspends the task, hands a resume function to `start`, and resumes the
// task on the main thread when that function is called (once; later calls do nothing).
template <typename R>
class CallbackAwaiter {
  public:
    using Start = std::function<void(std::function<void(R)>)>;
    explicit CallbackAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        auto state = handle.promise().state;
        auto fired = std::make_shared<std::atomic<bool>>(false);
        start_([this, handle, state, fired](R value) {
            if (fired->exchange(true)) return;
            result_.emplace(std::move(value));
            resumeOnMain(handle, state);
        });
    }
    R await_resume() { return std::move(*result_); }

  private:
    Start start_;
    std::optional<R> result_;
};

template <>
class CallbackAwaiter<void> {
  public:
    using Start = std::function<void(std::function<void()>)>;
    explicit CallbackAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        auto state = handle.promise().state;
        auto fired = std::make_shared<std::atomic<bool>>(false);
        start_([handle, state, fired] {
            if (fired->exchange(true)) return;
            resumeOnMain(handle, state);
        });
    }
    void await_resume() const noexcept {}

  private:
    Start start_;
};

template <typename R>
class BackgroundAwaiter {
  public:
    explicit BackgroundAwaiter(std::function<R()> work) : work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        auto state = handle.promise().state;
        startOnBackgroundPool([this, handle, state] {
            try {
                if constexpr (std::is_void_v<R>) {
                    work_();
                } else {
                    result_.emplace(work_());
                }
            } catch (...) {
                error_ = std::current_exception();
            }
            resumeOnMain(handle, state);
        });
    }
    R await_resume() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<R>) return std::move(*result_);
    }

  private:
    std::function<R()> work_;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result_{};
    std::exception_ptr error_;
};

class SleepAwaiter {
  public:
    explicit SleepAwaiter(std::chrono::milliseconds delay) : delay_(delay) {}

    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        suspend(handle, handle.promise().state);
    }
    void await_resume() const noexcept {}

  private:
    void suspend(std::coroutine_handle<> handle, std::shared_ptr<TaskStateBase> state);
    std::chrono::milliseconds delay_;
};

template <typename T>
class TaskAwaiter {
  public:
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> awaited) : awaited_(std::move(awaited)) {}

    bool await_ready() const noexcept { return awaited_->isDone(); }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        return awaited_->setContinuation(handle, handle.promise().state);
    }
    T await_resume() {
        if (awaited_->error) std::rethrow_exception(awaited_->error);
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (std::is_copy_constructible_v<T>) {
            return *awaited_->value;
        } else {
            return std::move(*awaited_->value);  // a move-only result goes to its one awaiter
        }
    }

  private:
    std::shared_ptr<TaskState<T>> awaited_;
};

}  // namespace detail

// The handle of a task. Copies share the task; dropping every copy lets it run on.
template <typename T>
class Task {
  public:
    struct promise_type : detail::PromiseBase<T> {
        Task get_return_object() { return Task(this->state); }
        template <typename U>
        void return_value(U&& value) {
            this->state->value.emplace(std::forward<U>(value));
        }
    };

    void cancel() const { state_->cancel(); }
    bool isCancelled() const { return state_->isCancelled(); }
    bool isDone() const { return state_->isDone(); }
    // The value once the task is done without an exception.
    const std::optional<T>& result() const { return state_->value; }
    std::exception_ptr error() const { return state_->error; }

    detail::TaskAwaiter<T> operator co_await() const { return detail::TaskAwaiter<T>(state_); }

  private:
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <>
class Task<void> {
  public:
    struct promise_type : detail::PromiseBase<void> {
        Task get_return_object() { return Task(this->state); }
        void return_void() {}
    };

    void cancel() const { state_->cancel(); }
    bool isCancelled() const { return state_->isCancelled(); }
    bool isDone() const { return state_->isDone(); }
    std::exception_ptr error() const { return state_->error; }

    detail::TaskAwaiter<void> operator co_await() const { return detail::TaskAwaiter<void>(state_); }

  private:
    explicit Task(std::shared_ptr<detail::TaskState<void>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TaskState<void>> state_;
};

// True inside the body of a task that was cancelled; false outside any task.
bool isCurrentTaskCancelled();

// Inside a task body: stores a hook that runs once, on the main thread, when the task is
// cancelled while it is set (nullptr clears it). False, without storing it, when the task is
// already cancelled or there is no current task. A sleep of the same task replaces the hook.
bool setCurrentTaskCancelHook(std::function<void()> hook);

// Runs work(args...) on the background pool; the awaiting task resumes on the main thread
// with its result (an exception thrown by work is rethrown there). The work and the
// arguments are copied.
//
// GCC 12 destroys the captures of a lambda written inside a co_await expression twice. A
// lambda handed over as a temporary may therefore capture only references (or this); pass
// values as arguments instead, `co_await runInBackground(fn, image)`, or name the lambda
// first. The static_assert below turns the mistake into a compile error.
template <typename F, typename... Args>
auto runInBackground(F&& work, Args&&... args) {
    static_assert(detail::safeInsideCoAwait<F>,
                  "a temporary lambda inside co_await may capture only references: pass values as "
                  "arguments, runInBackground(fn, args...), or name the lambda first");
    using R = std::decay_t<std::invoke_result_t<std::decay_t<F>&, std::decay_t<Args>&...>>;
    return detail::BackgroundAwaiter<R>(
        std::function<R()>([fn = std::decay_t<F>(std::forward<F>(work)),
                            ... values = std::decay_t<Args>(std::forward<Args>(args))]() mutable {
            return std::invoke(fn, values...);
        }));
}

inline detail::SleepAwaiter sleepFor(std::chrono::milliseconds delay) {
    return detail::SleepAwaiter(delay);
}

// Adapts a completion-callback API: start receives the callback to hand on. The same rule
// as for runInBackground holds for a temporary lambda.
template <typename R, typename F>
detail::CallbackAwaiter<R> withCompletion(F&& start) {
    static_assert(detail::safeInsideCoAwait<F>,
                  "a temporary lambda inside co_await may capture only references: name the lambda first");
    return detail::CallbackAwaiter<R>(typename detail::CallbackAwaiter<R>::Start(std::forward<F>(start)));
}

}  // namespace tarnix::platform
