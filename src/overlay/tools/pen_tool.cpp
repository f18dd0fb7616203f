// The pen and the marker: the pen keeps every sampled point of its stroke (straight with
// Shift); the marker draws one straight band, snapped to 45 degrees with Shift.

#include "overlay/core/toolbar_state/drag_geometry.h"
#include "overlay/tools/drawing_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Only the marker has line handles to grab. A hit gives the annotation's index first and the
// handle second, and both start the drag together with the press point. False means that no drag
// began.
bool PenTool::pressLineHandle(Point p) {
    if (kind_ != CaptureAnnotationKind::marker) return false;
    const auto hit = context_.markerLineHandleHit(p);
    if (!hit) return false;
    context_.beginLineHandleDrag(hit->first, p, hit->second, std::nullopt);
    return true;
}

// A marker's handle goes before the topmost annotation at the point, so this names the same
// annotation that pressLineHandle would drag.
std::optional<size_t> PenTool::addressedAnnotationIndex(Point p) const {
    if (kind_ == CaptureAnnotationKind::marker) {
        if (const auto hit = context_.markerLineHandleHit(p)) return hit->first;
    }
    return context_.topmostToolAnnotationIndex(p);
}

OverlayCursorStyle PenTool::drawingCursorStyle(Point p) const {
    if (kind_ == CaptureAnnotationKind::brush) return OverlayCursorStyle::brush;
    if (kind_ == CaptureAnnotationKind::marker)
        return context_.prefersLightCursor(p) ? OverlayCursorStyle::markerLight : OverlayCursorStyle::marker;
    return OverlayCursorStyle::crosshair;
}

// The point comes back unchanged before a stroke has its start and for the pen. The marker's angle
// is measured from the start point.
Point PenTool::constrainedShapePoint(Point p, uint64_t modifierFlags) const {
    if (!shapeStartPoint_ || kind_ != CaptureAnnotationKind::marker) return p;
    return SelectionToolbarGeometry::angleSnappedPoint(p, *shapeStartPoint_, isShiftDown(modifierFlags));
}

void PenTool::shapeDraft(CaptureAnnotation& draft, Point start, Point current, const Rect& selection) const {
    if (kind_ == CaptureAnnotationKind::brush) {
        const auto points = freehandPointsInSelectionSpace(start, current, selection);
        draft.rect = boundingRect(points);
        draft.brushPath = CaptureBrushPath{points};
        return;
    }
    // Annotations are kept relative to the selection's corner: with the selection at (100, 50), a
    // start at (130, 70) is stored as (30, 20).
    const double ox = selection.minX(), oy = selection.minY();
    draft.markerLine =
        CaptureMarkerLine{Point(start.x - ox, start.y - oy), Point(current.x - ox, current.y - oy)};
    // The rect takes the same shift as the line, so both stay in one coordinate space.
    draft.rect = rectSpanning(start, current).offsetBy(-ox, -oy);
}

}  // namespace tarnix
