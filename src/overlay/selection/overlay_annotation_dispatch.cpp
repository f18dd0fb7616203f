// The annotating press: what a press on the locked selection's overlay starts, tried in a
// fixed order (toolbars and pop-ups, the active tool, handles and bodies of annotations, the
// selection itself), and the drawing a press begins. The drawing tools take their presses
// themselves; what follows here serves the other families and a press a tool left.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using K = CaptureAnnotationKind;

void SelectionOverlayView::handleAnnotatingMouseDown(int clickCount, Point p, uint64_t modifierFlags) {
    // Controls. A toolbar button may end the overlay: nothing of the view is touched after it.
    // options: the open text, number-type and zoom lists first.
    if (optionsToolbar_->handleMouseDownBeforeMainToolbar(p)) return;
    // The grips, the measurement control and the buttons; a button that ends the overlay acts
    // on the next turn of the main loop, after this press is handled.
    if (mainToolbar_->handleMouseDown(p)) return;
    // options: the colour panel, the corner-radius panel, the menus and the options toolbar.
    if (optionsToolbar_->handleMouseDownAfterMainToolbar(p)) return;
    if (activeTool_.isWatermark() || isPointInToolbarArea(p) || !lockedSelectionRect_) return;

    // Tools and annotations.
    // The active tool's own press (the colour sampler's measuring line, the eraser, the number
    // tool, the text tool unless the press is on a delete badge or a rotation knob, the
    // magnifier's new lens).
    if (activeOverlayTool_ && activeOverlayTool_->mouseDown(p, clickCount, modifierFlags)) return;
    if (hitTesting().textDeleteHandleIndex(p)) {
        deleteSelectedAnnotation();
        setNeedsDisplay();
        return;
    }
    if (const auto index = hitTesting().rotationHandleIndex(p)) {
        beginAnnotationRotation(*index, p);
        return;
    }
    handleGeneralAnnotatingPress(p);
}

void SelectionOverlayView::beginAnnotationRotation(size_t index, Point p) {
    setCurrentCursor(cursorForStyle(OverlayCursorStyle::rotationHandle));
    selectAnnotationAdoptingStyle(index);
    const CaptureAnnotation& a = annotations_[index];
    editGesture_.beginRotation(index, p);
    annotationLayers_.beginMosaicGeometryEditing();
    setInteractionMode(InteractionMode::rotatingMosaicRectangle);
    platform::systemLogf("tarnix annotation rotate begin index=%zu kind=%s point=(%.0f, %.0f) angle=%.3f",
                         index, annotationKindName(a.kind), p.x, p.y, a.rotationAngle);
    closeAnnotationStyleMenus();
    setNeedsDisplay();
}

void SelectionOverlayView::beginLineHandleDrag(
    size_t index, Point p, std::optional<SelectionToolbarGeometry::BrushRotationHitTarget> markerEnd,
    std::optional<SelectionToolbarGeometry::ArrowLineHitTarget> arrowPart) {
    selectAnnotationAdoptingStyle(index);
    const CaptureAnnotation v = viewSpaceAnnotation(annotations_[index]);
    if (markerEnd) {
        setCurrentCursor(platform::Cursor(platform::StandardCursor::resizeUpDown));
        editGesture_.beginMarkerEndDrag(*markerEnd, v.markerLine);
        setInteractionMode(InteractionMode::resizingMarkerLine);
    } else if (arrowPart) {
        setCurrentCursor(sharedMoveCursor());
        if (*arrowPart != SelectionToolbarGeometry::ArrowLineHitTarget::body &&
            isSelectableByActiveTool(v.kind)) {
            editGesture_.beginArrowHandleDrag(*arrowPart, v.arrowLine);
            setInteractionMode(InteractionMode::resizingArrowLine);
        } else {
            beginAnnotationMove(index, p);
        }
    }
    closeAnnotationStyleMenus();
    setNeedsDisplay();
}

void SelectionOverlayView::closeAnnotationStyleMenus() {
    optionsToolbar_->closeMenus();
}

void SelectionOverlayView::handleGeneralAnnotatingPress(Point p) {
    const auto handle = hitTesting().selectedResizeHandle(p);
    const auto annotation = hitTesting().topmostToolAnnotationIndex(p);
    std::optional<OverlayResizeHandle> selectionHandle;
    if (configuration_.allowsSelectionGeometryEditing)
        selectionHandle =
            SelectionToolbarGeometry::shapeResizeHandle(p, *lockedSelectionRect_, kSelectionHandleTolerance);
    const bool movable = canMoveSelection(p);
    if (handle) {
        beginAnnotationResize(*handle);
        return;
    }
    if (annotation) {
        beginAnnotationBodyMove(*annotation, p);
        return;
    }
    if (selectionHandle) {
        selection_.beginResize(*selectionHandle);
    } else if (movable) {
        beginSelectionMove(p);
    } else {
        selectedAnnotationIndex_.reset();
        optionsToolbar_->closeStrokeStyleMenu();
        optionsToolbar_->closeCornerRadiusPanel();
        setNeedsDisplay();
    }
}

void SelectionOverlayView::beginAnnotationBodyMove(size_t index, Point p) {
    setCurrentCursor(sharedMoveCursor());
    selectAnnotationAdoptingStyle(index);
    beginAnnotationMove(index, p);
    optionsToolbar_->closeStrokeStyleMenu();
    optionsToolbar_->closeCornerRadiusPanel();
    setNeedsDisplay();
}

// Begins a drawing at a point (the tool has started its draft already).
void SelectionOverlayView::beginDrawing(Point p) {
    clearPendingTextEdit();
    selectedAnnotationIndex_.reset();
    annotationMove_.staticDrawingBounds.clear();
    bool plain = annotations_.size() >= 24 && eraserMasks_.empty();
    for (const CaptureAnnotation& a : annotations_) {
        annotationMove_.staticDrawingBounds[a.id] =
            CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(a))
                .intersection(bounds())
                .standardized();
        if (a.kind == K::magnifier || a.kind == K::mosaicStroke || a.kind == K::mosaicRectangle ||
            (configuration_.isTeachingPen && a.kind == K::marker)) {
            plain = false;
        }
    }
    annotationMove_.usesStaticTiles = plain;
    refreshAnnotationMoveTopOriginSnapshot(activeTool_.isMagnifier());
    setInteractionMode(InteractionMode::drawingShape);
    platform::systemLogf("tarnix overlay drawing started point=(%.0f, %.0f)", p.x, p.y);
}

bool SelectionOverlayView::canMoveSelection(Point p) const {
    if (!configuration_.allowsSelectionGeometryEditing || !lockedSelectionRect_) return false;
    if (activeTool_.isText()) {
        platform::systemLogf(
            "tarnix selection move blocked textTool=yes point=(%.0f, %.0f) mode=%s editing=%s pendingText=%s "
            "selected=%s",
            p.x, p.y, interactionModeName(interactionMode_),
            platform::indexLogText(textEditing_.editingTextAnnotationIndex()).c_str(),
            platform::indexLogText(textEditing_.pendingTextEditAnnotationIndex()).c_str(),
            platform::indexLogText(selectedAnnotationIndex_).c_str());
        return false;
    }
    if (hasErasedAnnotation() || activeTool_.isDrawing()) return false;
    if (SelectionToolbarGeometry::shapeResizeHandle(p, *lockedSelectionRect_, kSelectionHandleTolerance))
        return false;
    const Rect s = lockedSelectionRect_->standardized();
    if (!s.contains(p)) return false;
    const Rect area = selection_.layoutBounds(s).standardized();
    return std::fabs(area.width() - s.width()) > 0.5 || std::fabs(area.height() - s.height()) > 0.5;
}

std::optional<size_t> SelectionOverlayView::annotationIndexForActiveTool(Point p) const {
    if (isPointInToolbarArea(p)) return std::nullopt;
    if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
        isSelectableByActiveTool(annotations_[*selectedAnnotationIndex_].kind)) {
        const auto control = hitTesting().numberMarkControl(p);
        if (hitTesting().textDeleteHandleIndex(p) || hitTesting().selectedResizeHandle(p) ||
            (control && control->first == *selectedAnnotationIndex_))
            return selectedAnnotationIndex_;
    }
    if (auto index = hitTesting().rotationHandleIndex(p)) return index;
    return activeOverlayTool_ ? activeOverlayTool_->addressedAnnotationIndex(p) : std::nullopt;
}

// The view's side of drawing: the draft the layers draw (the active tool's), the area a draft
// change redisplays, dropping drafts, the undo entry of an added annotation, the active tool's
// style and which kinds belong to the active tool.

using platform::Point;
using platform::Rect;

// The active tool holds its own draft.
std::optional<CaptureAnnotation> SelectionOverlayView::draftAnnotation() const {
    return activeOverlayTool_ ? activeOverlayTool_->draftAnnotation() : std::nullopt;
}

Rect SelectionOverlayView::draftDirtyRect(const std::optional<CaptureAnnotation>& from,
                                          const std::optional<CaptureAnnotation>& to) const {
    return AnnotationGeometry::draftDirtyRect(from, to, lockedSelectionRect_, bounds());
}

void SelectionOverlayView::clearDrawingDrafts() {
    if (activeOverlayTool_) activeOverlayTool_->clearDraft();
}

void SelectionOverlayView::recordAnnotationAdded(size_t index) {
    if (index >= annotations_.size()) return;
    history_.record({AnnotationHistoryEntry::Add{annotations_[index], index}});
    document_.markEdited();
}

}  // namespace tarnix
