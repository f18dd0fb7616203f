// The document's side of the eraser: deleting one annotation with history (the eraser's click,
// the Delete keys, the number-mark delete control), adding an eraser mask with history, and the
// masks as the editing scene wants them (top-left origin, view space). The eraser's press, drag
// and rectangle are the EraserTool's.

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/eraser_mask_index.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

void SelectionOverlayView::eraserMasksDidChange() {
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    annotationLayers_.invalidateEraserComposites(true);
}

// A mask the eraser rectangle made: kept with one history entry; the selection of an
// annotation and the edits under way end.
void SelectionOverlayView::addEraserMask(EraserMask mask) {
    document_.addEraserMask(mask);
    recordEraserMaskAdded(mask);
    selectedAnnotationIndex_.reset();
    clearNumberEditingState();
    textEditing_.forgetTextEdit();
    annotationLayers_.resetMosaicCaches();
    platform::systemLogf("tarnix overlay eraser mask added annotations=%ld rect=(%.0f, %.0f, %.0f, %.0f)",
                         long(mask.affectedAnnotationIDs.size()), mask.rect.minX(), mask.rect.minY(),
                         mask.rect.width(), mask.rect.height());
}

std::optional<size_t> SelectionOverlayView::topmostAnnotationIndex(Point p) const {
    for (size_t i = annotations_.size(); i-- > 0;)
        if (annotationContainsPoint(annotations_[i], p)) return i;
    return std::nullopt;
}

bool SelectionOverlayView::deleteAnnotation(size_t index) {
    if (index >= annotations_.size()) return false;
    const CaptureAnnotation removed = annotations_[index];
    const bool isNumberMark = removed.kind == CaptureAnnotationKind::numberSequence;
    const bool groupWasAutomatic = isNumberMark && !isNumberGroupManual(removed.numberSequenceGroupID);
    if (number_marks::isNumberTypeMark(removed)) {
        currentNumberSequenceGroupID_ = removed.numberSequenceGroupID;
        nextNumberSequenceIndexAfterReset_.reset();
    }
    document_.eraseAnnotation(index);
    std::vector<EraserMask> masks = removeEraserMasks({removed.id});
    recordAnnotationDeleted(removed, index, std::move(masks));
    selectedAnnotationIndex_.reset();
    clearNumberEditingState();
    clearPendingTextEdit();
    textEditing_.forgetTextEdit();
    closeAnnotationStyleMenus();
    document_.markEdited();
    if (isNumberMark) {
        if (groupWasAutomatic) renumberNumberGroup(removed.numberSequenceGroupID);
        revealedNumberControlsIndex_.reset();
        refreshCursor();
    } else if (isRedaction(removed.kind)) {
        annotationLayers_.resetMosaicCaches();
    }
    setNeedsDisplay();
    return true;
}

// The Delete keys and the number mark's delete control: the selected annotation when the
// active tool may edit it, else the number mark whose controls are shown.
bool SelectionOverlayView::deleteSelectedAnnotation() {
    if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
        isSelectableByActiveTool(annotations_[*selectedAnnotationIndex_].kind))
        return deleteAnnotation(*selectedAnnotationIndex_);
    if (revealedNumberControlsIndex_ && isAnnotationEditable(*revealedNumberControlsIndex_) &&
        annotations_[*revealedNumberControlsIndex_].kind == CaptureAnnotationKind::numberSequence &&
        isSelectableByActiveTool(CaptureAnnotationKind::numberSequence))
        return deleteAnnotation(*revealedNumberControlsIndex_);
    return false;
}

bool SelectionOverlayView::isDrawnByTextEditor(const CaptureAnnotation& a) const {
    return textEditing_.isDrawnByTextEditor(a);
}

std::vector<EraserMask> SelectionOverlayView::topOriginEraserMasks() const {
    std::vector<EraserMask> result;
    result.reserve(eraserMasks_.size());
    const double height = bounds().height();
    for (EraserMask mask : eraserMasks_) {
        Rect r = mask.rect.standardized();
        if (lockedSelectionRect_) r = r.offsetBy(lockedSelectionRect_->minX(), lockedSelectionRect_->minY());
        mask.rect = Rect(r.minX(), height - r.maxY(), r.width(), r.height());
        result.push_back(std::move(mask));
    }
    return result;
}

}  // namespace tarnix
