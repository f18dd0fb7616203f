// The view's side of editing existing annotations: the pointer mode, the cursor, the menus and
// the layer caches around each step of editGesture_; what the gesture edits of the view and how
// the view settles after undo, redo, clear all, a deletion or an eraser mask (EditTarget, for
// editGesture_ and editCommands_); the area each change of an annotation redisplays; and the
// eraser masks as the view draws them.

#include <algorithm>
#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/magnifier.h"
#include "annotation/number_mark.h"
#include "overlay/document/eraser_mask_index.h"
#include "overlay/selection/overlay_view_edit_target.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// ---- what the gesture edits ------------------------------------------------------------------

const std::vector<CaptureAnnotation>& SelectionOverlayView::EditTarget::editedAnnotations() const {
    return view_.annotations_;
}

// A selected annotation that may not be edited is reported as no selection, so the gesture has a
// single case to test.
std::optional<size_t> SelectionOverlayView::EditTarget::editableSelectedIndex() const {
    const auto& selected = view_.selectedAnnotationIndex_;
    return selected && view_.isAnnotationEditable(*selected) ? selected : std::nullopt;
}

std::optional<Rect> SelectionOverlayView::EditTarget::editSelectionRect() const {
    return view_.lockedSelectionRect_;
}

Rect SelectionOverlayView::EditTarget::editBounds() const {
    return view_.bounds();
}

// The flag is up only for the length of the changeAnnotation call, so what that call sets off in
// the view can tell a step of a move from a lasting edit.
void SelectionOverlayView::EditTarget::changeEditedAnnotation(
    size_t index, const std::function<void(CaptureAnnotation&)>& change, bool moving) {
    view_.isApplyingTransientAnnotationMove_ = moving;
    view_.document_.changeAnnotation(index, change);
    view_.isApplyingTransientAnnotationMove_ = false;
}

// The current style follows a resize of any kind. Text and number marks also have a stored style
// of their own, which gets the same value so that the two agree.
void SelectionOverlayView::EditTarget::adoptResizedStyle(CaptureAnnotationKind kind,
                                                         const CaptureAnnotationStyle& style) {
    view_.toolSettings_.currentStyle = style;
    if (kind == CaptureAnnotationKind::text) view_.toolSettings_.style(OptionsToolbarKind::text) = style;
    if (kind == CaptureAnnotationKind::numberSequence)
        view_.toolSettings_.style(OptionsToolbarKind::number) = style;
}

void SelectionOverlayView::EditTarget::recordGestureEdit(const CaptureAnnotation& before) {
    view_.recordAnnotationEdit(before);
}

void SelectionOverlayView::EditTarget::discardRedo() {
    view_.history_.discardRedo();
}

// The selection is settled first, because the test further down reads the index that
// settleAfterHistoryChange has just set or cleared.
void SelectionOverlayView::EditTarget::settleHistoryStep(const HistoryStepResult& step) {
    settleAfterHistoryChange(step.kinds, step.selecting, step.numberGroupIDs);
    // A restyle taken back or made again leaves its annotation selected; the options toolbar
    // then shows that annotation's style, as after a click on it. Otherwise it would show the
    // style from before the step, and a toggle (bold, italic, fill) pressed next would only
    // set what the annotation already has.
    if (step.changedInPlace && view_.selectedAnnotationIndex_)
        view_.selectAnnotationAdoptingStyle(*view_.selectedAnnotationIndex_);
}

// Brings the view in line with a list that a history step has changed: edits under way end,
// numbers and caches of the kinds touched are renewed, and the selection is chosen anew. kinds
// decides which of these parts run.
void SelectionOverlayView::EditTarget::settleAfterHistoryChange(
    const std::vector<CaptureAnnotationKind>& kinds, std::optional<size_t> selecting,
    const std::optional<NumberGroupIDs>& numberGroupIDs) {
    SelectionOverlayView& v = view_;
    v.document_.markEdited();
    // The number and text edits refer to annotations by index, and the step may have shifted
    // those. They are forgotten, not committed, so no typed value lands on another annotation.
    v.clearNumberEditingState();
    v.clearPendingTextEdit();
    v.textEditing_.forgetTextEdit();
    auto has = [&](CaptureAnnotationKind kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    if (has(CaptureAnnotationKind::numberSequence)) {
        // With no group IDs given, the list holds just the empty ID, so the marks without a group
        // are renumbered. Groups set to manual keep their numbers.
        const NumberGroupIDs groups =
            numberGroupIDs && !numberGroupIDs->empty() ? *numberGroupIDs : NumberGroupIDs{std::nullopt};
        for (const auto& group : groups)
            if (!v.isNumberGroupManual(group)) v.renumberNumberGroup(group);
        v.numberMarks_.setRevealedNumberControlsIndex(std::nullopt);
        v.refreshCursor();
    }
    if (has(CaptureAnnotationKind::mosaicStroke) || has(CaptureAnnotationKind::mosaicRectangle))
        v.annotationLayers_.resetMosaicCaches();
    // The suggested annotation is selected only if it can be edited and belongs to the active
    // tool; otherwise nothing stays selected, so an old index cannot point at a different
    // annotation.
    if (selecting && v.isAnnotationEditable(*selecting) &&
        v.isSelectableByActiveTool(v.annotations_[*selecting].kind))
        v.selectedAnnotationIndex_ = selecting;
    else
        v.selectedAnnotationIndex_.reset();
    v.optionsToolbar_->closeMenus();
}

// Selects the last annotation left, if the active tool can take it: with five left, index 4. The
// empty test comes first because size() - 1 would wrap round to a huge index on an empty list.
void SelectionOverlayView::EditTarget::unrecordedUndoDidRemove(const CaptureAnnotation& removed) {
    SelectionOverlayView& v = view_;
    if (!v.annotations_.empty() && v.isAnnotationEditable(v.annotations_.size() - 1) &&
        v.isSelectableByActiveTool(v.annotations_.back().kind)) {
        v.selectedAnnotationIndex_ = v.annotations_.size() - 1;
    } else {
        v.selectedAnnotationIndex_.reset();
    }
    if (isRedaction(removed.kind)) v.annotationLayers_.resetMosaicCaches();
}

// Those who follow the history are told last, after the watermarks have been fitted to the
// selection.
void SelectionOverlayView::EditTarget::historyDidStep() {
    view_.fitWatermarksToSelection();
    view_.setNeedsDisplay();
    view_.notifyAnnotationHistoryChanged();
}

// Only number-type marks hand on their group as the one to continue; other annotations leave the
// continued group as it was.
void SelectionOverlayView::EditTarget::annotationWillBeDeleted(const CaptureAnnotation& annotation) {
    if (!number_marks::isNumberTypeMark(annotation)) return;
    view_.numberMarks_.continueGroup(annotation.numberSequenceGroupID);
}

// Everything held by index is dropped before the renumbering. Unlike settleAfterHistoryChange,
// this does not ask whether the group is manual: the caller decides that through renumbering,
// which matters for number marks only.
void SelectionOverlayView::EditTarget::annotationDidDelete(const CaptureAnnotation& removed,
                                                           bool renumbering) {
    SelectionOverlayView& v = view_;
    v.selectedAnnotationIndex_.reset();
    v.clearNumberEditingState();
    v.clearPendingTextEdit();
    v.textEditing_.forgetTextEdit();
    v.closeAnnotationStyleMenus();
    v.document_.markEdited();
    if (removed.kind == CaptureAnnotationKind::numberSequence) {
        if (renumbering) v.renumberNumberGroup(removed.numberSequenceGroupID);
        v.numberMarks_.setRevealedNumberControlsIndex(std::nullopt);
        v.refreshCursor();
    } else if (isRedaction(removed.kind)) {
        v.annotationLayers_.resetMosaicCaches();
    }
    v.setNeedsDisplay();
}

// A mask the eraser rectangle made: the selection of an annotation and the edits under way end.
void SelectionOverlayView::EditTarget::eraserMaskDidAdd() {
    view_.selectedAnnotationIndex_.reset();
    view_.clearNumberEditingState();
    view_.textEditing_.forgetTextEdit();
    view_.annotationLayers_.resetMosaicCaches();
}

void SelectionOverlayView::EditTarget::redisplayAll() {
    view_.setNeedsDisplay();
}

// ---- history and deletion -------------------------------------------------------------------

bool SelectionOverlayView::deleteSelectedAnnotation() {
    return editCommands_.deleteSelectedAnnotation(hitTesting(), numberMarks_.revealedNumberControlsIndex());
}

void SelectionOverlayView::recordAnnotationEdit(const CaptureAnnotation& before) {
    // Every step of one slider drag carries the serial of the same pointer press, which marks the
    // steps as belonging together. Other edits carry none and stand alone.
    const bool sliderDrag = interactionMode_ == InteractionMode::draggingCornerRadius ||
                            interactionMode_ == InteractionMode::draggingTextOutlineWidth ||
                            interactionMode_ == InteractionMode::draggingMosaicValue;
    editCommands_.recordEdit(before, sliderDrag ? std::optional(pointerPressSerial_) : std::nullopt);
}

// ---- eraser masks as the view draws them ----------------------------------------------------

void SelectionOverlayView::eraserMasksDidChange() {
    // Rebuilt as a whole after each change of the masks; selectAnnotationAdoptingStyle looks
    // annotations up here and refuses those that have a mask.
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    annotationLayers_.invalidateEraserComposites(true);
}

bool SelectionOverlayView::isDrawnByTextEditor(const CaptureAnnotation& a) const {
    return textEditing_.isDrawnByTextEditor(a);
}

// Turns masks stored relative to the selection's corner into view coordinates counted from the
// top. In a view 600 high with the selection at y 100, a mask from y 50 to 80 moves to 150 to 180
// and gets a top of 600 - 180 = 420.
std::vector<EraserMask> SelectionOverlayView::topOriginEraserMasks() const {
    std::vector<EraserMask> result;
    result.reserve(eraserMasks_.size());
    const double height = bounds().height();
    // Each mask is a copy, so rewriting its rectangle leaves the stored masks in selection
    // coordinates.
    for (EraserMask mask : eraserMasks_) {
        Rect r = mask.rect.standardized();
        if (lockedSelectionRect_) r = r.offsetBy(lockedSelectionRect_->minX(), lockedSelectionRect_->minY());
        mask.rect = Rect(r.minX(), height - r.maxY(), r.width(), r.height());
        result.push_back(std::move(mask));
    }
    return result;
}

// ---- resize ---------------------------------------------------------------------------------

void SelectionOverlayView::beginAnnotationResize(OverlayResizeHandle handle) {
    // Must come before the log call, which reads the start rectangle back from the gesture.
    editGesture_.beginResize(handle);
    annotationLayers_.beginMosaicGeometryEditing();
    setInteractionMode(InteractionMode::resizingShape);
    const std::optional<Rect>& startRect = editGesture_.resizeStartRect();
    // The temporary strings last until the end of this call, so the character pointers taken from
    // them stay valid while the line is formatted.
    platform::systemLogf(
        "tarnix annotation resize begin handle=%s selected=%s rect=%s", resizeHandleName(handle),
        selectedAnnotationIndex_ ? std::to_string(*selectedAnnotationIndex_).c_str() : "none",
        (startRect ? platform::rectFrameLogText(*startRect) : "nil").c_str());
    optionsToolbar_->closeStrokeStyleMenu();
    optionsToolbar_->closeCornerRadiusPanel();
}

// ---- move -----------------------------------------------------------------------------------

bool SelectionOverlayView::canUseStaticTilesForMove(std::optional<size_t> excluding) const {
    // The cells pay off only with many annotations, and eraser masks rule them out: 23
    // annotations, or 30 with one mask, are drawn the ordinary way.
    if (annotations_.size() < 24 || !eraserMasks_.empty()) return false;
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const CaptureAnnotationKind kind = annotations_[i].kind;
        if (configuration_.isTeachingPen && kind == CaptureAnnotationKind::marker) return false;
        // A redaction depends on the picture beneath it, which a moving annotation may change, so
        // a still copy could go stale. This holds even when the redaction is the one being moved.
        if (isRedaction(kind)) return false;
        // A magnifier also shows what lies beneath it, so only the moved one, which stays out of
        // the cells, is accepted. With an empty excluding the comparison is true for every index,
        // and any magnifier rules the cells out.
        if (kind == CaptureAnnotationKind::magnifier && i != excluding) return false;
    }
    return true;
}

// Prepares all that the steps of a move reuse: the magnifier's source picture, the choice of
// static cells, the bounds of the other annotations and the flipped snapshot. The interaction mode
// changes only once the gesture has begun.
void SelectionOverlayView::beginAnnotationMove(size_t index, Point point) {
    if (index >= annotations_.size()) return;
    clearPendingTextEdit();
    // A reference into the list, taken after the pending text edit is cleared and used down to the
    // log call; nothing in between may add or remove annotations.
    const CaptureAnnotation& moved = annotations_[index];
    // Clears the picture left by an earlier move, so one exists only while a magnifier moves.
    annotationLayers_.setMovingMagnifierSourceImage(std::nullopt);
    if (moved.kind == CaptureAnnotationKind::magnifier)
        annotationLayers_.setMovingMagnifierSourceImage(annotationLayers_.cachedMagnifierSourceImage(moved));
    annotationMove_.usesStaticTiles = canUseStaticTilesForMove(index);
    annotationMove_.staticDrawingBounds.clear();
    // The others stay put, so their bounds are measured once, clipped to the view. The moved
    // annotation gets no entry because its bounds change with each step.
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (i == index) continue;
        annotationMove_.staticDrawingBounds[annotations_[i].id] =
            CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(annotations_[i]))
                .intersection(bounds())
                .standardized();
    }
    // The flipped copies are needed only where masks, magnifiers or redactions take part; plain
    // shapes go without them.
    const bool needsTopOrigin =
        !eraserMasks_.empty() ||
        std::any_of(annotations_.begin(), annotations_.end(), [](const CaptureAnnotation& a) {
            return a.kind == CaptureAnnotationKind::magnifier || isRedaction(a.kind);
        });
    refreshAnnotationMoveTopOriginSnapshot(needsTopOrigin);
    editGesture_.beginMove(index, point);
    if (isRedaction(moved.kind)) annotationLayers_.beginMosaicGeometryEditing();
    setInteractionMode(InteractionMode::movingShape);
    const std::optional<Rect>& startRect = editGesture_.moveStartRect();
    const Point offset = editGesture_.moveOffset();
    platform::systemLogf(
        "tarnix annotation move begin index=%zu kind=%s point=(%.0f, %.0f) rect=%s offset=(%.0f, %.0f)",
        index, annotationKindName(moved.kind), point.x, point.y,
        (startRect ? platform::rectFrameLogText(*startRect) : "nil").c_str(), offset.x, offset.y);
}

// Keeps a copy of the annotations and masks in view coordinates counted from the top. The former
// snapshot goes even when no new one is wanted, so none outlives its gesture. During a move,
// moveSelectedAnnotation replaces the moved entry alone.
void SelectionOverlayView::refreshAnnotationMoveTopOriginSnapshot(bool taking) {
    annotationMove_.clearTopOrigin();
    if (!taking) return;
    const std::optional<size_t> editedIndex = textEditing_.editingTextAnnotationIndex();
    const std::optional<CaptureAnnotation> edited = editedIndex && *editedIndex < annotations_.size()
                                                        ? std::optional(annotations_[*editedIndex])
                                                        : std::nullopt;
    for (const CaptureAnnotation& a : annotations_) {
        if (suppressedAnnotationIDs_.contains(a.id)) continue;
        // Text that the open editor is showing itself is left out, or it would appear twice. It is
        // recognised by equal kind, rectangle and text.
        if (edited && textEditing_.textEditorShowsVisibleText() && a.kind == CaptureAnnotationKind::text &&
            edited->kind == CaptureAnnotationKind::text && a.rect == edited->rect && a.text == edited->text) {
            continue;
        }
        // The size before the push is the index the new entry will get. Left-out annotations make
        // it differ from the index in annotations_: if number 2 is skipped, number 3 is stored at
        // 2.
        annotationMove_.topOriginIndexByID[a.id] = annotationMove_.topOriginAnnotations.size();
        annotationMove_.topOriginAnnotations.push_back(
            viewSpaceAnnotation(a).flippedVertically(bounds().height()));
    }
    annotationMove_.topOriginEraserMasks = topOriginEraserMasks();
}

// Returns the area to redisplay, or nothing when the gesture cannot move or the step yields no
// change.
std::optional<Rect> SelectionOverlayView::moveSelectedAnnotation(Point point) {
    if (!editGesture_.canMove()) return std::nullopt;
    setCurrentCursor(sharedMoveCursor());
    const auto step = editGesture_.move(point);
    if (!step) return std::nullopt;
    // There is no entry when the snapshot was not taken or the annotation was left out of it, so
    // the lookup may fail without harm to the move.
    if (auto it = annotationMove_.topOriginIndexByID.find(step->after.id);
        it != annotationMove_.topOriginIndexByID.end()) {
        annotationMove_.topOriginAnnotations[it->second] =
            step->viewSpace.flippedVertically(bounds().height());
    }
    annotationLayers_.invalidateEraserComposites(false);
    // Both states are passed, so the place the annotation leaves is redrawn along with the one it
    // reaches.
    return annotationChangeDirtyRect(step->before, step->after, step->index);
}

// ---- marker ends and rotation ---------------------------------------------------------------

void SelectionOverlayView::resizeSelectedMarkerLine(Point point) {
    if (editGesture_.dragMarkerEnd(point))
        setCurrentCursor(platform::Cursor(platform::StandardCursor::resizeUpDown));
}

void SelectionOverlayView::rotateSelectedMosaicRectangle(Point point) {
    // Asks for the whole view, not for an area from annotationChangeDirtyRect, and only when the
    // gesture reports that the step took effect.
    if (editGesture_.rotate(point)) setNeedsDisplay();
}

// Drops what the gesture had prepared before ending it. The document is marked as edited without
// checking that anything moved, and the whole view is redrawn in place of the partial areas used
// during a move.
void SelectionOverlayView::endAnnotationGesture() {
    annotationMove_.clear();
    annotationLayers_.setMovingMagnifierSourceImage(std::nullopt);
    pruneAnnotationCaches(false);
    editGesture_.end();
    document_.markEdited();
    setNeedsDisplay();
}

// ---- damage area ----------------------------------------------------------------------------

Rect SelectionOverlayView::annotationChangeDirtyRect(const CaptureAnnotation& from,
                                                     const CaptureAnnotation& to, size_t index) const {
    // What an annotation covers on screen with its rotation knob and, for a number mark, its
    // controls.
    auto decoratedDrawingBounds = [this](const CaptureAnnotation& annotation) {
        Rect area = clippedDrawingBounds(annotation);
        // The knob sits outside the shape's own bounds, so a square of 16 points around it is
        // added: a knob at (100, 200) covers x 92 to 108 and y 192 to 208.
        if (auto knob = AnnotationGeometry::rotationKnobPosition(viewSpaceAnnotation(annotation)))
            area = area.unionWith(Rect(knob->x - 8, knob->y - 8, 16, 16));
        if (annotation.kind != CaptureAnnotationKind::numberSequence) return area;
        const CaptureAnnotation a = viewSpaceAnnotation(annotation);
        // A negative inset grows the rectangle, here by 4 points on each side. The controls around
        // the mark are joined on next, those without a rectangle being skipped.
        area = area.unionWith(a.rect.standardized().insetBy(-4, -4));
        for (auto control :
             {NumberMarkControl::remove, NumberMarkControl::resize, NumberMarkControl::increment,
              NumberMarkControl::decrement, NumberMarkControl::restartNumbering}) {
            if (auto r = AnnotationGeometry::numberMarkControlRect(a, control)) area = area.unionWith(*r);
        }
        return area.insetBy(-1, -1);
    };
    Rect dirty = decoratedDrawingBounds(from).unionWith(decoratedDrawingBounds(to));
    // Only annotations above the changed one can show it through themselves. Going upwards lets
    // the area grow in a chain: a change over x 0 to 50 meets a redaction at 40 to 120, the area
    // becomes 0 to 120, and a later magnifier whose source starts at 110 is then caught too.
    for (size_t i = index + 1; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if (isRedaction(a.kind)) {
            const Rect drawn = clippedDrawingBounds(a);
            if (drawn.intersects(dirty)) dirty = dirty.unionWith(drawn);
        } else if (a.kind == CaptureAnnotationKind::magnifier) {
            // What counts for a magnifier is the area it reads, not where its lens lies. If that
            // source meets the changed area, the lens is added, though it may be some way off.
            const Rect r = viewSpaceAnnotation(a).rect.standardized();
            // Written as a negated comparison so that a width or height that is not a number is
            // skipped as well as zero.
            if (!(r.width() > 0) || !(r.height() > 0)) continue;
            const auto geometry = CaptureAnnotationRenderer::magnifierGeometry(
                r, a.magnifierZoom.value_or(2), bounds(), CaptureAnnotationRenderer::kMagnifierSourceShift,
                0);
            if (!geometry) continue;
            Rect source = geometry->source.intersection(bounds());
            if (source.isNull()) continue;
            // Clipped a second time because rounding to whole points can push the area past the
            // view's edge.
            source = source.integral().intersection(bounds());
            if (source.isNull() || !(source.width() > 0) || !(source.height() > 0)) continue;
            if (source.intersects(dirty)) dirty = dirty.unionWith(clippedDrawingBounds(a));
        }
    }
    const Rect clipped = dirty.intersection(bounds());
    return clipped.isNull() ? clipped : clipped.integral();
}

// The view's side of number marks: the numbering rules on the document (used after deletions
// and history steps whatever tool is on), the controls the pointer reveals, selecting an
// annotation with the adoption of its style (every tool's), and the number tool's edit as the
// rest of the view sees it. The number tool's press, placing, stepping and editing are the
// NumberMarkTool's.

using platform::Point;
using platform::Rect;
namespace nm = number_marks;

bool SelectionOverlayView::isNumberGroupManual(const nm::GroupID& group) const {
    return nm::isGroupManual(annotations_, group);
}

void SelectionOverlayView::renumberNumberGroup(const nm::GroupID& group) {
    document_.editAnnotations(
        [&](std::vector<CaptureAnnotation>& list) { return nm::renumberGroup(list, group); });
}

// A group marked this way is passed over by the renumbering in settleAfterHistoryChange.
void SelectionOverlayView::markNumberGroupManual(const nm::GroupID& group) {
    document_.editAnnotations(
        [&](std::vector<CaptureAnnotation>& list) { return nm::markGroupManual(list, group); });
}

bool SelectionOverlayView::canStepSelectedNumberMark(int delta) const {
    if (!selectedAnnotationIndex_) return false;
    return nm::canStep(annotations_, *selectedAnnotationIndex_, delta);
}

// Tells whether the pointer is near enough to keep a mark's controls showing: within 20 points of
// the mark or 8 of a control. A mark from x 100 to 130 thus reaches from 80 to 150, which lets the
// pointer cross the gap to the controls without losing them.
bool SelectionOverlayView::numberMarkControlsRegion(const CaptureAnnotation& mark, Point p) const {
    if (mark.kind != CaptureAnnotationKind::numberSequence) return false;
    const Rect view = viewSpaceAnnotation(mark).rect.standardized();
    if (view.insetBy(-20, -20).contains(p)) return true;
    for (NumberMarkControl control : nm::kAllControls) {
        if (auto rect = AnnotationGeometry::numberMarkControlRect(viewSpaceAnnotation(mark), control);
            rect && rect->insetBy(-8, -8).contains(p))
            return true;
    }
    return false;
}

// Leaving the region of a mark whose number is being typed commits that number. After that, the
// mark under the pointer is revealed, and failing one, the mark already shown stays revealed as
// long as the pointer is in its region.
void SelectionOverlayView::updateRevealedNumberControls(Point p) {
    if (const std::optional<size_t> edited = editingNumberAnnotationIndex();
        edited && *edited < annotations_.size() && !numberMarkControlsRegion(annotations_[*edited], p))
        commitNumberEditing();
    const std::optional<size_t> shown = numberMarks_.revealedNumberControlsIndex();
    std::optional<size_t> revealed = hitTesting().numberMarkIndex(p);
    if (!revealed && shown && *shown < annotations_.size() &&
        numberMarkControlsRegion(annotations_[*shown], p))
        revealed = shown;
    // Returning here spares a redraw for each pointer move that changes nothing.
    if (revealed == shown) return;
    numberMarks_.setRevealedNumberControlsIndex(revealed);
    setNeedsDisplay();
}

// Selects an annotation, switches to the tool of its kind and takes its settings over into the
// toolbar. An index out of range, an annotation with an eraser mask or a kind the active tool
// cannot select clears the selection instead; the range test comes first because the others index
// the list.
void SelectionOverlayView::selectAnnotationAdoptingStyle(size_t index) {
    if (index >= annotations_.size() || eraserMasksByAnnotationID_.contains(annotations_[index].id) ||
        !isSelectableByActiveTool(annotations_[index].kind)) {
        selectedAnnotationIndex_.reset();
        return;
    }
    selectedAnnotationIndex_ = index;
    // A copy, so its values hold even if switching tools changes the list.
    const CaptureAnnotation a = annotations_[index];
    switch (a.kind) {
        case CaptureAnnotationKind::magnifier:
            toolSwitcher_->activateMagnifierTool();
            // Set again after the switch, as in the other cases, so the selection holds whatever
            // the switch did to it.
            selectedAnnotationIndex_ = index;
            toolSettings_.currentStyle = a.style;
            toolSettings_.style(OptionsToolbarKind::magnifier) = a.style;
            toolSettings_.magnifierShape = a.magnifierShape.value_or(CaptureMagnifierShape::rectangle);
            toolSettings_.magnifierZoom = a.magnifierZoom.value_or(2);
            storeCurrentStyleForActiveTool();
            break;
        case CaptureAnnotationKind::numberSequence:
            toolSwitcher_->activateNumberTool();
            selectedAnnotationIndex_ = index;
            // New marks then go on counting in the group of the selected one, but only if it is of
            // the number type.
            if (nm::isNumberTypeMark(a)) numberMarks_.continueGroup(a.numberSequenceGroupID);
            numberMarks_.setSelectedNumberAnnotationCanFollowTypeDropdown(true);
            toolSettings_.numberMarkType = a.numberMarkType.value_or(CaptureNumberMarkType::number);
            toolSettings_.currentStyle = a.style;
            storeCurrentStyleForActiveTool();
            break;
        case CaptureAnnotationKind::text:
            toolSwitcher_->activateTextTool();
            selectedAnnotationIndex_ = index;
            toolSettings_.currentStyle = a.style;
            storeCurrentStyleForActiveTool();
            break;
        default:
            toolSwitcher_->activateShapeTool(a.kind);
            selectedAnnotationIndex_ = index;
            toolSettings_.currentStyle = a.style;
            storeCurrentStyleForActiveTool();
            if (a.arrowLine) {
                toolSettings_.startArrowType = a.arrowLine->startArrowType;
                toolSettings_.endArrowType = a.arrowLine->endArrowType;
            }
            if (a.mosaicRedaction) {
                // Only the value that goes with the mark's redaction type is replaced: a Gaussian
                // blur of 12 sets gaussianBlurValue to 12 and leaves pixelMosaicValue alone.
                toolSettings_.mosaicRedactionType = a.mosaicRedaction->type;
                (a.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur
                     ? toolSettings_.gaussianBlurValue
                     : toolSettings_.pixelMosaicValue) = a.mosaicRedaction->value;
            }
            // Saved after the arrow and mosaic values have been taken over, so these are included.
            toolSettings_.save();
            if (a.kind == CaptureAnnotationKind::marker) refreshCursor();
            break;
    }
}

// The active tool's edit in place (a mark whose number is typed).
std::optional<size_t> SelectionOverlayView::editingNumberAnnotationIndex() const {
    return activeOverlayTool_ ? activeOverlayTool_->editedAnnotationIndex() : std::nullopt;
}

void SelectionOverlayView::commitNumberEditing() {
    if (activeOverlayTool_) activeOverlayTool_->commit();
}

// Ends the edit without keeping what was typed, where commitNumberEditing keeps it. It serves
// after deletions and history steps, when the edited index may no longer fit the list.
void SelectionOverlayView::clearNumberEditingState() {
    if (activeOverlayTool_) activeOverlayTool_->forgetEdit();
}

}  // namespace tarnix
