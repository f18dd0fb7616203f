#pragma once
// The values the scrolling-capture session hands to the panels through the coordinator: which
// edge of the stitched preview grows, how tall the captured viewport is against the whole
// output, and one user scroll as the activity monitor derived it.

#include "stitch/stitch_records.h"

namespace tarnix {

using ScrollCaptureDirection = stitch::ScrollCaptureDirection;

// The edge of the stitched preview that the preview panel follows: `bottom` while the capture
// grows downward, `top` while it grows upward.
enum class ScrollCapturePreviewEdge { bottom, top };

constexpr const char* toString(ScrollCapturePreviewEdge edge) {
    return edge == ScrollCapturePreviewEdge::top ? "top" : "bottom";
}

// Heights in pixels: one captured frame, and the stitched output (never less than a frame).
struct ScrollCapturePreviewViewport {
    int viewportHeight = 0;
    int outputHeight = 0;
    friend bool operator==(const ScrollCapturePreviewViewport&,
                           const ScrollCapturePreviewViewport&) = default;
};

// One user scroll: the wheel's direction, its distance in points (never negative) and the way
// the captured viewport moves over the content (`down`: toward the content's bottom).
struct ScrollCaptureScrollActivity {
    ScrollCaptureDirection direction = ScrollCaptureDirection::none;
    double distance = 0;
    ScrollCaptureDirection viewportDirection = ScrollCaptureDirection::none;
    friend bool operator==(const ScrollCaptureScrollActivity&, const ScrollCaptureScrollActivity&) = default;
};

}  // namespace tarnix
