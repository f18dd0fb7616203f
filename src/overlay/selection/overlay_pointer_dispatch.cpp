// Presses, drags and releases of the primary button: choosing a region or a window, moving
// and resizing the locked selection, locking on release, and continuing the editing gesture a
// press began (drawing, moving, resizing, rotating annotations).

#include <cmath>

#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

const char* SelectionOverlayView::interactionModeName(InteractionMode mode) {
    using M = InteractionMode;
    switch (mode) {
        case M::selecting:
            return "selecting";
        case M::annotating:
            return "annotating";
        case M::drawingShape:
            return "drawingShape";
        case M::draggingToolbar:
            return "draggingToolbar";
        case M::draggingCornerRadius:
            return "draggingCornerRadius";
        case M::draggingTextOutlineWidth:
            return "draggingTextOutlineWidth";
        case M::draggingMosaicValue:
            return "draggingMosaicValue";
        case M::movingShape:
            return "movingShape";
        case M::movingSelection:
            return "movingSelection";
        case M::resizingShape:
            return "resizingShape";
        case M::resizingArrowLine:
            return "resizingArrowLine";
        case M::resizingMarkerLine:
            return "resizingMarkerLine";
        case M::rotatingBrush:
            return "rotatingBrush";
        case M::rotatingMosaicRectangle:
            return "rotatingMosaicRectangle";
        case M::resizingSelection:
            return "resizingSelection";
        case M::placingNumberMark:
            return "placingNumberMark";
        case M::erasingAnnotation:
            return "erasingAnnotation";
        case M::drawingEraserRectangle:
            return "drawingEraserRectangle";
    }
    return "unknown";
}

void SelectionOverlayView::mouseDown(const platform::MouseEvent& event) {
    if (scrollCaptureOverlayState_.isActive()) return;
    lastAnnotationEventTimestamp_ = event.timestamp;
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    const Point p = event.locationInWindow;
    platform::systemLogf("tarnix overlay mouseDown mode=%s point=(%.0f, %.0f)",
                         interactionModeName(interactionMode_), p.x, p.y);
    const SelectionGestureEdge before = selectionGestureEdge();
    clearTeachingPenToolbarAnchor(p);
    // A callback, a toolbar button or a tool may end the overlay and destroy this view; after
    // each of them the view is touched only while it is still alive.
    const std::weak_ptr<SelectionOverlayView*> alive = lifetime_;
    if (!isPointInToolbarArea(p)) {
        // Each callback runs from a copy, which outlives the view should the call end it.
        // The host hears of the annotation the press addresses: with the eraser also of none,
        // with the eyedropper never.
        if (const auto targetBegan = configuration_.annotationInteractionTargetBegan;
            targetBegan && !activeTool_.isColorSampler()) {
            const std::optional<size_t> target = annotationIndexForActiveTool(p);
            if (target || activeTool_.isEraser())
                targetBegan(target ? std::optional(annotations_[*target].id) : std::nullopt);
        }
        if (alive.expired()) return;
        if (const auto began = configuration_.annotationInteractionBegan) began();
        if (alive.expired()) return;
    }
    selection_.stopZoomAnimation();
    if (interactionMode_ != InteractionMode::selecting) {
        ++pointerPressSerial_;
        if (!dragPinnedImage(p)) handleAnnotatingMouseDown(event.clickCount, p, event.modifierFlags);
        if (alive.expired()) return;
        noteAnnotationGestureStart();
    } else {
        selection_.pressWhileSelecting(p);
    }
    // A press that begins a selection gesture changes little of the frame: the rubber band's
    // first marks, or the handles of an annotation deselected for a move or resize.
    const bool beganSelectionGesture =
        (before.mode == InteractionMode::selecting && interactionMode_ == InteractionMode::selecting) ||
        (before.mode == InteractionMode::annotating &&
         (interactionMode_ == InteractionMode::movingSelection ||
          interactionMode_ == InteractionMode::resizingSelection));
    if (beganSelectionGesture)
        redisplaySelectionGestureEdge(before);
    else
        setNeedsDisplay();
}

// A press that began moving, resizing or rotating the selected annotation keeps it as it was,
// for the history entry its release records.
void SelectionOverlayView::noteAnnotationGestureStart() {
    editGesture_.forgetStart();
    switch (interactionMode_) {
        case InteractionMode::movingShape:
        case InteractionMode::resizingShape:
        case InteractionMode::resizingArrowLine:
        case InteractionMode::resizingMarkerLine:
        case InteractionMode::rotatingMosaicRectangle:
            if (selectedAnnotationIndex_ && *selectedAnnotationIndex_ < annotations_.size())
                editGesture_.noteStart(annotations_[*selectedAnnotationIndex_]);
            break;
        default:
            break;
    }
}

bool SelectionOverlayView::dragPinnedImage(Point p) {
    if (!configuration_.pinnedImageDragBegan || interactionMode_ != InteractionMode::annotating ||
        isAnyToolActive() || isPointInToolbarArea(p) || !lockedSelectionRect_ ||
        !lockedSelectionRect_->standardized().contains(p)) {
        return false;
    }
    isPinnedImageDragInProgress_ = true;
    if (const auto began = configuration_.pinnedImageDragBegan) began(selection_.pointOnScreen(p));
    return true;
}

void SelectionOverlayView::mouseDragged(const platform::MouseEvent& event) {
    if (scrollCaptureOverlayState_.isActive()) return;
    lastAnnotationEventTimestamp_ = event.timestamp;
    const Point p = event.locationInWindow;
    if (isPinnedImageDragInProgress_) {
        const std::weak_ptr<SelectionOverlayView*> alive = lifetime_;
        if (const auto changed = configuration_.pinnedImageDragChanged) changed(selection_.pointOnScreen(p));
        if (!alive.expired()) setNeedsDisplay();
        return;
    }
    // options: the custom colour panel and the two style sliders follow the pointer.
    if (optionsToolbar_->dragCustomColorPanel(p)) {
        setNeedsDisplay();
        return;
    }
    if (interactionMode_ == InteractionMode::draggingCornerRadius) optionsToolbar_->dragCornerRadiusSlider(p);
    if (interactionMode_ == InteractionMode::draggingMosaicValue) optionsToolbar_->dragMosaicValueSlider(p);
    if (activeOverlayTool_ && activeOverlayTool_->mouseDragged(p, event.modifierFlags)) return;
    switch (interactionMode_) {
        case InteractionMode::selecting: {
            // The selection gestures redisplay only the bands their step changed.
            const SelectionAppearance before = selectionAppearance();
            selection_.dragRubberBand(p);
            redisplaySelectionChange(before);
            return;
        }
        case InteractionMode::annotating:
            if (const SelectionGestureEdge before = selectionGestureEdge(); dragWhileAnnotating(p)) {
                redisplaySelectionGestureEdge(before);
                return;
            }
            break;
        case InteractionMode::movingSelection: {
            const SelectionAppearance before = selectionAppearance();
            selection_.dragMove(p);
            redisplaySelectionChange(before);
            return;
        }
        case InteractionMode::resizingSelection: {
            const SelectionAppearance before = selectionAppearance();
            selection_.dragResize(p);
            redisplaySelectionChange(before);
            return;
        }
        case InteractionMode::draggingToolbar:  // toolbar
            mainToolbar_->drag(p);
            break;
        case InteractionMode::drawingShape:
            // The drawing tool steps its own draft; nothing is drawn once it went off.
            return;
        case InteractionMode::resizingArrowLine:
            editGesture_.dragArrowHandle(p);
            break;
        case InteractionMode::movingShape:
        case InteractionMode::resizingShape:
        case InteractionMode::resizingMarkerLine:
        case InteractionMode::rotatingMosaicRectangle:
            dragAnnotationGesture(p);
            return;
        default:
            return;
    }
    setNeedsDisplay();
}

// One step of a move, resize, marker-end drag or rotation; only the damage of the step is
// redisplayed (the whole view when no editable annotation was selected).
void SelectionOverlayView::dragAnnotationGesture(Point p) {
    if (interactionMode_ == InteractionMode::movingShape) {
        if (const auto damage = moveSelectedAnnotation(p); damage && !damage->isNull())
            setNeedsDisplayInRect(*damage);
        return;
    }
    const std::optional<size_t> index = selectedAnnotationIndex_;
    const std::optional<CaptureAnnotation> before = hitTesting().selectedEditableAnnotation();
    switch (interactionMode_) {
        case InteractionMode::resizingShape:
            editGesture_.resize(p);
            break;
        case InteractionMode::resizingMarkerLine:
            resizeSelectedMarkerLine(p);
            break;
        default:
            rotateSelectedMosaicRectangle(p);
            break;
    }
    if (!before || !index || *index >= annotations_.size()) {
        setNeedsDisplay();
        return;
    }
    const Rect damage = annotationChangeDirtyRect(*before, annotations_[*index], *index);
    if (!damage.isNull()) setNeedsDisplayInRect(damage);
}

void SelectionOverlayView::adoptDrawnStyle(const CaptureAnnotation& drawn) {
    toolSettings_.currentStyle = drawn.style;
    if (drawn.kind != CaptureAnnotationKind::magnifier) {
        toolSettings_.currentShapeKind = drawn.kind;
        if (activeTool_.isDrawing()) setActiveTool(ActiveTool::drawing(drawn.kind));
    } else {
        toolSettings_.style(OptionsToolbarKind::magnifier) = drawn.style;
    }
    storeCurrentStyleForActiveTool();
    history_.discardRedo();
    document_.markEdited();
}

// The frame forgets what it kept unchanged during the drawing.
void SelectionOverlayView::endDrawing() {
    annotationMove_.clear();
}

// A drag whose press began nothing moves the selection when it can: whether it began.
bool SelectionOverlayView::dragWhileAnnotating(Point p) {
    beginSelectionMove(p);
    if (interactionMode_ != InteractionMode::movingSelection) return false;
    selection_.dragMove(p);
    return true;
}

void SelectionOverlayView::mouseUp(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    platform::systemLogf("tarnix overlay mouseUp mode=%s point=(%.0f, %.0f)",
                         interactionModeName(interactionMode_), p.x, p.y);
    const std::weak_ptr<SelectionOverlayView*> alive = lifetime_;
    const SelectionGestureEdge before = selectionGestureEdge();
    // options: a slider or colour drag takes its release point last.
    if (optionsToolbar_->dragCustomColorPanel(p)) optionsToolbar_->endCustomColorPanelDrag();
    if (interactionMode_ == InteractionMode::draggingCornerRadius) optionsToolbar_->dragCornerRadiusSlider(p);
    if (interactionMode_ == InteractionMode::draggingMosaicValue) optionsToolbar_->dragMosaicValueSlider(p);
    if (isPinnedImageDragInProgress_) {
        isPinnedImageDragInProgress_ = false;
        if (const auto dragEnded = configuration_.pinnedImageDragEnded) dragEnded();
        if (alive.expired()) return;
        closingRefresh(p);
    } else if (activeOverlayTool_ && activeOverlayTool_->mouseUp(p, event.modifierFlags)) {
        // The active tool's own release (the colour sampler's sample, the eraser's rectangle).
    } else {
        switch (interactionMode_) {
            case InteractionMode::selecting:
                lockOnRelease(p, before);
                break;
            case InteractionMode::annotating:
                closingRefresh(p);
                break;
            case InteractionMode::movingSelection:
                selection_.endMove();
                setInteractionMode(InteractionMode::annotating);
                updateColorSample(p);
                closingGestureRefresh(p, before);
                break;
            case InteractionMode::resizingSelection:
                selection_.endResize();
                setInteractionMode(InteractionMode::annotating);
                closingGestureRefresh(p, before);
                break;
            case InteractionMode::draggingToolbar:  // toolbar
                mainToolbar_->endDrag(p);
                break;
            case InteractionMode::drawingShape:
                // A drawing whose tool went off during the drag: the tool took its draft along.
                endDrawing();
                setInteractionMode(InteractionMode::annotating);
                closingRefresh(p);
                break;
            case InteractionMode::resizingArrowLine:
                editGesture_.dragArrowHandle(p);
                endAnnotationGesture();
                setInteractionMode(InteractionMode::annotating);
                closingRefresh(p);
                break;
            case InteractionMode::movingShape:
            case InteractionMode::resizingShape:
            case InteractionMode::resizingMarkerLine:
            case InteractionMode::rotatingMosaicRectangle:
                endAnnotationGesture();
                // A text dragged from its live editor: the hidden editor goes now.
                textEditing_.finishForwardedTextDrag();
                setInteractionMode(InteractionMode::annotating);
                closingRefresh(p);
                break;
            default:
                setInteractionMode(InteractionMode::annotating);
                closingRefresh(p);
                break;
        }
    }
    // Locking may have finished the selection at once (an automatic action), and the host
    // may have ended the overlay with it.
    if (alive.expired()) return;
    if (const auto ended = configuration_.annotationInteractionEnded) ended();
}

void SelectionOverlayView::closingRefresh(Point p) {
    updateCursor(p);
    setNeedsDisplay();
}

// The cursor and what a selection gesture's release changed.
void SelectionOverlayView::closingGestureRefresh(Point p, const SelectionGestureEdge& before) {
    updateCursor(p);
    redisplaySelectionGestureEdge(before);
}

void SelectionOverlayView::lockOnRelease(Point p, const SelectionGestureEdge& before) {
    const char* line = selection_.lockOnRelease(p);
    if (line == nullptr) {
        // No usable rectangle (a click where no window is offered, a band under 8 pt either
        // way): the user's cancel, handed back as no result. The host may end the overlay and
        // this view with it, so nothing is touched afterwards.
        if (selectionDidFinish) {
            auto callback = selectionDidFinish;
            callback(std::nullopt);
        }
        return;
    }
    fitWatermarksToSelection();
    setInteractionMode(InteractionMode::annotating);
    setFocus();
    if (configuration_.automaticSelectionAction) {
        finishSelection(*configuration_.automaticSelectionAction);
        return;
    }
    updateColorSample(p);
    const Rect locked = *lockedSelectionRect_;
    platform::systemLogf(line, locked.minX(), locked.minY(), locked.width(), locked.height());
    closingGestureRefresh(p, before);
}

// The pointer without a button: the offered window, the cursor, the tooltip, the pointer
// leaving the view and modifier changes; the wheel, the pinch and the right button.

void SelectionOverlayView::mouseMoved(const platform::MouseEvent& event) {
    lastAnnotationEventTimestamp_ = event.timestamp;
    const Point p = event.locationInWindow;
    updateRevealedNumberControls(p);
    if (activeOverlayTool_) activeOverlayTool_->mouseMoved(p, event.modifierFlags);
    if (const SelectionAppearance before = selectionAppearance(); selection_.updateWindowHover(p))
        redisplaySelectionChange(before);
    updateCursor(p);
    // toolbar: the tooltip of the control under the pointer.
    auto tooltip = mainToolbar_->tooltipAt(p);
    if (tooltip != mainToolbar_->hoveredTooltip()) {
        mainToolbar_->setHoveredTooltip(std::move(tooltip));
        setNeedsDisplay();
    }
    updateColorSample(p);
}

void SelectionOverlayView::updateCursor(Point p) {
    const OverlayCursorStyle style = cursorStyle(p);
    CursorStyleContext context;
    context.strokeColor = toolSettings_.currentStyle.strokeColor;
    context.strokeWidth = toolSettings_.currentStyle.strokeWidth;
    if (style == OverlayCursorStyle::numberMark)
        context.nextNumber = numberMarks_.nextSequenceNumber(annotations_, 0, true);
    setCurrentCursor(cursorForStyle(style, context));
}

void SelectionOverlayView::refreshCursor() {
    if (overlayWindow_ == nullptr) return;
    const Point p = mouseLocationOutsideOfEventStream();
    if (bounds().contains(p))
        updateCursor(p);
    else
        setCurrentCursor(platform::Cursor(platform::StandardCursor::arrow));
}

void SelectionOverlayView::mouseExited() {
    commitNumberEditing();
    numberMarks_.setRevealedNumberControlsIndex(std::nullopt);
    mainToolbar_->setHoveredTooltip(std::nullopt);  // toolbar
    selection_.clearWindowHover();
    setCurrentCursor(platform::Cursor(platform::StandardCursor::arrow));
    setNeedsDisplay();
}

void SelectionOverlayView::flagsChanged(uint64_t modifierFlags) {
    using namespace platform::modifier_flag;
    const uint64_t m = modifierFlags & (shift | control | option | command);
    // While the colour sampler shows a colour, Shift switches its value format and nothing else.
    const bool samplerShowsColor =
        colorSamplerLoupe_->sampledColor() || colorSamplerLoupe_->sampledPointerPoint();
    if (m != 0) {
        // While a text is edited Shift only types capitals: the editor takes the keys typed
        // between its press and release, which this view never sees.
        pinnedImageToolbarShiftShortcutCandidate_ =
            m == shift && !samplerShowsColor && !isPinnedImageDragInProgress_ &&
            !isEditingTextOrWatermark() && static_cast<bool>(configuration_.pinnedImageToolbarToggleHandler);
    } else if (pinnedImageToolbarShiftShortcutCandidate_) {
        pinnedImageToolbarShiftShortcutCandidate_ = false;
        configuration_.pinnedImageToolbarToggleHandler();
    } else {
        pinnedImageToolbarShiftShortcutCandidate_ = false;
    }
    if ((m & shift) != 0 && !wasShiftDown_) colorSamplerLoupe_->toggleCopyMode();
    wasShiftDown_ = (m & shift) != 0;
}

void SelectionOverlayView::scrollWheel(const platform::ScrollWheelEvent& event) {
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    const Point p = event.locationInWindow;
    const double delta = event.deltaY;
    // options: the wheel over an open text list scrolls the list.
    if (optionsToolbar_->scrollTextDropdown(delta, p)) return;
    if (configuration_.longImageScrollHandler) {
        configuration_.longImageScrollHandler(delta);
        return;
    }
    if (configuration_.pinnedImageScaleHandler && delta != 0) {
        configuration_.pinnedImageScaleHandler(delta > 0 ? 1.08 : 0.92, selection_.pointOnScreen(p));
        return;
    }
    selection_.zoom(delta, p);
}

void SelectionOverlayView::magnify(double magnification, Point location) {
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    selection_.zoom(magnification * 60, location);
}

void SelectionOverlayView::rightMouseDown(const platform::MouseEvent& event) {
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    // toolbar: a right click summons the presentation pen's palette, or sends it away.
    if (configuration_.isTeachingPen) {
        mainToolbar_->setTeachingPenAnchor(mainToolbar_->teachingPenAnchor()
                                               ? std::nullopt
                                               : std::optional<platform::Point>(event.locationInWindow));
        mainToolbar_->setHoveredTooltip(std::nullopt);
        optionsToolbar_->closePopups();
        refreshCursor();
        setNeedsDisplay();
        return;
    }
    if (configuration_.pinnedImageContextMenuHandler) {
        // A copy: the menu's action may end the overlay and its configuration with it.
        const auto handler = configuration_.pinnedImageContextMenuHandler;
        handler(selection_.pointOnScreen(event.locationInWindow));
    }
}

}  // namespace tarnix
