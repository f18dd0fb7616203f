#include "overlay/layers/frame_memory.h"

#include <malloc.h>

namespace tarnix {

void keepFrameMemoryInHeap() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Setting either value also stops glibc's own adjustment of the mapping threshold.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace tarnix
