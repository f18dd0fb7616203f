// The layers the frame's background pass draws inside the selection before anything else:
// the editing scene's tiles when the frame has them, else the redaction layer over the
// desktop. Outside the selection the veiled desktop stays as the plain background pass drew
// it; only the selection becomes the finished image.

#include <cmath>

#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Rect;

// Clips to the selection: a plain rectangle clip, and the rounded outline only where the
// frame reaches a rounded corner (a path clip costs a scan of its whole height).
void SelectionOverlayView::clipToSelectionForFrame(platform::GraphicsContext& g) {
    const Rect sel = lockedSelectionRect_->standardized();
    g.clipToRect(sel);
    const double r = std::ceil(effectiveCornerRadius(sel, selectionCornerRadius_));
    if (r <= 0) return;
    const Rect dirty = currentDrawingDirtyRect_.value_or(bounds());
    const Rect corners[] = {Rect(sel.minX(), sel.minY(), r, r), Rect(sel.maxX() - r, sel.minY(), r, r),
                            Rect(sel.minX(), sel.maxY() - r, r, r),
                            Rect(sel.maxX() - r, sel.maxY() - r, r, r)};
    for (const Rect& corner : corners) {
        if (corner.intersects(dirty)) {
            g.clipToPath(selectionPath(sel));
            return;
        }
    }
}

void SelectionOverlayView::drawRedactionLayerInBackground(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    const bool anyRedaction =
        std::any_of(annotations_.begin(), annotations_.end(),
                    [&](const CaptureAnnotation& a) {
                        return isRedactionKind(a.kind) && !suppressedAnnotationIDs_.contains(a.id);
                    }) ||
        (draft && isRedactionKind(draft->kind));
    if (!anyRedaction) return;
    g.saveGState();
    clipToSelectionForFrame(g);
    drawAnnotationLayers(g);
    g.restoreGState();
}

void SelectionOverlayView::drawEditingSceneTiles(platform::GraphicsContext& g) {
    const Rect dirty = currentDrawingDirtyRect_.value_or(bounds());
    const double H = bounds().height();
    g.saveGState();
    g.clipToRect(dirty);
    clipToSelectionForFrame(g);
    g.setInterpolation(false);
    g.setBlendMode(platform::BlendMode::copy);
    for (const EditingSceneTileStandIn& tile : *editingSceneTilesForFrame_) {
        const Rect inView(tile.rect.minX(), H - tile.rect.maxY(), tile.rect.width(), tile.rect.height());
        if (inView.intersects(dirty)) g.drawImage(tile.image, inView);
    }
    g.restoreGState();
}

}  // namespace tarnix
