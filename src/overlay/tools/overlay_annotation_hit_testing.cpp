// Annotation geometry in view space, the hit tests that tell which annotation, handle or
// control a point addresses with the active tool, and the cursor a point shows.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using K = CaptureAnnotationKind;

// ---- geometry in view space ---------------------------------------------------------------

CaptureAnnotation SelectionOverlayView::viewSpaceAnnotation(const CaptureAnnotation& annotation) const {
    // The conversion is made relative to the locked selection and returns a converted copy, so the
    // stored annotation stays as it was. The tests below convert first, because the points they
    // receive are in view space.
    return AnnotationGeometry::toViewSpace(annotation, lockedSelectionRect_);
}

Rect SelectionOverlayView::erasableBounds(const CaptureAnnotation& annotation) const {
    return AnnotationGeometry::erasableBounds(viewSpaceAnnotation(annotation));
}

// Bounds of the drawing alone, without handles or controls. Normally they are measured afresh and
// cut to the view, but during a move or a draw a recorded rect takes precedence.
Rect SelectionOverlayView::clippedDrawingBounds(const CaptureAnnotation& annotation) const {
    // A rect found here is returned as it stands, with no conversion or clipping, so entries of
    // the map must already be clipped view-space bounds. An annotation without an entry is
    // measured below as usual.
    if (interactionMode_ == InteractionMode::movingShape ||
        interactionMode_ == InteractionMode::drawingShape) {
        if (auto it = annotationMoveStaticDrawingBounds_.find(annotation.id);
            it != annotationMoveStaticDrawingBounds_.end()) {
            return it->second;
        }
    }
    return CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(annotation))
        .intersection(bounds())
        .standardized();
}

// Starts from the drawing's own bounds and adds what is drawn around it: the rotation knob if
// there is one and, for a number mark, its frame and controls.
Rect SelectionOverlayView::decoratedDrawingBounds(const CaptureAnnotation& annotation) const {
    Rect area = clippedDrawingBounds(annotation);
    // The knob is a centre point, so it is widened to a 16 by 16 square around it: a knob at (100,
    // 50) adds the rect from (92, 42) to (108, 58).
    if (auto knob = rotationHandlePosition(annotation))
        area = area.unionWith(Rect(knob->x - 8, knob->y - 8, 16, 16));
    if (annotation.kind != K::numberSequence) return area;
    const CaptureAnnotation a = viewSpaceAnnotation(annotation);
    area = area.unionWith(a.rect.standardized().insetBy(-4, -4));
    // All five controls are added, including a step control that numberMarkControl would skip at
    // the moment. The area therefore doesn't depend on whether the number can still be stepped.
    for (auto control : {NumberMarkControl::remove, NumberMarkControl::resize, NumberMarkControl::increment,
                         NumberMarkControl::decrement, NumberMarkControl::restartNumbering}) {
        if (auto r = AnnotationGeometry::numberMarkControlRect(a, control)) area = area.unionWith(*r);
    }
    return area.insetBy(-1, -1);
}

std::optional<Point> SelectionOverlayView::rotationHandlePosition(const CaptureAnnotation& annotation) const {
    return AnnotationGeometry::rotationKnobPosition(viewSpaceAnnotation(annotation));
}

std::optional<Rect> SelectionOverlayView::textDeleteBadgeRect(const CaptureAnnotation& annotation) const {
    return AnnotationGeometry::textDeleteBadgeRect(viewSpaceAnnotation(annotation));
}

std::optional<Rect> SelectionOverlayView::numberMarkControlRect(const CaptureAnnotation& annotation,
                                                                NumberMarkControl control) const {
    return AnnotationGeometry::numberMarkControlRect(viewSpaceAnnotation(annotation), control);
}

// The order of the checks matters: the index must exist and be editable before it is used on
// annotations_. A true result also tells callers that selectedAnnotationIndex_ may be
// dereferenced.
bool SelectionOverlayView::selectedAnnotationIsNumberMark() const {
    return selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
           annotations_[*selectedAnnotationIndex_].kind == K::numberSequence;
}

// ---- tests of one annotation --------------------------------------------------------------

bool SelectionOverlayView::annotationContainsPoint(const CaptureAnnotation& annotation, Point point) const {
    return AnnotationGeometry::containsPoint(viewSpaceAnnotation(annotation), point);
}

bool SelectionOverlayView::rotatedBodyContains(const CaptureAnnotation& annotation, Point point,
                                               double inset) const {
    return AnnotationGeometry::rotatedBodyContains(viewSpaceAnnotation(annotation), point, inset);
}

bool SelectionOverlayView::rotatedBorderContains(const CaptureAnnotation& annotation, Point point,
                                                 double tolerance) const {
    return AnnotationGeometry::rotatedBorderContains(viewSpaceAnnotation(annotation), point, tolerance);
}

bool SelectionOverlayView::rotatedBodyIntersects(const CaptureAnnotation& annotation,
                                                 const Rect& rect) const {
    return AnnotationGeometry::rotatedBodyIntersects(viewSpaceAnnotation(annotation), rect);
}

bool SelectionOverlayView::selectableBody(const CaptureAnnotation& annotation, Point point) const {
    return AnnotationGeometry::selectableBodyContains(viewSpaceAnnotation(annotation), point);
}

// Only the selected annotation can offer a knob, and only while it is editable and its kind
// belongs to the active tool. After a switch to another tool, a selection left over from the
// previous one therefore doesn't catch the point.
std::optional<OverlayResizeHandle> SelectionOverlayView::selectedAnnotationResizeHandle(Point point) const {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return std::nullopt;
    const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    if (!isSelectableByActiveTool(a.kind)) return std::nullopt;
    return AnnotationGeometry::knobAt(viewSpaceAnnotation(a), point);
}

// Compares the text with the locked selection, so without one there is no edge to report. The
// annotation's kind isn't checked here; selectedResizeHandle does that before calling.
std::optional<OverlayResizeHandle> SelectionOverlayView::selectionFillingTextEdgeHandle(
    const CaptureAnnotation& annotation, Point point) const {
    if (!lockedSelectionRect_) return std::nullopt;
    return AnnotationGeometry::selectionFillingTextEdgeHandle(viewSpaceAnnotation(annotation),
                                                              *lockedSelectionRect_, point);
}

// ---- searches -----------------------------------------------------------------------------

namespace {

// The topmost index in [0, count) that is not erased and passes the test.
template <typename Test>
std::optional<size_t> topmost(size_t count,
                              const std::unordered_map<platform::Uuid, std::vector<EraserMask>>& erased,
                              const std::vector<CaptureAnnotation>& annotations, Test test) {
    // Walks from the end, since later annotations count as lying on top. The test comes before the
    // decrement, so a count of 3 visits 2, 1 and 0, and a count of 0 visits nothing although the
    // index is unsigned.
    for (size_t i = count; i-- > 0;) {
        const CaptureAnnotation& a = annotations[i];
        // An entry under the annotation's id is enough to exclude it; neither the masks in the
        // entry nor the point is looked at. The empty check spares the lookup when nothing has
        // been erased.
        if (!erased.empty() && erased.contains(a.id)) continue;
        if (test(a)) return i;
    }
    return std::nullopt;
}

}  // namespace

// Finds the annotation whose body the active tool could pick up at the point. Tools outside the
// four groups tested here select nothing this way.
std::optional<size_t> SelectionOverlayView::topmostToolAnnotationIndex(Point point) const {
    if (!activeTool_.isText() && !activeTool_.isNumberMark() && !activeTool_.isMagnifier() &&
        !activeTool_.isDrawing())
        return std::nullopt;
    // With the brush, a point over an existing annotation must count as free, so that a new stroke
    // can start on top of it.
    if (activeTool_.isDrawing() && toolSettings_.currentShapeKind == K::brush) {
        return std::nullopt;
    }
    return topmost(annotations_.size(), eraserMasksByAnnotationID_, annotations_,
                   [&](const CaptureAnnotation& a) {
                       // The kind is compared first because it is cheap, while the body test
                       // converts the whole annotation to view space.
                       return isSelectableByActiveTool(a.kind) && selectableBody(a, point);
                   });
}

// Knobs win over text edges. The edge test is a fallback for selected text only, and the selection
// is checked again because an empty result from the first call doesn't say whether anything was
// selected.
std::optional<OverlayResizeHandle> SelectionOverlayView::selectedResizeHandle(Point point) const {
    if (auto handle = selectedAnnotationResizeHandle(point)) return handle;
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return std::nullopt;
    const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    if (a.kind != K::text) return std::nullopt;
    return selectionFillingTextEdgeHandle(a, point);
}

std::optional<size_t> SelectionOverlayView::textDeleteHandleIndex(Point point) const {
    if (interactionMode_ != InteractionMode::annotating || !selectedAnnotationIndex_ ||
        !isAnnotationEditable(*selectedAnnotationIndex_) || !isSelectableByActiveTool(K::text)) {
        return std::nullopt;
    }
    const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    const auto badge = textDeleteBadgeRect(a);
    // The target is 3 points larger than the badge on each side: a badge spanning x 100 to 116
    // still responds at x 98. Text without a badge gives no hit.
    if (!badge || !badge->insetBy(-3, -3).contains(point)) return std::nullopt;
    return selectedAnnotationIndex_;
}

std::optional<size_t> SelectionOverlayView::rotationHandleIndex(Point point) const {
    if (interactionMode_ != InteractionMode::annotating) return std::nullopt;
    return topmost(annotations_.size(), eraserMasksByAnnotationID_, annotations_,
                   [&](const CaptureAnnotation& a) {
                       // A mosaic rectangle can be turned without being selected first, but text
                       // only while it is the selected annotation. Comparing addresses works
                       // because topmost passes references to the elements of annotations_
                       // themselves; a test that took copies would never match.
                       const bool candidate =
                           a.kind == K::mosaicRectangle || (a.kind == K::text && selectedAnnotationIndex_ &&
                                                            &annotations_[*selectedAnnotationIndex_] == &a);
                       if (!candidate || !isSelectableByActiveTool(a.kind)) return false;
                       const auto knob = rotationHandlePosition(a);
                       // The knob responds within a circle of radius 10. A point 6 across and 8 up
                       // from the centre is exactly 10 away and hits, while one 8 across and 8 up
                       // is about 11.3 away and misses.
                       return knob && std::hypot(knob->x - point.x, knob->y - point.y) <= 10;
                   });
}

// Looks for text under the point whether or not it is selected. It applies to the text tool and
// equally to the drawing tool when its shape is set to text.
std::optional<size_t> SelectionOverlayView::textAnnotationIndex(Point point) const {
    const bool applies =
        activeTool_.isText() || (activeTool_.isDrawing() && toolSettings_.currentShapeKind == K::text);
    if (!applies) return std::nullopt;
    return topmost(
        annotations_.size(), eraserMasksByAnnotationID_, annotations_,
        [&](const CaptureAnnotation& a) { return a.kind == K::text && rotatedBodyContains(a, point, 6); });
}

// Same conditions as textAnnotationIndex, but tests the border instead of the body. cursorStyle
// needs the difference: the border of a selected text shows the move cursor, its inside the text
// cursor.
std::optional<size_t> SelectionOverlayView::textBorderAnnotationIndex(Point point) const {
    const bool applies =
        activeTool_.isText() || (activeTool_.isDrawing() && toolSettings_.currentShapeKind == K::text);
    if (!applies) return std::nullopt;
    return topmost(
        annotations_.size(), eraserMasksByAnnotationID_, annotations_,
        [&](const CaptureAnnotation& a) { return a.kind == K::text && rotatedBorderContains(a, point, 6); });
}

std::optional<size_t> SelectionOverlayView::numberMarkIndex(Point point) const {
    const bool applies = activeTool_.isNumberMark() ||
                         (activeTool_.isDrawing() && toolSettings_.currentShapeKind == K::numberSequence);
    if (!applies) return std::nullopt;
    return topmost(annotations_.size(), eraserMasksByAnnotationID_, annotations_,
                   [&](const CaptureAnnotation& a) {
                       // The rect is standardized first, so one stored with a negative width or
                       // height still works, and then grown by 6 points on each side.
                       return a.kind == K::numberSequence &&
                              viewSpaceAnnotation(a).rect.standardized().insetBy(-6, -6).contains(point);
                   });
}

// Finds the control of the selected number mark at the point and returns it with the mark's index.
// Marks that aren't selected have no active controls.
std::optional<std::pair<size_t, NumberMarkControl>> SelectionOverlayView::numberMarkControl(
    Point point) const {
    if (interactionMode_ != InteractionMode::annotating || !selectedAnnotationIsNumberMark() ||
        !isSelectableByActiveTool(K::numberSequence)) {
        return std::nullopt;
    }
    const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    // The list order is also the priority. Each target is grown by 3 points, so neighbours may
    // overlap, and then the earlier one wins, with remove first.
    for (auto control : {NumberMarkControl::remove, NumberMarkControl::resize, NumberMarkControl::increment,
                         NumberMarkControl::decrement, NumberMarkControl::restartNumbering}) {
        // A step that isn't possible is passed over instead of ending the search, so a later
        // control reaching the same point can still be found.
        if (control == NumberMarkControl::increment && !canStepSelectedNumberMark(1)) continue;
        if (control == NumberMarkControl::decrement && !canStepSelectedNumberMark(-1)) continue;
        const auto r = numberMarkControlRect(a, control);
        if (r && r->insetBy(-3, -3).contains(point)) return std::pair(*selectedAnnotationIndex_, control);
    }
    return std::nullopt;
}

std::optional<std::pair<size_t, SelectionOverlayView::ArrowLineHitTarget>> SelectionOverlayView::arrowLineHit(
    Point point) const {
    if (!activeTool_.isDrawing() || toolSettings_.currentShapeKind != K::arrowLine) {
        return std::nullopt;
    }
    // The search returns just an index, so the lambda leaves the part it hit in this variable.
    // Since topmost stops at the first match, the last value written belongs to the returned
    // index.
    ArrowLineHitTarget target = ArrowLineHitTarget::none;
    const auto index = topmost(
        annotations_.size(), eraserMasksByAnnotationID_, annotations_, [&](const CaptureAnnotation& a) {
            // The stored annotation is checked here, but the line of its converted copy is
            // dereferenced below, so the conversion must keep a line that is present.
            if (a.kind != K::arrowLine || !a.arrowLine) return false;
            target =
                SelectionToolbarGeometry::arrowLineHitTarget(*viewSpaceAnnotation(a).arrowLine, point, 7);
            return target != ArrowLineHitTarget::none;
        });
    if (!index) return std::nullopt;
    return std::pair(*index, target);
}

std::optional<std::pair<size_t, SelectionOverlayView::BrushRotationHitTarget>>
SelectionOverlayView::markerLineHandleHit(Point point) const {
    if (!activeTool_.isDrawing() || toolSettings_.currentShapeKind != K::marker) {
        return std::nullopt;
    }
    // Works as in arrowLineHit: the lambda writes the handle it found, and the value counts only
    // if an index came back.
    BrushRotationHitTarget target = BrushRotationHitTarget::none;
    const auto index = topmost(
        annotations_.size(), eraserMasksByAnnotationID_, annotations_, [&](const CaptureAnnotation& a) {
            if (a.kind != K::marker || !a.markerLine) return false;
            target = AnnotationGeometry::markerLineHandleHit(*viewSpaceAnnotation(a).markerLine, point);
            return target != BrushRotationHitTarget::none;
        });
    if (!index) return std::nullopt;
    return std::pair(*index, target);
}

// A mosaic starts only where nothing else claims the press: not on the toolbar, a handle of the
// selection, a handle of the selected annotation or an annotation the tool can pick up. Whether
// the point lies inside the selection isn't asked.
bool SelectionOverlayView::startsMosaicDrawing(Point point) const {
    if (!activeTool_.isDrawing() || (toolSettings_.currentShapeKind != K::mosaicStroke &&
                                     toolSettings_.currentShapeKind != K::mosaicRectangle))
        return false;
    if (isPointInToolbarArea(point)) return false;
    if (lockedSelectionRect_ && SelectionToolbarGeometry::shapeResizeHandle(point, *lockedSelectionRect_,
                                                                            kSelectionHandleTolerance)) {
        return false;
    }
    return !selectedResizeHandle(point) && !topmostToolAnnotationIndex(point);
}

bool SelectionOverlayView::startsMosaicOutsideSelection(Point point) const {
    if (!activeTool_.isDrawing() ||
        (toolSettings_.currentShapeKind != K::mosaicStroke &&
         toolSettings_.currentShapeKind != K::mosaicRectangle) ||
        !lockedSelectionRect_ || isPointInToolbarArea(point)) {
        return false;
    }
    // The handles have a tolerance that can reach past the selection's edge, so they are ruled out
    // before the point is tested for being outside.
    if (SelectionToolbarGeometry::shapeResizeHandle(point, *lockedSelectionRect_, kSelectionHandleTolerance))
        return false;
    return !lockedSelectionRect_->standardized().contains(point);
}

std::optional<size_t> SelectionOverlayView::topmostUnmaskedMagnifierIndex() const {
    return topmost(annotations_.size(), eraserMasksByAnnotationID_, annotations_,
                   [](const CaptureAnnotation& a) { return a.kind == K::magnifier; });
}

// Returns a copy, so the result stays usable if annotations_ changes afterwards, and changing it
// has no effect on the document.
std::optional<CaptureAnnotation> SelectionOverlayView::selectedEditableAnnotation() const {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return std::nullopt;
    return annotations_[*selectedAnnotationIndex_];
}

// ---- the cursor ---------------------------------------------------------------------------

namespace {

// Reads one pixel of the image under a point of the view. With no image or no readable colour the
// answer is false, so such a background is treated as light.
bool isDarkAt(const std::optional<platform::Image>& image, const platform::Size& pointSize, Point p) {
    if (!image || image->isNull()) return false;
    // Scales points to pixels and flips y, because view y grows upwards and image rows grow
    // downwards. For a view of 200 by 100 points and an image of 400 by 200 pixels, the point (50,
    // 25) reads pixel (100, 150). The lower limit of 1.0 avoids dividing by an empty size.
    const int px = int(p.x * image->pixelWidth() / std::max(1.0, pointSize.width));
    const int py = int((pointSize.height - p.y) * image->pixelHeight() / std::max(1.0, pointSize.height));
    // Points on or beyond the edge are moved to the nearest pixel: in that example y 0 gives row
    // 200, which becomes 199, the last one.
    const auto color = SelectionToolbarState::bitmapColor(
        std::clamp(px, 0, image->pixelWidth() - 1), std::clamp(py, 0, image->pixelHeight() - 1), *image);
    return color && CaptureAnnotationRenderer::luminance(*color) < 0.5;
}

}  // namespace

bool SelectionOverlayView::ToolHost::isBackgroundDarkAt(Point p) const {
    const auto& sampled =
        view_.backgroundSamplingImage_ ? view_.backgroundSamplingImage_ : view_.backgroundImage_;
    return isDarkAt(sampled, view_.backgroundSamplingImageSize_, p);
}

// The first rule that matches decides, so the order of the returns is the order of priority.
// Moving a rule changes which cursor wins where targets overlap.
OverlayCursorStyle SelectionOverlayView::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    using M = InteractionMode;
    if (scrollCaptureOverlayState_.isActive() || activeTool_.isWatermark()) return S::arrow;
    // Grips come before the toolbar area, since a grip inside that area would otherwise show the
    // arrow.
    for (const Rect& grip : mainToolbar_->dragHandleRects())
        if (grip.contains(p)) return S::move;
    if (isPointInToolbarArea(p)) return S::arrow;
    const auto& sampled = backgroundSamplingImage_ ? backgroundSamplingImage_ : backgroundImage_;
    auto dark = [&](Point q) { return isDarkAt(sampled, backgroundSamplingImageSize_, q); };
    const std::optional<Rect> current = currentSelectionRect();
    const bool inside = current && current->standardized().contains(p);
    const bool annotating = interactionMode_ == M::annotating;
    if (interactionMode_ == M::movingSelection) return S::move;
    // The active tool may choose the cursor itself. An empty answer passes the point on to the
    // general rules below.
    if (activeOverlayTool_) {
        if (const std::optional<S> style = activeOverlayTool_->cursorStyle(p)) return *style;
    }
    // Returns in either case, so in this configuration none of the handle rules below are reached
    // unless the drawing, text or number tool is active.
    if (configuration_.usesArrowCursorWhenIdle && annotating && !activeTool_.isDrawing() &&
        !activeTool_.isText() && !activeTool_.isNumberMark()) {
        return configuration_.usesMoveCursorInsideSelectionWhenIdle && lockedSelectionRect_ &&
                       lockedSelectionRect_->standardized().contains(p)
                   ? S::move
                   : S::arrow;
    }
    // Collected once for the rules below: the selection's handle, the selected annotation's
    // handle, whether an annotation lies under the point and whether a text border does. They stay
    // empty outside annotating mode, so later rules needn't check the mode again.
    std::optional<OverlayResizeHandle> s, h;
    bool a = false, b = false;
    if (annotating) {
        if (lockedSelectionRect_ && !startsMosaicOutsideSelection(p) &&
            configuration_.allowsSelectionGeometryEditing)
            s = SelectionToolbarGeometry::shapeResizeHandle(p, *lockedSelectionRect_,
                                                            kSelectionHandleTolerance);
        h = selectedResizeHandle(p);
        a = topmostToolAnnotationIndex(p).has_value();
        b = textBorderAnnotationIndex(p).has_value();
    }
    // Every path through this block returns, so the number tool never shows the resize cursors of
    // the selection or an annotation that come further down.
    if (activeTool_.isNumberMark()) {
        if (auto control = numberMarkControl(p))
            return control->second == NumberMarkControl::resize ? S::resizeBottomRight : S::arrow;
        if (interactionMode_ == M::movingShape || (annotating && numberMarkIndex(p))) return S::move;
        switch (toolSettings_.numberMarkType) {
            case CaptureNumberMarkType::check:
                return S::numberCheck;
            case CaptureNumberMarkType::cross:
                return S::numberCross;
            default:
                return S::numberMark;
        }
    }
    // Placed before the text tool's block because the badge also responds when the drawing tool is
    // set to text.
    if (textDeleteHandleIndex(p)) return S::arrow;
    if (activeTool_.isText()) {
        if (annotating) {
            if (auto selected = selectedEditableAnnotation(); selected && selected->kind == K::text) {
                // The handle is asked before the border, because a knob lying on the border would
                // otherwise show the move cursor.
                if (h) return resizeCursorStyle(*h);
                if (b) return S::move;
            }
            if (rotationHandleIndex(p)) return S::rotationHandle;
            // The selection's handle gives way to text. It shows its resize cursor only if no
            // annotation body, annotation handle or text is found at the point.
            if (s && !a && !h) return textAnnotationIndex(p) ? S::textInput : resizeCursorStyle(*s);
        }
        return S::textInput;
    }
    if (interactionMode_ == M::movingShape) return S::move;
    // Shared by the mosaic rule and the final return. Only the marker samples the background,
    // taking its light variant over dark pixels.
    auto toolStyle = [&] {
        if (toolSettings_.currentShapeKind == K::brush) return S::brush;
        if (toolSettings_.currentShapeKind == K::marker) return dark(p) ? S::markerLight : S::marker;
        return S::crosshair;
    };
    if (annotating) {
        if (rotationHandleIndex(p)) return S::rotationHandle;
        // Can stand before the handle and body rules because startsMosaicDrawing already refuses
        // points that they would claim.
        if (startsMosaicDrawing(p)) return toolStyle();
        if (auto arrow = arrowLineHit(p)) {
            return arrow->second == ArrowLineHitTarget::start || arrow->second == ArrowLineHitTarget::end
                       ? S::resizeUpDown
                       : S::move;
        }
    }
    // While the line is being resized the mode is no longer annotating, so the handle test below
    // doesn't run. This keeps the cursor even when the pointer has left the handle.
    if (interactionMode_ == M::resizingMarkerLine) return S::resizeUpDown;
    if (annotating && markerLineHandleHit(p)) return S::resizeUpDown;
    if (interactionMode_ == M::rotatingMosaicRectangle) return S::rotationHandle;
    // The annotation's own handle beats its body, and both beat the selection's handle. Where the
    // two handles coincide, the annotation's one is shown.
    if (h) return resizeCursorStyle(*h);
    if (a) return S::move;
    if (s) return resizeCursorStyle(*s);
    if (!activeTool_.isDrawing()) {
        if (mainToolbar_->isPointOnDragArea(p)) return S::move;
        if (interactionMode_ == M::selecting || inside) return S::crosshair;
        return S::arrow;
    }
    return toolStyle();
}

}  // namespace tarnix
