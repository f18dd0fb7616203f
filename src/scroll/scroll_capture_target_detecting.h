#pragma once
// The coordinator's question when a scrolling capture starts: which part of the selection lies
// over a scrollable area of the application beneath it. Rectangles are in screen space (points,
// y up). The answer always lies inside the selection; none when nothing was found, the target
// did not answer in time or the asking task was cancelled. It never fails.

#include <cstdint>
#include <optional>

#include "platform/core/geometry.h"
#include "platform/core/task.h"

namespace tarnix {

class ScrollCaptureTargetDetecting {
  public:
    virtual ~ScrollCaptureTargetDetecting() = default;
    virtual platform::Task<std::optional<platform::Rect>> scrollableRegion(platform::Rect selection,
                                                                           int32_t processIdentifier) = 0;
};

}  // namespace tarnix
