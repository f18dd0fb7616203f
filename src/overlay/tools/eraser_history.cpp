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
    ++editorDocumentRevision_;
}

void SelectionOverlayView::recordAnnotationEdit(const CaptureAnnotation& before) {
    redoAnnotationEntries_.clear();
    const auto now = std::find_if(annotations_.begin(), annotations_.end(),
                                  [&](const CaptureAnnotation& a) { return a.id == before.id; });
    if (now == annotations_.end() || *now == before) return;
    // The steps of one slider drag over the same annotation extend its entry.
    const bool sliderDrag = interactionMode_ == InteractionMode::draggingCornerRadius ||
                            interactionMode_ == InteractionMode::draggingTextOutlineWidth ||
                            interactionMode_ == InteractionMode::draggingMosaicValue;
    if (sliderDrag && sliderEditPressSerial_ == pointerPressSerial_ && !undoAnnotationEntries_.empty()) {
        if (auto* edit = std::get_if<AnnotationHistoryEntry::Edit>(&undoAnnotationEntries_.back().change);
            edit && edit->after.id == before.id) {
            edit->after = *now;
            return;
        }
    }
    sliderEditPressSerial_ = sliderDrag ? std::optional(pointerPressSerial_) : std::nullopt;
    undoAnnotationEntries_.push_back({AnnotationHistoryEntry::Edit{before, *now}});
}

}  // namespace tarnix
