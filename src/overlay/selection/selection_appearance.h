#pragma once
// What the overlay view compares before and after a change of the selection or a selection
// gesture, to redisplay only what changed (view points, y-up).

#include <cstddef>
#include <optional>
#include <vector>

#include "overlay/core/overlay_interaction_mode.h"
#include "platform/core/geometry.h"

namespace tarnix {

// What a change of the selection may alter on screen, taken before the change.
struct SelectionAppearance {
    std::optional<platform::Rect> selection;
    // Everything a frame draws for the selection (border, handles, size label).
    std::optional<platform::Rect> chrome;
    std::optional<platform::Rect> panel;
    std::optional<platform::Rect> toolbar;  // the main toolbar and its edge
    // The toolbars and their pop-ups, which follow the selection.
    std::vector<platform::Rect> followers;
    // The watermarks, fitted to the selection's size.
    bool fittedToSize = false;
    // The colour sampler's loupe, shown while its point lies in the locked selection.
    std::optional<platform::Rect> loupe;
};

// What the press or release of a selection gesture (a rubber band, a window's selection, a
// move or a resize of the selection) may alter besides the selection, taken before it.
struct SelectionGestureEdge {
    SelectionAppearance appearance;
    OverlayInteractionMode mode{};
    std::optional<size_t> selectedAnnotation;
    bool canUndo = false, canRedo = false;
    // The selected annotation with its handles, and what lies over it and reads it.
    std::optional<platform::Rect> selectedAnnotationArea;
    // The annotations are drawn (a locked selection), from the editing scene's tiles
    // (while the selection rests) or layer by layer (while it moves or changes size).
    bool drawsAnnotations = false;
    bool drawsSceneTiles = false;
    std::vector<platform::Rect> annotationAreas;
    // Nothing else the frame draws depends on the gesture (no tool decoration, tooltip,
    // live editor, eraser composite, pinned-image drag or animation of the selection).
    bool redisplaysLocally = false;
};

}  // namespace tarnix
