#pragma once
// Hand-over edges for the thread sanitizer (`make tsan`). Qt's queues (posted events, the
// thread pool) synchronise inside Qt, which is not built with the sanitizer, so a block
// handed to another thread through them would look unsynchronised with the code that
// prepared it. withHandOverEdge() marks the hand-over itself: everything done before the
// call happens before the block runs. In every other build it returns the block unchanged.

#include <functional>
#include <memory>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TARNIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNIX_THREAD_SANITIZER 1
#endif
#endif

#if defined(TARNIX_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tarnix::platform {

inline std::function<void()> withHandOverEdge(std::function<void()> work) {
#if defined(TARNIX_THREAD_SANITIZER)
    auto held = std::make_shared<std::function<void()>>(std::move(work));
    __tsan_release(held.get());
    return [held] {
        __tsan_acquire(held.get());
        if (*held) (*held)();
    };
#else
    return work;
#endif
}

}  // namespace tarnix::platform
