#pragma once
// Hand-over edges for the thread sanitizer (`make tsan`). Qt's queues (posted events, the
// thread pool) synchronise inside Qt, which is not built with the sanitizer, so a block
// handed to another thread through them would look unsynchronised with the code that
// prepared it. withHandOverEdge() marks the hand-over itself: everything done before the
// call happens before the block runs, and the block's run happens before it is destroyed,
// wherever the queue destroys it. In every other build it returns the block unchanged.

#include <functional>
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

#if defined(TARNIX_THREAD_SANITIZER)
// A block whose every copy carries the edge. The queue copies and moves the block after it
// was handed over (a queued call moves it into Qt's slot object, and only that copy runs),
// so each copy acquires what its source released and releases at its own address once it
// is made; running acquires that address before the block is read. The end of the run is
// released for the destructor, which may run on the thread that posted the block.
class HandOverBlock {
  public:
    explicit HandOverBlock(std::function<void()> work) : work_(std::move(work)) { __tsan_release(this); }
    HandOverBlock(const HandOverBlock& other) : work_(acquired(other).work_) { __tsan_release(this); }
    HandOverBlock(HandOverBlock&& other) noexcept : work_(std::move(acquired(other).work_)) {
        __tsan_release(&other);
        __tsan_release(this);
    }
    HandOverBlock& operator=(const HandOverBlock&) = delete;
    HandOverBlock& operator=(HandOverBlock&&) = delete;
    ~HandOverBlock() { __tsan_acquire(this); }

    void operator()() {
        __tsan_acquire(this);
        if (work_) work_();
        __tsan_release(this);
    }

  private:
    template <typename Block>
    static Block& acquired(Block& block) {
        __tsan_acquire(const_cast<HandOverBlock*>(&block));
        return block;
    }

    std::function<void()> work_;
};
#else
using HandOverBlock = std::function<void()>;
#endif

inline HandOverBlock withHandOverEdge(std::function<void()> work) {
    return HandOverBlock(std::move(work));
}

}  // namespace tarnix::platform
