#pragma once
// AnnotationMoveSnapshot: what the overlay keeps unchanged while an annotation moves or a
// drawing lasts, so that the layer pass redraws only the moved or drawn annotation. Taken
// by the overlay when the gesture starts, cleared when it ends (empty outside gestures).

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/core/uuid.h"

namespace tarnix {

struct AnnotationMoveSnapshot {
    // The clipped drawing bounds of the annotations the gesture leaves alone, and whether the
    // layer pass draws them from static tiles.
    std::unordered_map<platform::Uuid, platform::Rect> staticDrawingBounds;
    bool usesStaticTiles = false;
    // Every visible annotation in the view's top-left-origin space, each one's index in that
    // list, and the eraser masks likewise.
    std::vector<CaptureAnnotation> topOriginAnnotations;
    std::unordered_map<platform::Uuid, size_t> topOriginIndexByID;
    std::vector<EraserMask> topOriginEraserMasks;

    void clearTopOrigin() {
        topOriginAnnotations.clear();
        topOriginIndexByID.clear();
        topOriginEraserMasks.clear();
    }
    void clear() {
        staticDrawingBounds.clear();
        usesStaticTiles = false;
        clearTopOrigin();
    }
};

}  // namespace tarnix
