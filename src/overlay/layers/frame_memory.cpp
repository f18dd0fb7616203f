#include "overlay/layers/frame_memory.h"

#include <malloc.h>

#include <mutex>

namespace tarnix {

namespace {

std::mutex frameMemoryMutex;
int frameMemoryHolds = 0;

constexpr int kHeldMappingThreshold = 1 << 20;
constexpr int kHeldTrimThreshold = 64 << 20;
// glibc's own initial values (its mapping threshold then grows with what is freed; once set,
// it stays where it is put).
constexpr int kInitialAllocatorThreshold = 128 << 10;

void setFrameMemoryThresholds([[maybe_unused]] int mapping, [[maybe_unused]] int trim) {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, mapping);
    mallopt(M_TRIM_THRESHOLD, trim);
#endif
}

}  // namespace

FrameMemoryHold::FrameMemoryHold() {
    std::lock_guard lock(frameMemoryMutex);
    if (frameMemoryHolds++ == 0) setFrameMemoryThresholds(kHeldMappingThreshold, kHeldTrimThreshold);
}

FrameMemoryHold::~FrameMemoryHold() {
    std::lock_guard lock(frameMemoryMutex);
    if (--frameMemoryHolds == 0)
        setFrameMemoryThresholds(kInitialAllocatorThreshold, kInitialAllocatorThreshold);
}

int FrameMemoryHold::activeCount() {
    std::lock_guard lock(frameMemoryMutex);
    return frameMemoryHolds;
}

}  // namespace tarnix
