#pragma once
// What the overlay hands to a scrolling capture when the user asks for one: the selection,
// the frozen picture under it and the annotations drawn so far.

#include <cstdint>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix {

struct ScrollCaptureSeed {
    platform::Rect screenRect;    // screen space, standardized
    platform::Rect snapshotRect;  // overlay view space, standardized
    platform::Image frozenImage;
    std::vector<CaptureAnnotation> annotations;  // selection-local
    std::vector<EraserMask> eraserMasks;
    // The overlay always leaves this unset; the coordinator finds the target itself.
    std::optional<int32_t> targetApplicationProcessIdentifier;
};

}  // namespace tarnix
