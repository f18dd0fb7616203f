// The drafts of the drawing tools, and the shape tool's Shift constraint.

#include "overlay/tools/drawing_tool.h"

#include <cmath>

#include "overlay/tools/annotation_geometry.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// Straight with Shift; otherwise a point at least 1.5 pt from the last one joins the stroke.
bool appendDraftStrokePoint(std::vector<Point>& points, Point p, const std::optional<Point>& start,
                            bool shift) {
    if (shift && start) {
        points = {*start, p};
        return true;
    }
    if (!points.empty() && std::hypot(p.x - points.back().x, p.y - points.back().y) < 1.5) return false;
    points.push_back(p);
    return true;
}

}  // namespace

bool DrawingTool::isShiftDown(uint64_t modifierFlags) const {
    return (modifierFlags & platform::modifier_flag::shift) != 0;
}

void DrawingTool::beginDraft(Point p) {
    shapeStartPoint_ = p;
    shapeCurrentPoint_ = p;
    draftPoints_.clear();
    if (isFreehand()) draftPoints_ = {p};
}

void DrawingTool::resumeDraft(Point p) {
    if (!shapeStartPoint_) shapeStartPoint_ = p;
    if (isFreehand() && draftPoints_.empty()) draftPoints_ = {*shapeStartPoint_, p};
}

Rect DrawingTool::updateDraft(Point p, uint64_t modifierFlags) {
    const std::optional<CaptureAnnotation> before = draftAnnotation();
    shapeCurrentPoint_ = constrainedShapePoint(p, modifierFlags);
    if (isFreehand() && appendDraftStrokePoint(draftPoints_, *shapeCurrentPoint_, shapeStartPoint_,
                                               isShiftDown(modifierFlags))) {
        freehandStrokeDidChange();
    }
    return AnnotationGeometry::draftDirtyRect(before, draftAnnotation(), host_.lockedSelection(),
                                              host_.viewBounds());
}

void DrawingTool::clearDraft() {
    shapeStartPoint_.reset();
    shapeCurrentPoint_.reset();
    draftPoints_.clear();
}

std::optional<CaptureAnnotation> DrawingTool::draftAnnotation() const {
    const std::optional<Rect> locked = host_.lockedSelection();
    if (!shapeStartPoint_ || !shapeCurrentPoint_ || !locked) return std::nullopt;
    CaptureAnnotation draft;
    draft.kind = kind_;
    draft.style = host_.workingStyle();
    shapeDraft(draft, *shapeStartPoint_, *shapeCurrentPoint_, *locked);
    return draft;
}

Point DrawingTool::constrainedShapePoint(Point p, uint64_t /*modifierFlags*/) const {
    return p;
}

void DrawingTool::shapeDraft(CaptureAnnotation& draft, Point start, Point current,
                             const Rect& selection) const {
    draft.rect = rectSpanning(start, current).offsetBy(-selection.minX(), -selection.minY());
}

std::vector<Point> DrawingTool::freehandPointsInSelectionSpace(Point start, Point current,
                                                               const Rect& selection) const {
    return pointsInSelectionSpace(draftPoints_.empty() ? std::vector<Point>{start, current} : draftPoints_,
                                  selection);
}

// Shapes.

Point ShapeTool::constrainedShapePoint(Point p, uint64_t modifierFlags) const {
    if (!shapeStartPoint_ || !isShiftDown(modifierFlags)) return p;
    return AnnotationGeometry::squareCorner(p, *shapeStartPoint_);
}

}  // namespace tarnix
