#include "overlay/layers/frame_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnix {

void keepFrameMemoryInHeap() {
#if defined(__GLIBC__)
    // Setting either value also stops glibc's own adjustment of the mapping threshold.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace tarnix
