// The magnifier's lens draft and its cursor.

#include "overlay/tools/magnifier_tool.h"

#include "overlay/core/annotation_geometry.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/tool_colors.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Turns a press, its drags and the release into one magnifier annotation. A press that lands on no
// annotation or knob fixes the start corner, drag steps move the opposite corner and have the host
// redisplay the changed area, and the release hands the lens to the document when it is big
// enough. The draft is kept as two view-space corners and an id, from which draftAnnotation builds
// the lens afresh on request. The host's interaction mode decides what a drag or a release means:
// without drawingShape a release adds nothing.
bool MagnifierTool::mouseDown(Point p, int /*clickCount*/, uint64_t /*modifierFlags*/) {
    if (host_.selectedResizeHandle(p) || host_.topmostToolAnnotationIndex(p) ||
        host_.selectionResizeHandleAt(p))
        return false;
    if (!host_.hitTesting().topmostUnmaskedMagnifierIndex()) {
        beginDraft(p);
        host_.beginDrawing(p);
    }
    return true;
}

bool MagnifierTool::mouseDragged(Point p, uint64_t modifierFlags) {
    switch (host_.interactionMode()) {
        case OverlayInteractionMode::drawingShape:
            stepDraft(p, modifierFlags);
            return true;
        case OverlayInteractionMode::annotating:
            // One visible magnifier at a time: a drag beside it draws nothing.
            if (host_.hitTesting().topmostUnmaskedMagnifierIndex()) return true;
            if (!host_.lockedSelection()) return false;
            // resumeDraft leaves shapeCurrentPoint_ alone, so the stepDraft below gives a
            // recovered lens its second corner. Once the mode is drawingShape, the following drags
            // and the release treat it as an ordinary drawing.
            resumeDraft(clampedPoint(p, host_.viewBounds()));
            host_.setInteractionMode(OverlayInteractionMode::drawingShape);
            platform::systemLogf("tarnix overlay recovered drawing from drag point=(%.0f, %.0f)", p.x, p.y);
            stepDraft(p, modifierFlags);
            return true;
        default:
            return false;
    }
}

// The release: the lens, when big enough, becomes a selected annotation of the document whose
// style becomes the working one.
bool MagnifierTool::mouseUp(Point p, uint64_t modifierFlags) {
    if (host_.interactionMode() != OverlayInteractionMode::drawingShape) return false;
    // The release point counts as a last step, so a release with no drag before it still sets the
    // final corner. The draft must be read before clearDraft empties it.
    stepDraft(p, modifierFlags);
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    if (draft && isAnnotationLargeEnough(*draft)) {
        host_.selectAnnotation(host_.addAnnotation(*draft));
        host_.adoptDrawnStyle(*draft);
        platform::systemLogf("tarnix overlay added annotation count=%zu rect=(%.0f, %.0f, %.0f, %.0f)",
                             host_.toolAnnotations().size(), draft->rect.minX(), draft->rect.minY(),
                             draft->rect.width(), draft->rect.height());
    }
    // A lens too small to keep ends here as well, with nothing added to the document.
    clearDraft();
    host_.endDrawing(p);
    return true;
}

void MagnifierTool::stepDraft(Point p, uint64_t modifierFlags) {
    const Rect damage = updateDraft(clampedPoint(p, host_.viewBounds()), modifierFlags);
    if (!damage.isNull()) host_.redisplayRect(damage);
}

void MagnifierTool::beginDraft(Point p) {
    draftAnnotationID_ = platform::Uuid::random();
    shapeStartPoint_ = p;
    shapeCurrentPoint_ = p;
}

void MagnifierTool::resumeDraft(Point p) {
    if (!draftAnnotationID_) draftAnnotationID_ = platform::Uuid::random();
    if (!shapeStartPoint_) shapeStartPoint_ = p;
}

Rect MagnifierTool::updateDraft(Point p, uint64_t modifierFlags) {
    // The lens has to be taken before the corner moves, since the area to redisplay is worked out
    // from the old and the new one; otherwise parts of the old outline could stay on screen.
    const std::optional<CaptureAnnotation> before = draftAnnotation();
    shapeCurrentPoint_ = constrainedShapePoint(p, modifierFlags);
    return AnnotationGeometry::draftDirtyRect(before, draftAnnotation(), host_.lockedSelection(),
                                              host_.viewBounds());
}

std::optional<CaptureAnnotation> MagnifierTool::draftAnnotation() const {
    const std::optional<Rect> locked = host_.lockedSelection();
    if (!shapeStartPoint_ || !shapeCurrentPoint_ || !locked) return std::nullopt;
    CaptureAnnotation draft;
    draft.id = draftAnnotationID_.value_or(platform::Uuid::random());
    draft.kind = CaptureAnnotationKind::magnifier;
    // Moves the rectangle from view to selection space: corners (120, 80) and (220, 140) with a
    // selection starting at (100, 50) give the origin (20, 30) and a size of 100 by 60.
    draft.rect =
        rectSpanning(*shapeStartPoint_, *shapeCurrentPoint_).offsetBy(-locked->minX(), -locked->minY());
    draft.style.strokeColor = kSystemBlue;
    draft.style.fillColor = kSystemBlue;
    draft.style.strokeWidth = 2;
    draft.style.strokePattern = CaptureStrokePattern::solid;
    draft.style.fillEnabled = false;
    draft.magnifierShape = host_.magnifierShape();
    draft.magnifierZoom = host_.magnifierZoom();
    return draft;
}

// Dropping the id too makes the next lens take a new one, as resumeDraft reuses an id it finds.
void MagnifierTool::clearDraft() {
    shapeStartPoint_.reset();
    shapeCurrentPoint_.reset();
    draftAnnotationID_.reset();
}

Point MagnifierTool::constrainedShapePoint(Point p, uint64_t modifierFlags) const {
    if (!shapeStartPoint_ || (modifierFlags & platform::modifier_flag::shift) == 0) return p;
    return AnnotationGeometry::squareCorner(p, *shapeStartPoint_);
}

std::optional<OverlayCursorStyle> MagnifierTool::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    using M = OverlayInteractionMode;
    // A move under way keeps its cursor wherever the pointer is, so the mode is asked before the
    // hit tests. Knobs are tested before the body, so a knob lying over the body shows its resize
    // arrow.
    if (host_.interactionMode() == M::movingShape) return S::move;
    if (host_.interactionMode() != M::annotating) return S::crosshair;
    if (const auto handle = host_.selectedResizeHandle(p)) return resizeCursorStyle(*handle);
    if (const auto selected = host_.hitTesting().selectedEditableAnnotation();
        selected && selected->kind == CaptureAnnotationKind::magnifier &&
        AnnotationGeometry::selectableBodyContains(host_.viewSpaceAnnotation(*selected), p)) {
        return S::move;
    }
    return S::crosshair;
}

}  // namespace tarnix
