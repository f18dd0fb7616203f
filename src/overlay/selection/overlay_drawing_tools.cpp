// The view's side of drawing: the draft the layers draw (the active drawing tool's or the
// magnifier's), the area a draft change redisplays, dropping drafts, the undo entry of an
// added annotation, the active tool's style and which kinds belong to the active tool.

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/magnifier_tool.h"

namespace tarnix {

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
    if (activeTool_.isDrawing() && activeOverlayTool_) activeOverlayTool_->cancel();
    if (MagnifierTool* tool = magnifierTool()) tool->clearDraft();
}

void SelectionOverlayView::recordAnnotationAdded(size_t index) {
    if (index >= annotations_.size()) return;
    history_.record({AnnotationHistoryEntry::Add{annotations_[index], index}});
    document_.markEdited();
}

}  // namespace tarnix
