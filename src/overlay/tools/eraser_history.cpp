// The history entries of the eraser and of deletions, appended to the editing history.

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

void SelectionOverlayView::recordAnnotationDeleted(const CaptureAnnotation& annotation, size_t index,
                                                   std::vector<EraserMask> masks) {
    undoAnnotationEntries_.push_back({AnnotationHistoryEntry::Delete{annotation, index, std::move(masks)}});
    redoAnnotationEntries_.clear();
}

void SelectionOverlayView::recordEraserMaskAdded(const EraserMask& mask) {
    undoAnnotationEntries_.push_back({AnnotationHistoryEntry::AddEraserMask{mask}});
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
}

}  // namespace tarnix
