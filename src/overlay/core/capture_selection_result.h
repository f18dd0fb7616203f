#pragma once
// What the overlay hands back when it finishes: the locked selection in two spaces, the
// annotation document and what the host is to do with it. No result (std::nullopt) means
// the overlay ended without a selection; every host treats that as cancellation.

#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"

namespace tarnix {

struct CaptureSelectionResult {
    // The locked selection in screen space (y-up from the primary screen's bottom-left
    // corner), standardized.
    platform::Rect screenRect;
    // The same selection in the overlay view's own coordinates (y-up from the view's
    // bottom-left corner), standardized; the rectangle of the frozen desktop the view shows.
    platform::Rect snapshotRect;
    // Geometry relative to the minimum corner of the locked selection, in points.
    std::vector<CaptureAnnotation> annotations;
    std::vector<EraserMask> eraserMasks;
    CaptureCompletionAction action = CaptureCompletionAction::copy;

    friend bool operator==(const CaptureSelectionResult&, const CaptureSelectionResult&) = default;
};

}  // namespace tarnix
