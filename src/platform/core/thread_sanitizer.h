#pragma once
// Hand-over edges for the thread sanitizer (`make tsan`). Qt's queues (posted events, the
// thread pool) synchronise inside Qt, which is not built with the sanitizer, so an object
// handed to another thread through them would look unsynchronised with the code that
// prepared it. The objects handed over are our own (an event, a runnable): each releases
// its address once it is made, and the receiving side acquires it before reading anything
// of it. In every other build the marks are nothing.

#include <functional>

class QRunnable;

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

// The two ends of a hand-over through an object of our own: what the sending thread did
// before releaseHandOver(object) happens before what the receiving thread does after
// acquireHandOver(object).
inline void releaseHandOver([[maybe_unused]] const void* object) {
#if defined(TARNIX_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void acquireHandOver([[maybe_unused]] const void* object) {
#if defined(TARNIX_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(object));
#endif
}

// A runnable for QThreadPool (start, startOnReservedThread) that runs `work`: made by the
// caller, run and then deleted by the pool thread, its hand-over marked on itself.
QRunnable* handedOverRunnable(std::function<void()> work);

}  // namespace tarnix::platform
