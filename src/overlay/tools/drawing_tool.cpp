// The drawing tools' pointer and drafts: what a press starts, the steps of a drawing and the
// annotation its release adds; the shape tool's Shift constraint.

#include "overlay/tools/drawing_tool.h"

#include <cmath>

#include "overlay/core/annotation_geometry.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/tools/annotation_press.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// Straight with Shift; otherwise a point at least 1.5 pt from the last one joins the stroke.
bool appendDraftStrokePoint(std::vector<Point>& points, Point p, const std::optional<Point>& start,
                            bool shift) {
    // With Shift the whole stroke collapses to the segment from the press to p, so samples
    // gathered earlier are lost; once Shift is let go, new points continue from that segment's
    // end.
    if (shift && start) {
        points = {*start, p};
        return true;
    }
    // The distance is measured from the last point kept, not the last one reported, so slow drags
    // still add up: after (0, 0), a sample at (1, 0) is refused and one at (2, 0) joins.
    if (!points.empty() && std::hypot(p.x - points.back().x, p.y - points.back().y) < 1.5) return false;
    points.push_back(p);
    return true;
}

}  // namespace

// The press order: the selected annotation's controls, a redaction that starts before any
// editing, the family's line handles, the knobs and bodies of annotations; a press on the
// selection's handles goes on to the view, any other press starts a draft.
bool DrawingTool::mouseDown(Point p, int /*clickCount*/, uint64_t /*modifierFlags*/) {
    if (annotation_press::pressSelectedControls(context_, p)) return true;
    // Tested before annotations and the selection's handles, so a family that answers true here
    // can draw on top of both; the base class answers false.
    if (pressStartsDrawingFirst(p)) {
        startDrawing(p);
        return true;
    }
    if (pressLineHandle(p) || annotation_press::pressAnnotation(context_, p)) return true;
    // Answering false leaves the press unhandled with no draft begun, which is how the view gets
    // to resize the selection.
    if (context_.selectionResizeHandleAt(p)) return false;
    startDrawing(p);
    return true;
}

bool DrawingTool::mouseDragged(Point p, uint64_t modifierFlags) {
    switch (context_.interactionMode()) {
        case OverlayInteractionMode::drawingShape:
            stepDrawing(p, modifierFlags);
            return true;
        case OverlayInteractionMode::annotating:
            // A drag whose press started nothing picks the drawing up.
            if (!context_.lockedSelection()) return false;
            // The start point has to exist before the step below, since a draft without one yields
            // no annotation and nothing to redisplay.
            resumeDraft(clampedPoint(p, context_.viewBounds()));
            context_.setInteractionMode(OverlayInteractionMode::drawingShape);
            platform::systemLogf("tarnix overlay recovered drawing from drag point=(%.0f, %.0f)", p.x, p.y);
            stepDrawing(p, modifierFlags);
            return true;
        default:
            return false;
    }
}

bool DrawingTool::mouseUp(Point p, uint64_t modifierFlags) {
    if (context_.interactionMode() != OverlayInteractionMode::drawingShape) return false;
    finishDrawing(p, modifierFlags);
    return true;
}

// The order of the view's cursor: what a press would edit first, the drawing last.
std::optional<OverlayCursorStyle> DrawingTool::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    using M = OverlayInteractionMode;
    const M mode = context_.interactionMode();
    const bool annotating = mode == M::annotating;
    std::optional<OverlayResizeHandle> selectionHandle, knob;
    bool onAnnotation = false;
    if (annotating) {
        // Where the family draws outside the selection, the handle stays unset, so the cursor
        // falls through to the drawing one instead of promising a resize.
        if (!startsDrawingOutsideSelection(p)) selectionHandle = context_.selectionResizeHandleAt(p);
        knob = context_.selectedResizeHandle(p);
        onAnnotation = context_.topmostToolAnnotationIndex(p).has_value();
    }
    if (context_.textDeleteHandleIndex(p)) return S::arrow;
    if (mode == M::movingShape) return S::move;
    if (annotating) {
        if (context_.rotationHandleIndex(p)) return S::rotationHandle;
        // Returns ahead of the knob and body tests below, matching a press that draws before it
        // edits.
        if (startsDrawingOverAnnotations(p)) return drawingCursorStyle(p);
        if (auto arrow = context_.arrowLineHit(p)) {
            return arrow->second == OverlayToolContext::ArrowLineHitTarget::start ||
                           arrow->second == OverlayToolContext::ArrowLineHitTarget::end
                       ? S::resizeUpDown
                       : S::move;
        }
    }
    if (mode == M::resizingMarkerLine) return S::resizeUpDown;
    if (annotating && context_.markerLineHandleHit(p)) return S::resizeUpDown;
    if (mode == M::rotatingMosaicRectangle) return S::rotationHandle;
    if (knob) return resizeCursorStyle(*knob);
    if (onAnnotation) return S::move;
    if (selectionHandle) return resizeCursorStyle(*selectionHandle);
    return drawingCursorStyle(p);
}

void DrawingTool::startDrawing(Point p) {
    beginDraft(p);
    context_.beginDrawing(p);
}

void DrawingTool::stepDrawing(Point p, uint64_t modifierFlags) {
    // Clamping happens here for drags and releases alike, so a pointer that leaves the view keeps
    // the draft's free end on its edge.
    const Rect damage = updateDraft(clampedPoint(p, context_.viewBounds()), modifierFlags);
    if (!damage.isNull()) context_.redisplayRect(damage);
}

// The release: the draft, when big enough, becomes an annotation of the document (selected
// unless it is a freehand stroke) whose style becomes the working one.
void DrawingTool::finishDrawing(Point p, uint64_t modifierFlags) {
    using K = CaptureAnnotationKind;
    // One last step at the release point, so the annotation ends where the button went up and not
    // at the last drag reported.
    stepDrawing(p, modifierFlags);
    // A copy is taken because the draft's points are cleared below, whether or not it was added.
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    if (draft && isAnnotationLargeEnough(*draft)) {
        const size_t index = context_.addAnnotation(*draft);
        const bool stroke = draft->kind == K::brush || draft->kind == K::mosaicStroke;
        // The index comes straight from the addition; a freehand stroke passes none, so no
        // annotation is left selected after it.
        context_.selectAnnotation(stroke ? std::nullopt : std::optional(index));
        context_.adoptDrawnStyle(*draft);
        if (draft->kind == K::mosaicStroke || draft->kind == K::mosaicRectangle)
            context_.mosaicDraftDidChange();
        platform::systemLogf("tarnix overlay added annotation count=%zu rect=(%.0f, %.0f, %.0f, %.0f)",
                             context_.toolAnnotations().size(), draft->rect.minX(), draft->rect.minY(),
                             draft->rect.width(), draft->rect.height());
    }
    // Also reached when the draft was too small. A start point left behind would be taken up by
    // resumeDraft as the origin of a later drag.
    clearDraft();
    context_.endDrawing(p);
}

bool DrawingTool::isShiftDown(uint64_t modifierFlags) const {
    // Tests the one bit, so Shift counts even when held with other modifiers.
    return (modifierFlags & platform::modifier_flag::shift) != 0;
}

void DrawingTool::beginDraft(Point p) {
    shapeStartPoint_ = p;
    shapeCurrentPoint_ = p;
    draftPoints_.clear();
    // The press itself is the first sample, so the minimum spacing of the stroke is measured from
    // it.
    if (isFreehand()) draftPoints_ = {p};
}

void DrawingTool::resumeDraft(Point p) {
    // A start point already kept wins over p. The current point isn't set here: the updateDraft
    // that follows supplies it, and until then draftAnnotation may answer none.
    if (!shapeStartPoint_) shapeStartPoint_ = p;
    if (isFreehand() && draftPoints_.empty()) draftPoints_ = {*shapeStartPoint_, p};
}

Rect DrawingTool::updateDraft(Point p, uint64_t modifierFlags) {
    // Read before the current point moves: the dirty area is worked out from the old draft and the
    // new one, and without the old one its pixels could stay on screen.
    const std::optional<CaptureAnnotation> before = draftAnnotation();
    // The constrained point, not the raw pointer, is also what a freehand stroke samples below.
    shapeCurrentPoint_ = constrainedShapePoint(p, modifierFlags);
    if (isFreehand() && appendDraftStrokePoint(draftPoints_, *shapeCurrentPoint_, shapeStartPoint_,
                                               isShiftDown(modifierFlags))) {
        freehandStrokeDidChange();
    }
    return AnnotationGeometry::draftDirtyRect(before, draftAnnotation(), context_.lockedSelection(),
                                              context_.viewBounds());
}

void DrawingTool::clearDraft() {
    shapeStartPoint_.reset();
    shapeCurrentPoint_.reset();
    draftPoints_.clear();
}

std::optional<CaptureAnnotation> DrawingTool::draftAnnotation() const {
    const std::optional<Rect> locked = context_.lockedSelection();
    if (!shapeStartPoint_ || !shapeCurrentPoint_ || !locked) return std::nullopt;
    CaptureAnnotation draft;
    draft.kind = kind_;
    // The style is read afresh on each call, so a change to the working style shows in a draft
    // already under way.
    draft.style = context_.workingStyle();
    shapeDraft(draft, *shapeStartPoint_, *shapeCurrentPoint_, *locked);
    return draft;
}

Point DrawingTool::constrainedShapePoint(Point p, uint64_t /*modifierFlags*/) const {
    return p;
}

void DrawingTool::shapeDraft(CaptureAnnotation& draft, Point start, Point current,
                             const Rect& selection) const {
    // The selection's minimum corner becomes the origin, and a drag may run in any direction: with
    // the selection at (100, 50), a drag from (150, 90) to (120, 70) spans (120, 70, 30, 20) and
    // is stored as (20, 20, 30, 20).
    draft.rect = rectSpanning(start, current).offsetBy(-selection.minX(), -selection.minY());
}

std::vector<Point> DrawingTool::freehandPointsInSelectionSpace(Point start, Point current,
                                                               const Rect& selection) const {
    // Kinds that aren't freehand collect no samples, so for them the stroke is just the two-point
    // segment.
    return pointsInSelectionSpace(draftPoints_.empty() ? std::vector<Point>{start, current} : draftPoints_,
                                  selection);
}

// Shapes.

Point ShapeTool::constrainedShapePoint(Point p, uint64_t modifierFlags) const {
    // The square is built from the press point, so without one the pointer passes through
    // unchanged.
    if (!shapeStartPoint_ || !isShiftDown(modifierFlags)) return p;
    return AnnotationGeometry::squareCorner(p, *shapeStartPoint_);
}

}  // namespace tarnix
