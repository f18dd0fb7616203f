/*
 * Turns pointer drags into resizing, line reshaping, rotation and moving of the selected
 * annotation. A begin call takes a snapshot, and each later step works out the new geometry from
 * that snapshot and the current pointer, so rounding and rejected steps do not add up. The work is
 * done in view space, and results are converted to coordinates relative to the selection before
 * change() writes them. end() closes the gesture, clears the move, resize and line snapshots and
 * settles the history through the target.
 */
#include "overlay/tools/annotation_edit_gesture.h"

#include <cmath>

#include "overlay/core/annotation_geometry.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Stored geometry is relative to the selection's origin, while the pointer and the snapshots are
// in view space. Geometry read from an annotation has to pass through here before it is compared
// with a pointer position.
CaptureAnnotation AnnotationEditGesture::viewSpace(const CaptureAnnotation& annotation) const {
    return AnnotationGeometry::toViewSpace(annotation, target_.editSelectionRect());
}

// ---- resize ---------------------------------------------------------------------------------

void AnnotationEditGesture::beginResize(OverlayResizeHandle handle) {
    resizeHandle_ = handle;
    // Cleared first, so that a begin without an editable selection leaves no old start rectangle;
    // resize() then does nothing.
    resizeStartRect_.reset();
    resizeStartStyle_.reset();
    if (const auto index = target_.editableSelectedIndex()) {
        const CaptureAnnotation& a = target_.editedAnnotations()[*index];
        resizeStartRect_ = viewSpace(a).rect;
        resizeStartStyle_ = a.style;
    }
}

// Chooses the resize by kind: text scales its font, a turned mosaic rectangle is resized along its
// own axes, a number mark scales its text size, and the rest take a plain box. Each starts from
// the rectangle and style saved by beginResize().
void AnnotationEditGesture::resize(Point point) {
    const auto selected = target_.editableSelectedIndex();
    if (!resizeHandle_ || !resizeStartRect_ || !selected) return;
    const size_t index = *selected;
    const CaptureAnnotation& a = target_.editedAnnotations()[index];
    const CaptureAnnotationStyle startStyle = resizeStartStyle_.value_or(a.style);
    if (a.kind == CaptureAnnotationKind::text) {
        resizeText(index, *resizeHandle_, startStyle, point, *resizeStartRect_);
        return;
    }
    // The angle is in radians; a turn smaller than 0.001 counts as none and takes the plain box
    // path below.
    if (a.kind == CaptureAnnotationKind::mosaicRectangle && std::fabs(a.rotationAngle) >= 0.001) {
        resizeRotatedMosaicRectangle(index, *resizeHandle_, point, *resizeStartRect_);
        return;
    }
    if (a.kind == CaptureAnnotationKind::numberSequence) {
        resizeNumberMark(index, startStyle, point, *resizeStartRect_);
        return;
    }
    const Rect r = AnnotationGeometry::resizedBox(*resizeStartRect_, *resizeHandle_,
                                                  clampedPoint(point, target_.editBounds()));
    // A box under 8 in either direction is dropped, not clamped, so the annotation keeps the last
    // size that was accepted.
    if (r.width() < 8 || r.height() < 8) return;
    CaptureAnnotation resized = a;
    resized.rect = r;
    // Only the rectangle is taken from the converted copy, so the other fields of the annotation
    // stay as they are.
    const Rect stored = AnnotationGeometry::toSelectionSpace(resized, target_.editSelectionRect()).rect;
    change(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
}

void AnnotationEditGesture::resizeRotatedMosaicRectangle(size_t index, OverlayResizeHandle handle,
                                                         Point point, const Rect& startRect) {
    if (index >= target_.editedAnnotations().size()) return;
    CaptureAnnotation a = viewSpace(target_.editedAnnotations()[index]);
    // The angle goes along because the pointer moves in view axes while the handle sits on a
    // turned box. The rectangle that results is still the unturned one; rotationAngle is stored
    // separately.
    const Rect r = AnnotationGeometry::resizedTurnedBox(startRect, a.rotationAngle, handle,
                                                        clampedPoint(point, target_.editBounds()));
    if (r.width() < 8 || r.height() < 8) return;
    a.rect = r;
    const Rect stored = AnnotationGeometry::toSelectionSpace(a, target_.editSelectionRect()).rect;
    change(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
}

void AnnotationEditGesture::resizeText(size_t index, OverlayResizeHandle handle,
                                       const CaptureAnnotationStyle& startStyle, Point point,
                                       const Rect& startRect) {
    // Written as a negated comparison, the test also refuses NaN, which a plain <= 0 would let
    // through.
    if (index >= target_.editedAnnotations().size() || !(startRect.width() > 0) || !(startRect.height() > 0))
        return;
    CaptureAnnotation a = viewSpace(target_.editedAnnotations()[index]);
    const auto resize = AnnotationGeometry::resizedText(
        startRect, a.rotationAngle, handle, clampedPoint(point, target_.editBounds()), startStyle, a.text);
    if (resize.size.width < 8 || resize.size.height < 8) return;
    // The box is rebuilt about the centre of the start rectangle, so the text grows evenly on both
    // sides. With the centre at (100, 50) and a new size of 60 x 20, the origin becomes (70, 40).
    const Point c = startRect.standardized().center();
    a.rect = Rect(c.x - resize.size.width / 2, c.y - resize.size.height / 2, resize.size.width,
                  resize.size.height);
    const Rect stored = AnnotationGeometry::toSelectionSpace(a, target_.editSelectionRect()).rect;
    change(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
    // Built from the style at the start of the gesture, with just the text size replaced, so the
    // scaling does not compound from step to step.
    CaptureAnnotationStyle style = startStyle;
    style.textSize = resize.textSize;
    change(index, [&](CaptureAnnotation& changed) { changed.style = style; });
    target_.adoptResizedStyle(CaptureAnnotationKind::text, style);
}

// The handle is not passed on, so all handles scale a number mark alike, from the start rectangle,
// the start text size and the pointer.
void AnnotationEditGesture::resizeNumberMark(size_t index, const CaptureAnnotationStyle& startStyle,
                                             Point point, const Rect& startRect) {
    if (index >= target_.editedAnnotations().size()) return;
    const auto resize = AnnotationGeometry::resizedNumberMark(startRect, startStyle.textSize, point);
    CaptureAnnotationStyle style = startStyle;
    style.textSize = resize.textSize;
    change(index, [&](CaptureAnnotation& changed) { changed.style = style; });
    const std::optional<Rect> selection = target_.editSelectionRect();
    // With a selection at (100, 40), a rectangle at (130, 60) is stored at (30, 20). Without a
    // selection the view space rectangle is stored as it is.
    const Rect stored =
        selection ? resize.rect.offsetBy(-selection->minX(), -selection->minY()) : resize.rect;
    change(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
    target_.adoptResizedStyle(CaptureAnnotationKind::numberSequence, style);
}

// ---- line handles ---------------------------------------------------------------------------

void AnnotationEditGesture::beginArrowHandleDrag(ArrowLineHitTarget part,
                                                 std::optional<CaptureArrowLine> start) {
    // The start line must be in view space, since the drag combines it with the pointer and
    // subtracts the selection's origin afterwards. An absent line makes dragArrowHandle() do
    // nothing.
    arrowLineHandle_ = part;
    arrowLineStart_ = std::move(start);
}

void AnnotationEditGesture::dragArrowHandle(Point point) {
    const auto selected = target_.editableSelectedIndex();
    if (!selected || !arrowLineStart_ || !arrowLineHandle_) return;
    auto line = AnnotationGeometry::draggedArrowLine(*arrowLineStart_, *arrowLineHandle_,
                                                     clampedPoint(point, target_.editBounds()));
    if (!line) return;
    // All three points move by the same amount; leaving out the control point would change the
    // bend of the line.
    if (const auto selection = target_.editSelectionRect()) {
        const double dx = -selection->minX(), dy = -selection->minY();
        for (Point* p : {&line->start, &line->end, &line->control}) *p = Point(p->x + dx, p->y + dy);
    }
    change(*selected, [&](CaptureAnnotation& a) { a.arrowLine = *line; });
    // The rectangle has to follow the line, as beginMove() measures the grab offset from it. The
    // control point is included, so the rectangle may reach beyond the two ends.
    change(*selected, [&](CaptureAnnotation& a) {
        a.rect = boundingRect({line->start, line->end, line->control});
    });
}

// As with arrows, the start line is expected in view space, and without one the drag reports
// false.
void AnnotationEditGesture::beginMarkerEndDrag(BrushRotationHitTarget end,
                                               std::optional<CaptureMarkerLine> start) {
    markerLineHandle_ = end;
    markerLineStart_ = std::move(start);
}

bool AnnotationEditGesture::dragMarkerEnd(Point point) {
    const auto selected = target_.editableSelectedIndex();
    if (!markerLineStart_ || !markerLineHandle_ || !selected) return false;
    const Point p = clampedPoint(point, target_.editBounds());
    // A fresh copy of the start line each time: the end that is not dragged stays exactly where it
    // was when the gesture began.
    CaptureMarkerLine line = *markerLineStart_;
    if (*markerLineHandle_ == BrushRotationHitTarget::start) line.start = p;
    if (*markerLineHandle_ == BrushRotationHitTarget::end) line.end = p;
    // A line shorter than 8 is refused and the last accepted one stays. Ends at (0, 0) and (3, 4)
    // are 5 apart and fail; (0, 0) and (6, 8) are 10 apart and pass.
    if (std::hypot(line.end.x - line.start.x, line.end.y - line.start.y) < 8) return false;
    if (const auto selection = target_.editSelectionRect()) {
        const double dx = -selection->minX(), dy = -selection->minY();
        line.start = Point(line.start.x + dx, line.start.y + dy);
        line.end = Point(line.end.x + dx, line.end.y + dy);
    }
    change(*selected, [&](CaptureAnnotation& a) { a.markerLine = line; });
    change(*selected, [&](CaptureAnnotation& a) { a.rect = rectSpanning(line.start, line.end); });
    return true;
}

// ---- rotation -------------------------------------------------------------------------------

void AnnotationEditGesture::beginRotation(size_t index, Point point) {
    // The index must be valid, as it is used without a test. The pointer's angle about the centre
    // is saved along with the annotation's own angle, so grabbing the handle does not make the
    // annotation jump.
    const CaptureAnnotation& a = target_.editedAnnotations()[index];
    const Point c = viewSpace(a).rect.standardized().center();
    rotationStartPointerAngle_ = std::atan2(point.y - c.y, point.x - c.x);
    rotationStartAnnotationAngle_ = a.rotationAngle;
}

// Adds the pointer's turn since the start to the starting angle: from 0.5 to 0.9 radians, an
// annotation at 0.2 goes to 0.6. Kinds other than text and mosaic rectangle are refused with
// false.
bool AnnotationEditGesture::rotate(Point point) {
    const auto selected = target_.editableSelectedIndex();
    if (!rotationStartPointerAngle_ || !selected) return false;
    const CaptureAnnotation& a = target_.editedAnnotations()[*selected];
    if (a.kind != CaptureAnnotationKind::mosaicRectangle && a.kind != CaptureAnnotationKind::text)
        return false;
    // Turning leaves the stored rectangle unchanged, so its centre is the same pivot in every
    // step.
    const Point centre = viewSpace(a).rect.standardized().center();
    const Point p = clampedPoint(point, target_.editBounds());
    const double angle = std::atan2(p.y - centre.y, p.x - centre.x);
    change(*selected, [&](CaptureAnnotation& turned) {
        turned.rotationAngle = angle + rotationStartAnnotationAngle_ - *rotationStartPointerAngle_;
    });
    return true;
}

// ---- move -----------------------------------------------------------------------------------

void AnnotationEditGesture::beginMove(size_t index, Point point) {
    // Saves the rectangle and whichever line or path the annotation has; move() picks its branch
    // by which of these is set. The offset from the rectangle's corner to the pointer keeps the
    // grabbed spot under the pointer.
    const CaptureAnnotation v = viewSpace(target_.editedAnnotations()[index]);
    moveStartRect_ = v.rect;
    moveStartArrowLine_ = v.arrowLine;
    moveStartBrushPath_ = v.brushPath;
    moveStartMarkerLine_ = v.markerLine;
    moveStartMosaicStroke_ = v.mosaicStroke;
    moveOffset_ = Point(point.x - v.rect.minX(), point.y - v.rect.minY());
}

bool AnnotationEditGesture::canMove() const {
    return moveStartRect_ && target_.editableSelectedIndex();
}

std::optional<AnnotationEditGesture::MoveStep> AnnotationEditGesture::move(Point point) {
    const auto selected = target_.editableSelectedIndex();
    if (!moveStartRect_ || !selected) return std::nullopt;
    const size_t index = *selected;
    const Rect start = *moveStartRect_;
    // For a rectangle starting at x 100 and grabbed at 110 the offset is 10; with the pointer at
    // 135 the origin is 125 and dx is 25. Points are shifted from their start positions by this
    // total, not by the last step.
    const Point origin(point.x - moveOffset_.x, point.y - moveOffset_.y);
    const double dx = origin.x - start.minX(), dy = origin.y - start.minY();
    // The current annotation supplies the fields a move does not touch, such as style and text;
    // the geometry is overwritten below.
    CaptureAnnotation moved = viewSpace(target_.editedAnnotations()[index]);
    auto shift = [dx, dy](Point p) { return Point(p.x + dx, p.y + dy); };
    if (moveStartArrowLine_) {
        CaptureArrowLine line = *moveStartArrowLine_;
        line.start = shift(line.start);
        line.end = shift(line.end);
        line.control = shift(line.control);
        moved.arrowLine = line;
        // Line and path kinds get their rectangle from the shifted points, so the two cannot drift
        // apart.
        moved.rect = boundingRect({line.start, line.end, line.control});
    } else if (moveStartBrushPath_) {
        moved.brushPath =
            CaptureBrushPath{SelectionToolbarGeometry::offsetPoints(moveStartBrushPath_->points, dx, dy)};
        moved.rect = boundingRect(moved.brushPath->points);
    } else if (moveStartMarkerLine_) {
        moved.markerLine =
            CaptureMarkerLine{shift(moveStartMarkerLine_->start), shift(moveStartMarkerLine_->end)};
        moved.rect = rectSpanning(moved.markerLine->start, moved.markerLine->end);
    } else if (moveStartMosaicStroke_) {
        moved.mosaicStroke = CaptureMosaicStroke{
            SelectionToolbarGeometry::offsetPoints(moveStartMosaicStroke_->points, dx, dy)};
        moved.rect = boundingRect(moved.mosaicStroke->points);
    } else {
        // Without a line or path the rectangle is the whole geometry, and its size comes from the
        // snapshot.
        moved.rect = Rect(origin.x, origin.y, start.width(), start.height());
    }
    const std::optional<Rect> selection = target_.editSelectionRect();
    CaptureAnnotation stored = AnnotationGeometry::toSelectionSpace(moved, selection);
    if (!selection) stored = moved;
    const CaptureAnnotation before = target_.editedAnnotations()[index];
    // Compared with the annotation as it is now, not as it was at the start: a repeated position
    // writes nothing, while dragging back to the start still counts as a step.
    if (stored == before) return std::nullopt;
    change(
        index, [&](CaptureAnnotation& a) { a = stored; }, true);
    // Carries the stored forms before and after the step, plus the moved annotation in view space.
    // The earlier form was copied before change() overwrote it.
    return MoveStep{index, before, stored, moved};
}

// ---- release --------------------------------------------------------------------------------

void AnnotationEditGesture::end() {
    moveStartRect_.reset();
    moveStartArrowLine_.reset();
    moveStartBrushPath_.reset();
    moveStartMarkerLine_.reset();
    moveStartMosaicStroke_.reset();
    resizeHandle_.reset();
    resizeStartRect_.reset();
    resizeStartStyle_.reset();
    arrowLineStart_.reset();
    arrowLineHandle_.reset();
    markerLineStart_.reset();
    markerLineHandle_.reset();
    // start_ decides between the two outcomes: when set, it is handed over as the state before the
    // gesture and the whole drag becomes one recorded edit. It is reset last because the call
    // still needs it.
    if (start_)
        target_.recordGestureEdit(*start_);
    else
        target_.discardRedo();
    start_.reset();
}

}  // namespace tarnix
