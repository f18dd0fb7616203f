#pragma once
// How the process's allocator treats the overlay's per-frame pictures.

namespace tarnix {

// Keeps freed picture memory in the allocator's heap between overlay frames instead of giving
// it back to the system at once. While an annotation moves, the editing scene frees and makes
// 256 KiB tiles (and their display copies) on every frame; with the allocator's default policy
// those are mapped and unmapped, or the heap top is trimmed and grown again, so that every
// frame takes some hundred page faults (a few milliseconds on a loaded machine, the largest
// part of the slow frames at scale 1). With this setting, blocks below 1 MiB always come from
// the heap, and up to 64 MiB of free memory at a heap's top stays mapped; larger blocks are
// still mapped on their own and returned when freed. What stays is given back by the
// malloc_trim that follows the end of every capture session. Called once, before the first
// thread is started (it is process-wide); does nothing where the allocator has no such knobs.
void keepFrameMemoryInHeap();

}  // namespace tarnix
