// Stand-ins for what other parts of the overlay provide once they land; each goes when its
// owner's real function reaches this branch.

#include <algorithm>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

// In-place text editing comes with the text tool, number editing with the marks.
std::optional<size_t> SelectionOverlayView::editingTextAnnotationIndex() const {
    return editingTextAnnotationIndex_;
}

std::optional<size_t> SelectionOverlayView::editingNumberAnnotationIndex() const {
    return std::nullopt;
}

const std::string& SelectionOverlayView::editingNumberDraft() const {
    static const std::string none;
    return none;
}

// The layer passes come with the layers; until then an annotation is drawn with the
// renderer's own drawing in view coordinates, and a selection has no marks.
void SelectionOverlayView::drawAnnotation(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                          bool inSelectionSpace, bool cullsToDirtyRect) {
    const CaptureAnnotation a =
        inSelectionSpace && lockedSelectionRect_
            ? annotation.offsetBy(lockedSelectionRect_->minX(), lockedSelectionRect_->minY())
            : annotation;
    if (cullsToDirtyRect && currentDrawingDirtyRect_ &&
        !CaptureAnnotationRenderer::visualBounds(a).intersects(*currentDrawingDirtyRect_))
        return;
    CaptureAnnotationRenderer::drawAnnotation(a, g, backgroundImage_.value_or(platform::Image()), 1, 1, 0, 0,
                                              bounds().width(), bounds().height());
}

void SelectionOverlayView::drawSelectionDecoration(platform::GraphicsContext&, const CaptureAnnotation&) {}

bool SelectionOverlayView::needsOrderedRedactionComposite() const {
    return std::any_of(annotations_.begin(), annotations_.end(), [](const CaptureAnnotation& a) {
        return a.kind == CaptureAnnotationKind::mosaicStroke ||
               a.kind == CaptureAnnotationKind::mosaicRectangle;
    });
}

bool SelectionOverlayView::isDecoratedSelection(size_t) const {
    return false;
}

}  // namespace tarnix
