#pragma once
// When a grab without a compositing manager may read the screen after windows of ours were
// unmapped: the server paints the root's background itself while it handles an unmap, but
// another client's window uncovered by ours repaints in its own time, and until it does the
// screen still shows our window's pixels there.

#include <chrono>
#include <span>

#include "platform/image.h"

namespace tarnix::platform {

// A window of ours unmapped at `at`, where it was (root pixels, with its frame).
struct UnmappedOwnWindow {
    PixelRect area;
    std::chrono::steady_clock::time_point at;
};

// How long to wait before grabbing `grabbed`: the rest of `settle` since the latest unmap of an
// area inside it that lies over another client's window (`others`, their outer rectangles);
// nothing when only the root lies under what was unmapped, or when it is settled already.
std::chrono::milliseconds repaintWait(std::span<const UnmappedOwnWindow> unmapped,
                                      std::span<const PixelRect> others, PixelRect grabbed,
                                      std::chrono::steady_clock::time_point now,
                                      std::chrono::milliseconds settle);

}  // namespace tarnix::platform
