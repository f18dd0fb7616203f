// Moving, resizing, rotating and reshaping the selected annotation by its handles, and the
// area each change of an annotation redisplays.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/magnifier.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using K = CaptureAnnotationKind;

namespace {}  // namespace

// The names are looked up by the enumerator's numeric value, so their order has to follow the
// declaration order of CaptureAnnotationKind. A kind added there needs its name at the same
// position here, otherwise the log shows a wrong name or the read runs past the table.
const char* annotationKindName(CaptureAnnotationKind kind) {
    static constexpr const char* names[] = {"watermark", "rectangle",    "ellipse",        "arrowLine",
                                            "brush",     "marker",       "text",           "numberSequence",
                                            "magnifier", "mosaicStroke", "mosaicRectangle"};
    return names[static_cast<int>(kind)];
}

// ---- resize ---------------------------------------------------------------------------------

void SelectionOverlayView::beginAnnotationResize(ShapeResizeHandle handle) {
    activeResizeHandle_ = handle;
    // The start values of an earlier gesture are dropped first. If no editable annotation is
    // selected they stay empty, and resizeSelectedAnnotation then returns without touching the
    // document, although the interaction mode is still set below.
    resizingAnnotationStartRect_.reset();
    resizingAnnotationStartStyle_.reset();
    if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_)) {
        const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
        // The start rectangle is kept in view space, where the pointer positions of the drag are,
        // while the document stores rectangles relative to the locked selection.
        resizingAnnotationStartRect_ = viewSpaceAnnotation(a).rect;
        resizingAnnotationStartStyle_ = a.style;
    }
    annotationLayers_.beginMosaicGeometryEditing();
    setInteractionMode(InteractionMode::resizingShape);
    platform::systemLogf(
        "tarnix annotation resize begin handle=%s selected=%s rect=%s", resizeHandleName(handle),
        selectedAnnotationIndex_ ? std::to_string(*selectedAnnotationIndex_).c_str() : "none",
        (resizingAnnotationStartRect_ ? platform::rectFrameLogText(*resizingAnnotationStartRect_) : "nil")
            .c_str());
    optionsToolbar_->closeStrokeStyleMenu();
    optionsToolbar_->closeCornerRadiusPanel();
}

// Runs for a pointer position of the drag and computes the new box from the rectangle and style
// saved at the press, not from the previous step. Rounding therefore does not add up, and dragging
// back to the start gives the start size again. Text, turned mosaic rectangles and number marks go
// to their own methods; the other kinds are handled below as upright boxes.
void SelectionOverlayView::resizeSelectedAnnotation(Point point) {
    if (!activeResizeHandle_ || !resizingAnnotationStartRect_ || !selectedAnnotationIndex_ ||
        !isAnnotationEditable(*selectedAnnotationIndex_)) {
        return;
    }
    const size_t index = *selectedAnnotationIndex_;
    const CaptureAnnotation& a = annotations_[index];
    const CaptureAnnotationStyle startStyle = resizingAnnotationStartStyle_.value_or(a.style);
    if (a.kind == K::text) {
        resizeTextAnnotation(index, *activeResizeHandle_, startStyle, point, *resizingAnnotationStartRect_);
        return;
    }
    // The angle is in radians, as rotateSelectedMosaicRectangle sets it from atan2. A turn smaller
    // than 0.001 either way counts as upright and takes the plain box path below.
    if (a.kind == K::mosaicRectangle && std::fabs(a.rotationAngle) >= 0.001) {
        resizeRotatedMosaicRectangle(index, *activeResizeHandle_, point, *resizingAnnotationStartRect_);
        return;
    }
    if (a.kind == K::numberSequence) {
        resizeNumberMark(index, startStyle, point, *resizingAnnotationStartRect_);
        return;
    }
    const Rect r = AnnotationGeometry::resizedBox(*resizingAnnotationStartRect_, *activeResizeHandle_,
                                                  clampedPoint(point, bounds()));
    // A box under 8 points in either direction is refused, not clamped: the annotation keeps the
    // last size that was accepted. A drag that jumps from 20 points wide to 5 leaves it at 20.
    if (r.width() < 8 || r.height() < 8) return;
    CaptureAnnotation resized = a;
    resized.rect = r;
    // The copy holds a view-space rectangle beside other geometry still in the document's space,
    // so just the converted rectangle is taken from the result.
    const Rect stored = AnnotationGeometry::toSelectionSpace(resized, lockedSelectionRect_).rect;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
}

// The counterpart of the upright path for a box with an angle: the annotation's rotation goes into
// the geometry along with the start rectangle, and the angle itself is left unchanged. The same 8
// point minimum applies.
void SelectionOverlayView::resizeRotatedMosaicRectangle(size_t index, ShapeResizeHandle handle, Point point,
                                                        const Rect& startRect) {
    if (index >= annotations_.size()) return;
    CaptureAnnotation a = viewSpaceAnnotation(annotations_[index]);
    const Rect r = AnnotationGeometry::resizedTurnedBox(startRect, a.rotationAngle, handle,
                                                        clampedPoint(point, bounds()));
    if (r.width() < 8 || r.height() < 8) return;
    a.rect = r;
    const Rect stored = AnnotationGeometry::toSelectionSpace(a, lockedSelectionRect_).rect;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
}

void SelectionOverlayView::resizeTextAnnotation(size_t index, ShapeResizeHandle handle,
                                                const CaptureAnnotationStyle& startStyle, Point point,
                                                const Rect& startRect) {
    // The conditions are written as !(x > 0) so that a NaN size is turned away along with zero and
    // negative ones.
    if (index >= annotations_.size() || !(startRect.width() > 0) || !(startRect.height() > 0)) return;
    CaptureAnnotation a = viewSpaceAnnotation(annotations_[index]);
    // Resizing a text changes its font size together with its box; both come out of this one
    // calculation, which starts from the style at the press so that steps of the drag do not
    // compound.
    const auto resize = AnnotationGeometry::resizedText(startRect, a.rotationAngle, handle,
                                                        clampedPoint(point, bounds()), startStyle, a.text);
    if (resize.size.width < 8 || resize.size.height < 8) return;
    // The new box is laid around the centre of the start box, whichever handle is dragged. A start
    // box at (100, 100) of 80 by 20 has its centre at (140, 110); a new size of 120 by 30 then
    // puts the origin at (80, 95).
    const Point c = startRect.standardized().center();
    a.rect = Rect(c.x - resize.size.width / 2, c.y - resize.size.height / 2, resize.size.width,
                  resize.size.height);
    const Rect stored = AnnotationGeometry::toSelectionSpace(a, lockedSelectionRect_).rect;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
    // The style written back is the one from the press with a new text size, so other style
    // changes made to the annotation during the drag would be overwritten. The view's current
    // style and text style follow, keeping them equal to what the annotation now has.
    CaptureAnnotationStyle style = startStyle;
    style.textSize = resize.textSize;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.style = style; });
    currentStyle_ = style;
    textStyle_ = style;
}

// Scales a number mark from its start rectangle and start text size. No handle is passed, so the
// result depends on the pointer position alone, and unlike the other resizes the pointer is not
// clamped to the view here.
void SelectionOverlayView::resizeNumberMark(size_t index, const CaptureAnnotationStyle& startStyle,
                                            Point point, const Rect& startRect) {
    if (index >= annotations_.size()) return;
    const auto resize = AnnotationGeometry::resizedNumberMark(startRect, startStyle.textSize, point);
    CaptureAnnotationStyle style = startStyle;
    style.textSize = resize.textSize;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.style = style; });
    // Converts from view space by subtracting the selection's origin: with the selection at (200,
    // 100), a mark at (250, 130) is stored at (50, 30). Without a locked selection the view
    // rectangle is stored as it is.
    const Rect stored = lockedSelectionRect_ ? resize.rect.offsetBy(-lockedSelectionRect_->minX(),
                                                                    -lockedSelectionRect_->minY())
                                             : resize.rect;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.rect = stored; });
    currentStyle_ = style;
    numberStyle_ = style;
}

void SelectionOverlayView::dragArrowLineHandle(Point point) {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_) ||
        !resizingArrowLineStart_ || !activeArrowLineHandle_) {
        return;
    }
    // The line is worked out from its shape at the press, and an empty result leaves the
    // document's line as the last accepted step made it.
    auto line = AnnotationGeometry::draggedArrowLine(*resizingArrowLineStart_, *activeArrowLineHandle_,
                                                     clampedPoint(point, bounds()));
    if (!line) return;
    if (lockedSelectionRect_) {
        const double dx = -lockedSelectionRect_->minX(), dy = -lockedSelectionRect_->minY();
        // Start, end and control point have to move into selection space together; leaving one out
        // would bend or stretch the stored line.
        for (Point* p : {&line->start, &line->end, &line->control}) *p = Point(p->x + dx, p->y + dy);
    }
    const size_t index = *selectedAnnotationIndex_;
    document_.changeAnnotation(index, [&](CaptureAnnotation& a) { a.arrowLine = *line; });
    // The rectangle is derived from the line, including its control point, so it must be renewed
    // whenever the line changes. The points are already in the stored space here.
    document_.changeAnnotation(index, [&](CaptureAnnotation& a) {
        a.rect = boundingRect({line->start, line->end, line->control});
    });
}

// ---- move -----------------------------------------------------------------------------------

bool SelectionOverlayView::canUseStaticTilesForMove(std::optional<size_t> excluding) const {
    // Static tiles are considered from 24 annotations on and without eraser masks; with 23 the
    // answer is false.
    if (annotations_.size() < 24 || !eraserMasks_.empty()) return false;
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const K kind = annotations_[i].kind;
        if (configuration_.isTeachingPen && kind == K::marker) return false;
        // A redaction rules the tiles out even when it is the one being moved, while a magnifier
        // is tolerated if it is the excluded one. With no excluded index the comparison holds for
        // every i, so a single magnifier is enough to refuse.
        if (isRedaction(kind)) return false;
        if (kind == K::magnifier && i != excluding) return false;
    }
    return true;
}

// Prepares what moveSelectedAnnotation reads during the drag: the start geometry in view space,
// the pointer's grip on the annotation, the bounds of the other annotations and, where needed, a
// top-origin snapshot. endAnnotationGesture clears these again, apart from the grip offset.
void SelectionOverlayView::beginAnnotationMove(size_t index, Point point) {
    if (index >= annotations_.size()) return;
    clearPendingTextEdit();
    const CaptureAnnotation& moved = annotations_[index];
    annotationLayers_.setMovingMagnifierSourceImage(std::nullopt);
    if (moved.kind == K::magnifier)
        annotationLayers_.setMovingMagnifierSourceImage(annotationLayers_.cachedMagnifierSourceImage(moved));
    annotationMoveUsesStaticTileCache_ = canUseStaticTilesForMove(index);
    annotationMoveStaticDrawingBounds_.clear();
    // The other annotations stay put during the move, so their visible bounds are computed once,
    // clipped to the view and kept by ID. The moved one is left out because its bounds change with
    // the pointer.
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (i == index) continue;
        annotationMoveStaticDrawingBounds_[annotations_[i].id] =
            CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(annotations_[i]))
                .intersection(bounds())
                .standardized();
    }
    const bool needsTopOrigin =
        !eraserMasks_.empty() ||
        std::any_of(annotations_.begin(), annotations_.end(),
                    [](const CaptureAnnotation& a) { return a.kind == K::magnifier || isRedaction(a.kind); });
    // Passing false still matters: the call then empties whatever snapshot an earlier move left
    // behind.
    refreshAnnotationMoveTopOriginSnapshot(needsTopOrigin);
    const CaptureAnnotation v = viewSpaceAnnotation(moved);
    movingAnnotationStartRect_ = v.rect;
    movingAnnotationStartArrowLine_ = v.arrowLine;
    movingAnnotationStartBrushPath_ = v.brushPath;
    movingAnnotationStartMarkerLine_ = v.markerLine;
    movingAnnotationStartMosaicStroke_ = v.mosaicStroke;
    if (isRedaction(moved.kind)) annotationLayers_.beginMosaicGeometryEditing();
    // The offset keeps the grabbed spot under the pointer. A press at (130, 90) on a box at (100,
    // 80) gives (30, 10); with the pointer later at (150, 95) the box's origin is (120, 85), a
    // shift of 20 and 5 from the start.
    movingAnnotationOffset_ = Point(point.x - v.rect.minX(), point.y - v.rect.minY());
    setInteractionMode(InteractionMode::movingShape);
    platform::systemLogf(
        "tarnix annotation move begin index=%zu kind=%s point=(%.0f, %.0f) rect=%s offset=(%.0f, %.0f)",
        index, annotationKindName(moved.kind), point.x, point.y,
        (movingAnnotationStartRect_ ? platform::rectFrameLogText(*movingAnnotationStartRect_) : "nil")
            .c_str(),
        movingAnnotationOffset_.x, movingAnnotationOffset_.y);
}

// Rebuilds the flipped copies of the annotations, the ID lookup into them and the eraser masks as
// one set. The lookup holds positions in the list, so the two must be cleared and filled together.
void SelectionOverlayView::refreshAnnotationMoveTopOriginSnapshot(bool taking) {
    annotationMoveTopOriginAnnotations_.clear();
    annotationMoveTopOriginIndexByID_.clear();
    annotationMoveTopOriginEraserMasks_.clear();
    if (!taking) return;
    const std::optional<size_t> editedIndex = textEditing_.editingTextAnnotationIndex();
    const std::optional<CaptureAnnotation> edited = editedIndex && *editedIndex < annotations_.size()
                                                        ? std::optional(annotations_[*editedIndex])
                                                        : std::nullopt;
    for (const CaptureAnnotation& a : annotations_) {
        if (suppressedAnnotationIDs_.contains(a.id)) continue;
        // A text whose editor currently shows it is left out, as it would otherwise appear in the
        // snapshot as well as in the editor. It is recognised by kind, rectangle and text rather
        // than by index.
        if (edited && textEditing_.textEditorShowsVisibleText() && a.kind == K::text &&
            edited->kind == K::text && a.rect == edited->rect && a.text == edited->text) {
            continue;
        }
        // The size before the insertion is the position the copy is about to get, so this line has
        // to stay ahead of push_back.
        annotationMoveTopOriginIndexByID_[a.id] = annotationMoveTopOriginAnnotations_.size();
        annotationMoveTopOriginAnnotations_.push_back(
            viewSpaceAnnotation(a).flippedVertically(bounds().height()));
    }
    annotationMoveTopOriginEraserMasks_ = topOriginEraserMasks();
}

// Places the selected annotation for a pointer position and returns the area to redraw, or nothing
// if there is no move under way or the annotation would end up unchanged.
std::optional<Rect> SelectionOverlayView::moveSelectedAnnotation(Point point) {
    if (!movingAnnotationStartRect_ || !selectedAnnotationIndex_ ||
        !isAnnotationEditable(*selectedAnnotationIndex_))
        return std::nullopt;
    setCurrentCursor(sharedMoveCursor());
    const size_t index = *selectedAnnotationIndex_;
    const Rect start = *movingAnnotationStartRect_;
    const Point origin(point.x - movingAnnotationOffset_.x, point.y - movingAnnotationOffset_.y);
    const double dx = origin.x - start.minX(), dy = origin.y - start.minY();
    // Attributes such as style come from the current annotation, but the geometry is replaced with
    // the shifted start geometry, so the shift is applied once and not on top of the previous
    // step.
    CaptureAnnotation moved = viewSpaceAnnotation(annotations_[index]);
    auto shift = [dx, dy](Point p) { return Point(p.x + dx, p.y + dy); };
    // Kinds made of points have their points shifted and their rectangle recomputed from them, so
    // the two cannot drift apart. A kind without points just keeps its start size at the new
    // origin.
    if (movingAnnotationStartArrowLine_) {
        CaptureArrowLine line = *movingAnnotationStartArrowLine_;
        line.start = shift(line.start);
        line.end = shift(line.end);
        line.control = shift(line.control);
        moved.arrowLine = line;
        moved.rect = boundingRect({line.start, line.end, line.control});
    } else if (movingAnnotationStartBrushPath_) {
        moved.brushPath = CaptureBrushPath{
            SelectionToolbarGeometry::offsetPoints(movingAnnotationStartBrushPath_->points, dx, dy)};
        moved.rect = boundingRect(moved.brushPath->points);
    } else if (movingAnnotationStartMarkerLine_) {
        moved.markerLine = CaptureMarkerLine{shift(movingAnnotationStartMarkerLine_->start),
                                             shift(movingAnnotationStartMarkerLine_->end)};
        moved.rect = rectSpanning(moved.markerLine->start, moved.markerLine->end);
    } else if (movingAnnotationStartMosaicStroke_) {
        moved.mosaicStroke = CaptureMosaicStroke{
            SelectionToolbarGeometry::offsetPoints(movingAnnotationStartMosaicStroke_->points, dx, dy)};
        moved.rect = boundingRect(moved.mosaicStroke->points);
    } else {
        moved.rect = Rect(origin.x, origin.y, start.width(), start.height());
    }
    CaptureAnnotation stored = AnnotationGeometry::toSelectionSpace(moved, lockedSelectionRect_);
    if (!lockedSelectionRect_) stored = moved;
    // This has to be a copy: the change below overwrites the element, and the old state is still
    // needed afterwards to redraw the place the annotation left.
    const CaptureAnnotation before = annotations_[index];
    if (stored == before) return std::nullopt;
    isApplyingTransientAnnotationMove_ = true;
    document_.changeAnnotation(index, [&](CaptureAnnotation& a) { a = stored; });
    isApplyingTransientAnnotationMove_ = false;
    // The snapshot is updated in place with the view-space version, not the stored one. The ID is
    // missing if no snapshot was taken or the annotation was left out of it, and then nothing is
    // updated.
    if (auto it = annotationMoveTopOriginIndexByID_.find(stored.id);
        it != annotationMoveTopOriginIndexByID_.end()) {
        annotationMoveTopOriginAnnotations_[it->second] = moved.flippedVertically(bounds().height());
    }
    annotationLayers_.invalidateEraserComposites(false);
    return annotationChangeDirtyRect(before, stored, index);
}

// ---- marker ends and rotation ---------------------------------------------------------------

void SelectionOverlayView::resizeSelectedMarkerLine(Point point) {
    if (!resizingMarkerLineStart_ || !activeMarkerLineHandle_ || !selectedAnnotationIndex_ ||
        !isAnnotationEditable(*selectedAnnotationIndex_)) {
        return;
    }
    const Point p = clampedPoint(point, bounds());
    // The drag starts from the line at the press and replaces one end, so the opposite end stays
    // where it was.
    CaptureMarkerLine line = *resizingMarkerLineStart_;
    if (*activeMarkerLineHandle_ == BrushRotationHitTarget::start) line.start = p;
    if (*activeMarkerLineHandle_ == BrushRotationHitTarget::end) line.end = p;
    // Ends closer than 8 points are refused and the last accepted line stays. Offsets of 5 and 6
    // give about 7.8 and are rejected; 6 and 6 give about 8.5 and pass.
    if (std::hypot(line.end.x - line.start.x, line.end.y - line.start.y) < 8) return;
    if (lockedSelectionRect_) {
        const double dx = -lockedSelectionRect_->minX(), dy = -lockedSelectionRect_->minY();
        line.start = Point(line.start.x + dx, line.start.y + dy);
        line.end = Point(line.end.x + dx, line.end.y + dy);
    }
    const size_t index = *selectedAnnotationIndex_;
    document_.changeAnnotation(index, [&](CaptureAnnotation& a) { a.markerLine = line; });
    document_.changeAnnotation(index,
                               [&](CaptureAnnotation& a) { a.rect = rectSpanning(line.start, line.end); });
    setCurrentCursor(platform::Cursor(platform::StandardCursor::resizeUpDown));
}

// Turns text as well as mosaic rectangles about the centre of their box; other kinds are ignored.
// The centre is taken in view space to match the pointer.
void SelectionOverlayView::rotateSelectedMosaicRectangle(Point point) {
    if (!rotatingMosaicRectangleStartPointerAngle_ || !selectedAnnotationIndex_ ||
        !isAnnotationEditable(*selectedAnnotationIndex_)) {
        return;
    }
    const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    if (a.kind != K::mosaicRectangle && a.kind != K::text) return;
    const Point centre = viewSpaceAnnotation(a).rect.standardized().center();
    const Point p = clampedPoint(point, bounds());
    const double angle = std::atan2(p.y - centre.y, p.x - centre.x);
    document_.changeAnnotation(*selectedAnnotationIndex_, [&](CaptureAnnotation& turned) {
        // Adds the pointer's turn since the press to the angle the annotation had then, so it does
        // not jump when grabbed. With the pointer at 0.5 at the press and 0.8 now, an annotation
        // at 0.2 goes to 0.5. The sum is not wrapped and can lie outside the range from minus pi
        // to pi.
        turned.rotationAngle =
            angle + rotatingMosaicRectangleStartAnnotationAngle_ - *rotatingMosaicRectangleStartPointerAngle_;
    });
    setNeedsDisplay();
}

// The common end of move, resize, line-end and rotation drags. It clears the start values
// whichever gesture ran, which also makes later calls of the drag methods that depend on them
// return early.
void SelectionOverlayView::endAnnotationGesture() {
    movingAnnotationStartRect_.reset();
    movingAnnotationStartArrowLine_.reset();
    movingAnnotationStartBrushPath_.reset();
    movingAnnotationStartMarkerLine_.reset();
    movingAnnotationStartMosaicStroke_.reset();
    annotationMoveStaticDrawingBounds_.clear();
    annotationMoveTopOriginAnnotations_.clear();
    annotationMoveTopOriginIndexByID_.clear();
    annotationMoveTopOriginEraserMasks_.clear();
    annotationMoveUsesStaticTileCache_ = false;
    annotationLayers_.setMovingMagnifierSourceImage(std::nullopt);
    pruneAnnotationCaches(false);
    resizingAnnotationStartRect_.reset();
    resizingAnnotationStartStyle_.reset();
    resizingArrowLineStart_.reset();
    activeArrowLineHandle_.reset();
    resizingMarkerLineStart_.reset();
    activeMarkerLineHandle_.reset();
    // The whole drag becomes one edit, recorded against the state saved at its start, so this must
    // come before that state is reset below. Without a saved start there is nothing to compare
    // with, and just the redo steps are dropped.
    if (annotationGestureStart_)
        recordAnnotationEdit(*annotationGestureStart_);
    else
        history_.discardRedo();
    annotationGestureStart_.reset();
    document_.markEdited();
    setNeedsDisplay();
}

// ---- damage area ----------------------------------------------------------------------------

Rect SelectionOverlayView::annotationChangeDirtyRect(const CaptureAnnotation& from,
                                                     const CaptureAnnotation& to, size_t index) const {
    // Both the old and the new place need redrawing: the first to remove the annotation, the
    // second to show it.
    Rect dirty = decoratedDrawingBounds(from).unionWith(decoratedDrawingBounds(to));
    // Annotations later in the list can show content that lies beneath them, so a change below may
    // alter them too. The area grows along the way, and later ones are tested against the grown
    // area: if a change spanning x 0 to 50 meets a redaction at 40 to 90, a magnifier reading from
    // 80 to 100 is then included as well.
    for (size_t i = index + 1; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if (isRedaction(a.kind)) {
            const Rect drawn = clippedDrawingBounds(a);
            if (drawn.intersects(dirty)) dirty = dirty.unionWith(drawn);
        } else if (a.kind == K::magnifier) {
            const Rect r = viewSpaceAnnotation(a).rect.standardized();
            if (!(r.width() > 0) || !(r.height() > 0)) continue;
            // What counts for a magnifier is the area it reads from, not where it is drawn: a
            // change under its source alters its picture even if the two do not touch. A magnifier
            // without a zoom of its own is measured at 2.
            const auto geometry = CaptureAnnotationRenderer::magnifierGeometry(
                r, a.magnifierZoom.value_or(2), bounds(), CaptureAnnotationRenderer::kMagnifierSourceShift,
                0);
            if (!geometry) continue;
            Rect source = geometry->source.intersection(bounds());
            if (source.isNull()) continue;
            // Rounding to whole coordinates can push the area past the view's edge, hence the
            // second clipping and the renewed check for an empty result.
            source = source.integral().intersection(bounds());
            if (source.isNull() || !(source.width() > 0) || !(source.height() > 0)) continue;
            // When the source is hit, the magnifier's whole drawing is added, since its enlarged
            // content may change anywhere in it.
            if (source.intersects(dirty)) dirty = dirty.unionWith(clippedDrawingBounds(a));
        }
    }
    const Rect clipped = dirty.intersection(bounds());
    // A change entirely outside the view gives a null rectangle, which is returned without
    // rounding; otherwise the area is rounded to whole coordinates.
    return clipped.isNull() ? clipped : clipped.integral();
}

}  // namespace tarnix
