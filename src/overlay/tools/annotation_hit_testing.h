#pragma once
// Which annotation, handle, line part or number-mark control a point addresses with the active
// tool. Pure queries over a moment's state of the overlay: the annotations as stored, the eraser
// masks and their index, the locked selection, the selected annotation, whether the pointer is
// idle (annotating) and the tools' view of the kinds. Searches go from the topmost annotation
// down and skip erased ones. Points are view points (y up); annotations are stored
// selection-local and moved into view space here.
//
// An AnnotationHitTesting refers to the lists it was made from: make one for a query, do not
// keep it across changes of the document.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/annotation_geometry.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/hit_target_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix {

// What the active tool works on: which family is on, the kind the drawing family draws, and
// the kinds whose annotations it selects (one bit per kind, selectableKindBit()).
struct AnnotationHitTool {
    bool text = false;
    bool numberMark = false;
    bool magnifier = false;
    bool drawing = false;
    CaptureAnnotationKind shapeKind = CaptureAnnotationKind::rectangle;
    uint32_t selectableKinds = 0;
};

constexpr uint32_t selectableKindBit(CaptureAnnotationKind kind) {
    return uint32_t(1) << static_cast<int>(kind);
}

class AnnotationHitTesting {
  public:
    using ArrowLineHitTarget = SelectionToolbarGeometry::ArrowLineHitTarget;
    using BrushRotationHitTarget = SelectionToolbarGeometry::BrushRotationHitTarget;
    using ErasedAnnotations = std::unordered_map<platform::Uuid, std::vector<EraserMask>>;

    struct Scene {
        const std::vector<CaptureAnnotation>& annotations;
        const std::vector<EraserMask>& eraserMasks;
        // The masks by the annotations they list (eraserMasksByAnnotationID of the masks).
        const ErasedAnnotations& erased;
        std::optional<platform::Rect> lockedSelection;
        std::optional<size_t> selectedIndex;
        // Whether the pointer is idle over the locked selection (no gesture under way).
        bool annotating = false;
        AnnotationHitTool tool;
    };

    explicit AnnotationHitTesting(Scene scene) : scene_(std::move(scene)) {}

    // ---- the selected annotation ----
    // Whether the annotation at index exists and no eraser mask lists it.
    bool isEditable(size_t index) const;
    bool selects(CaptureAnnotationKind kind) const {
        return (scene_.tool.selectableKinds & selectableKindBit(kind)) != 0;
    }
    std::optional<size_t> selectedIndex() const { return scene_.selectedIndex; }
    std::optional<CaptureAnnotation> selectedEditableAnnotation() const;
    bool selectedAnnotationIsNumberMark() const;

    // ---- handles of the selected annotation ----
    // The knob of the selected annotation under the point, when the active tool selects it.
    std::optional<OverlayResizeHandle> selectedAnnotationResizeHandle(platform::Point point) const;
    // An edge of a text box that fills the locked selection (its knobs lie outside).
    std::optional<OverlayResizeHandle> selectionFillingTextEdgeHandle(const CaptureAnnotation& annotation,
                                                                      platform::Point point) const;
    // A knob of the selected annotation, else an edge of a selected text filling the selection.
    std::optional<OverlayResizeHandle> selectedResizeHandle(platform::Point point) const;
    // The selected text's delete badge (grown by 3 pt).
    std::optional<size_t> textDeleteHandleIndex(platform::Point point) const;
    // The rotation knob of a mosaic rectangle or of the selected text (within 10 pt).
    std::optional<size_t> rotationHandleIndex(platform::Point point) const;
    // A control of the selected number mark (grown by 3 pt); the steps only where they apply.
    std::optional<std::pair<size_t, NumberMarkControl>> numberMarkControl(platform::Point point) const;

    // ---- annotations under a point ----
    // The topmost annotation of any kind whose geometry contains the point, erased or not.
    std::optional<size_t> topmostAnnotationIndex(platform::Point point) const;
    // The topmost annotation the active tool selects whose body takes the point (none for the pen).
    std::optional<size_t> topmostToolAnnotationIndex(platform::Point point) const;
    // Texts by their body (grown by 6 pt) or their border (6 pt either side), with the text tool
    // or the drawing family drawing text.
    std::optional<size_t> textAnnotationIndex(platform::Point point) const;
    std::optional<size_t> textBorderAnnotationIndex(platform::Point point) const;
    // Number marks by their box grown by 6 pt, with the number tool or the family drawing them.
    std::optional<size_t> numberMarkIndex(platform::Point point) const;
    // The part of an arrow line (drawing arrows) and the end of a highlighter line (drawing
    // highlighter lines) under the point.
    std::optional<std::pair<size_t, ArrowLineHitTarget>> arrowLineHit(platform::Point point) const;
    std::optional<std::pair<size_t, BrushRotationHitTarget>> markerLineHandleHit(platform::Point point) const;
    std::optional<size_t> topmostUnmaskedMagnifierIndex() const;

  private:
    CaptureAnnotation viewSpace(const CaptureAnnotation& annotation) const {
        return AnnotationGeometry::toViewSpace(annotation, scene_.lockedSelection);
    }
    std::optional<size_t> editableSelectedIndex() const;
    bool canStepSelectedNumberMark(int delta) const;

    Scene scene_;
};

}  // namespace tarnix
