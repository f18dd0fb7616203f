#pragma once
// How the process's allocator treats the overlay's per-frame pictures while an editing scene
// exists.

namespace tarnix {

// While at least one hold exists, freed picture memory stays in the allocator's heaps between
// overlay frames instead of going back to the system at once. While an annotation moves, the
// editing scene frees and makes 256 KiB tiles (and their display copies) on every frame; with
// the allocator's default policy those are mapped and unmapped, or a heap's top is trimmed and
// grown again, so that every frame takes some hundred page faults (a few milliseconds on a
// loaded machine, most of the slow frames at scale 1). Held, blocks below 1 MiB come from the
// heap and up to 64 MiB of free memory at a heap's top stays mapped; larger blocks are still
// mapped on their own and returned when freed.
//
// The setting is process-wide (glibc's mallopt). When the last hold goes, both thresholds
// return to glibc's initial 128 KiB, so that the frees that follow (the scene's caches, freed
// after its hold) give the heaps' tops back again, the helper threads' heaps included, which
// a later malloc_trim would not shrink. Holds may be made and dropped on any thread.
class FrameMemoryHold {
  public:
    FrameMemoryHold();
    ~FrameMemoryHold();
    FrameMemoryHold(const FrameMemoryHold&) = delete;
    FrameMemoryHold& operator=(const FrameMemoryHold&) = delete;

    // Holds now in force (for tests).
    static int activeCount();
};

}  // namespace tarnix
