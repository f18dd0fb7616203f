// The history entries of the eraser, of deletions and of in-place edits, appended to the
// editing history.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

void SelectionOverlayView::recordAnnotationDeleted(const CaptureAnnotation& annotation, size_t index,
                                                   std::vector<EraserMask> masks) {
    history_.record({AnnotationHistoryEntry::Delete{annotation, index, std::move(masks)}});
}

void SelectionOverlayView::recordEraserMaskAdded(const EraserMask& mask) {
    history_.record({AnnotationHistoryEntry::AddEraserMask{mask}});
    document_.markEdited();
}

void SelectionOverlayView::recordAnnotationEdit(const CaptureAnnotation& before) {
    history_.discardRedo();
    const std::optional<size_t> now = document_.indexOf(before.id);
    if (!now || annotations_[*now] == before) return;
    const CaptureAnnotation& after = annotations_[*now];
    // The steps of one slider drag over the same annotation extend its entry.
    const bool sliderDrag = interactionMode_ == InteractionMode::draggingCornerRadius ||
                            interactionMode_ == InteractionMode::draggingTextOutlineWidth ||
                            interactionMode_ == InteractionMode::draggingMosaicValue;
    if (sliderDrag && sliderEditPressSerial_ == pointerPressSerial_ && history_.extendNewestEdit(after))
        return;
    sliderEditPressSerial_ = sliderDrag ? std::optional(pointerPressSerial_) : std::nullopt;
    history_.record({AnnotationHistoryEntry::Edit{before, after}});
}

}  // namespace tarnix
