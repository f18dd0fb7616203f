// Mosaic and blur: a freehand stroke (straight along the nearer axis with Shift) or a
// rectangle, redacted with the kind and strength chosen on the options toolbar.

#include <cmath>

#include "overlay/tools/drawing_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Decides where a redaction may start and turns the drag into a stroke or a rectangle. Each press
// test refuses the toolbars and the selection's edge handles; they differ in how they weigh
// annotations and the selection's bounds. shapeDraft then fills in the geometry, leaving
// rectangles to DrawingTool, and gives both kinds the current redaction.
bool MosaicTool::pressStartsDrawingFirst(Point p) const {
    if (context_.isOnToolbars(p) || context_.selectionEdgeHandle(p)) return false;
    if (!context_.selectedResizeHandle(p) && !context_.topmostToolAnnotationIndex(p)) return true;
    // Over an annotation or a knob the press still draws when it lies outside the locked
    // selection; with no locked selection it does not.
    const std::optional<Rect> locked = context_.lockedSelection();
    return locked && !locked->standardized().contains(p);
}

bool MosaicTool::startsDrawingOverAnnotations(Point p) const {
    if (context_.isOnToolbars(p) || context_.selectionEdgeHandle(p)) return false;
    return !context_.selectedResizeHandle(p) && !context_.topmostToolAnnotationIndex(p);
}

// Annotations under the point do not count here, unlike in startsDrawingOverAnnotations.
bool MosaicTool::startsDrawingOutsideSelection(Point p) const {
    const std::optional<Rect> locked = context_.lockedSelection();
    if (!locked || context_.isOnToolbars(p) || context_.selectionEdgeHandle(p)) return false;
    return !locked->standardized().contains(p);
}

OverlayCursorStyle MosaicTool::drawingCursorStyle(Point p) const {
    const std::optional<Rect> locked = context_.lockedSelection();
    if (kind_ == CaptureAnnotationKind::mosaicStroke &&
        context_.interactionMode() != OverlayInteractionMode::selecting && locked &&
        locked->standardized().contains(p))
        return OverlayCursorStyle::mosaicDot;
    return OverlayCursorStyle::crosshair;
}

Point MosaicTool::constrainedShapePoint(Point p, uint64_t modifierFlags) const {
    if (!shapeStartPoint_ || kind_ != CaptureAnnotationKind::mosaicStroke || !isShiftDown(modifierFlags))
        return p;
    const Point s = *shapeStartPoint_;
    // The axis with the larger distance wins and a tie goes to the horizontal: from (10, 10), the
    // point (30, 18) becomes (30, 10) and (14, 30) becomes (10, 30).
    return std::fabs(p.y - s.y) <= std::fabs(p.x - s.x) ? Point(p.x, s.y) : Point(s.x, p.y);
}

void MosaicTool::shapeDraft(CaptureAnnotation& draft, Point start, Point current,
                            const Rect& selection) const {
    if (kind_ == CaptureAnnotationKind::mosaicStroke) {
        const auto points = freehandPointsInSelectionSpace(start, current, selection);
        // The rectangle follows from the stroke's points, so the two must be set from the same
        // list.
        draft.rect = boundingRect(points);
        draft.mosaicStroke = CaptureMosaicStroke{points};
    } else {
        DrawingTool::shapeDraft(draft, start, current, selection);
    }
    draft.mosaicRedaction = context_.mosaicRedaction();
}

// The redaction previews of the stroke's old extent no longer hold.
void MosaicTool::freehandStrokeDidChange() {
    context_.mosaicDraftDidChange();
}

}  // namespace tarnix
